// A working folder under the system's temporary folder, removed with
// everything in it when the object goes, so that no early return or error
// leaves files behind. The random name keeps concurrent users, in one
// process or several, apart.
#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "ToolError.h"

class TemporaryFolder {
 public:
  /// Creates the folder, named iPrefix and random digits; throws ToolError
  /// when none can be made.
  explicit TemporaryFolder(const char* iPrefix)
  {
    std::random_device random;
    std::error_code error;
    for (int attempt = 0; attempt < 8 && _path.empty(); ++attempt) {
      const std::filesystem::path candidate = std::filesystem::temp_directory_path(error) /
                                              (std::string(iPrefix) + std::to_string(random()) +
                                               std::to_string(random()));
      if (std::filesystem::create_directory(candidate, error)) _path = candidate;
    }
    if (_path.empty()) throw ToolError("cannot make a temporary folder: " + error.message());
  }
  ~TemporaryFolder()
  {
    std::error_code ignored;
    std::filesystem::remove_all(_path, ignored);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::filesystem::path& Path() const { return _path; }

 private:
  std::filesystem::path _path;
};
