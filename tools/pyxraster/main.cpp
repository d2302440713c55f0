// pyxraster: the library's operations on image files, one subcommand each.
//
// Exit status: 0 on success, 1 when an operation or file fails, 2 for a
// command line that cannot be parsed and for any other failure (an
// exception no command expected, memory exhausted). compare answers like cmp: 0 when the
// images match, 1 when they differ, 2 for every error.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include <CLI/CLI.hpp>

#include "Commands.h"
#include "ImageFiles.h"
#include "PYXPixelLimit.h"
#include "Progress.h"
#include "ToolError.h"

int main(int argc, char** argv)
{
  CLI::App app("Raster-image operations on image files (" + FormatList(false) + "). Try: pyxraster demo", "pyxraster");
  app.require_subcommand(1);
  RegisterInfoCommand(app);
  RegisterConvertCommand(app);
  RegisterToneCommands(app);
  RegisterFilterCommands(app);
  RegisterGeometryCommands(app);
  RegisterCompareCommand(app);
  RegisterReportCommand(app);
  RegisterDrawCommand(app);
  RegisterCodecCommands(app);
  RegisterPostScriptCommand(app);
  RegisterDemoCommand(app);
  // The largest picture any file or size may make, for every command.
  uint64_t maxPixels = 0;
  app.add_option("--max-pixels", maxPixels,
                 "Largest picture (width x height) a file or size may ask for; default 268435456 (16384 x 16384), "
                 "or the environment variable PYX_MAX_PIXELS")
      ->check(CLI::PositiveNumber);
  app.parse_complete_callback([&] { PYXSetPixelLimit(maxPixels); });
  if (const char* variable = std::getenv("PYX_MAX_PIXELS")) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(variable, &end, 10);
    if (*variable < '0' || *variable > '9' || *end != '\0' || value == 0) {
      std::fprintf(stderr, "pyxraster: bad PYX_MAX_PIXELS '%s': use a whole number of pixels, at least 1\n", variable);
      return 2;
    }
    maxPixels = value;
  }
  if (argc > 1 && argv[1][0] != '-') {
    bool known = false;
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; }))
      known = known || command->get_name() == argv[1];
    if (!known) {
      std::fprintf(stderr, "pyxraster: unknown command '%s' (see pyxraster --help)\n", argv[1]);
      return 2;
    }
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "pyxraster: %s\n", e.what());
    return 2;
  } catch (const ToolError& e) {
    EndProgress();
    std::fprintf(stderr, "pyxraster: %s\n", e.what());
    return e.ExitCode();
  } catch (const ToolExit& e) {
    return e.status;
  } catch (const std::bad_alloc&) {
    EndProgress();
    std::fprintf(stderr, "pyxraster: out of memory\n");
    return 2;
  } catch (const std::exception& e) {
    EndProgress();
    std::fprintf(stderr, "pyxraster: internal error: %s\n", e.what());
    return 2;
  } catch (...) {
    EndProgress();
    std::fprintf(stderr, "pyxraster: internal error\n");
    return 2;
  }
  return 0;
}
