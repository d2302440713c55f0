// How pyxraster commands end early. Commands throw; main catches.
//
// Exit status, the same for every command: 0 on success; 1 only for compare
// when a difference reaches the threshold; 2 for every error, whether the
// command line or the work failed. An error is one line on standard error,
// "pyxraster: COMMAND: what failed: why", the why in words (the system's
// reason for file errors), never a result code.
#pragma once

#include <stdexcept>
#include <string>

/// The exit status of every error.
inline constexpr int kErrorStatus = 2;

/// A failure: "what failed: why", without the program and command names,
/// which main puts in front.
class ToolError : public std::runtime_error {
 public:
  explicit ToolError(const std::string& iMessage) : std::runtime_error(iMessage) {}
};

/// A command that ran and answers with a nonzero status without a message
/// (compare when the images differ).
struct ToolExit {
  int status;
};
