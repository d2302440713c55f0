// The failure every pyxraster command reports: a one-line message for
// standard error. Commands throw it; main prints it and exits non-zero.
#pragma once

#include <stdexcept>
#include <string>

class ToolError : public std::runtime_error {
 public:
  explicit ToolError(const std::string& iMessage, int iExitCode = 1)
      : std::runtime_error(iMessage), _exitCode(iExitCode)
  {
  }
  int ExitCode() const { return _exitCode; }

 private:
  int _exitCode;
};
