// The subcommands of pyxraster, one registration function per family.
// Each adds its subcommands to the application with their options and the
// callback that runs them; a callback reports failure by throwing ToolError.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include "PYXResult.h"

void RegisterInfoCommand(CLI::App& ioApp);
void RegisterToneCommands(CLI::App& ioApp);
void RegisterFilterCommands(CLI::App& ioApp);
void RegisterGeometryCommands(CLI::App& ioApp);

/// Throws ToolError "WHAT failed (...)" when iResult is a failure code.
void CheckResult(HRESULT iResult, const std::string& iWhat);

/// Parses a channel mask such as "rgb", "a", "l", "la", "rgba" or "all".
int ParseChannels(const std::string& iText);
