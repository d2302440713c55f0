// Temporary files for the tests: a fresh folder removed with its content at
// scope exit, and whole-file reads and writes.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

/// A new empty folder, removed with its content at scope exit. path() is
/// empty when the folder could not be made.
class TempFolder {
 public:
  TempFolder()
  {
    std::string pattern = (std::filesystem::temp_directory_path() / "pyx_test_XXXXXX").string();
    if (mkdtemp(pattern.data())) _path = pattern;
  }
  ~TempFolder()
  {
    std::error_code ignored;
    if (!_path.empty()) std::filesystem::remove_all(_path, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return _path; }
  std::string operator/(const std::string& iName) const { return _path + "/" + iName; }

  /// The names in the folder, sorted.
  std::vector<std::string> Names() const
  {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(_path))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string _path;
};

/// A path named iName in a folder of this test program's own, made at the
/// first call and removed with its content when the program ends.
inline std::string TempPath(const std::string& iName)
{
  static const TempFolder folder;
  return folder / iName;
}

/// The whole content of a file; empty when it cannot be read.
inline std::vector<unsigned char> ReadFile(const std::string& iPath)
{
  std::ifstream in(iPath, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Writes iBytes as the whole content of iPath; false when it cannot.
template <typename Bytes>
bool WriteFile(const std::string& iPath, const Bytes& iBytes)
{
  std::ofstream out(iPath, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(iBytes.data()), static_cast<std::streamsize>(iBytes.size()));
  return static_cast<bool>(out.flush());
}

/// A file holding iBytes under iName in the program's folder, removed at
/// scope exit.
class TempFile {
 public:
  template <typename Bytes>
  explicit TempFile(const Bytes& iBytes, const std::string& iName = "file") : _path(TempPath(iName))
  {
    WriteFile(_path, iBytes);
  }
  ~TempFile() { std::remove(_path.c_str()); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const char* Path() const { return _path.c_str(); }

 private:
  std::string _path;
};
