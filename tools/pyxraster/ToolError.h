// How pyxraster commands end early. Commands throw; main catches.
#pragma once

#include <stdexcept>
#include <string>

/// A failure: a one-line message for standard error and the exit status.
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

/// A command that ran and answers with a nonzero status without a message
/// (compare when the images differ).
struct ToolExit {
  int status;
};
