/*
 * Cuts a path in two at its last separator.
 */
#include "PYXSplitPath.h"

#include <cstring>
#include <string>

void PYXSplitPath(const PYXUnicodeString* iPath, PYXUnicodeString* oDirectory, PYXUnicodeString* oFileName)
{
  // Working on a copy lets an output be the same object as iPath.
  const std::string path = iPath ? static_cast<const char*>(*iPath) : "";
  const size_t separator = path.find_last_of("/\\");
  if (separator == std::string::npos) {
    if (oDirectory) *oDirectory = PYXUnicodeString();
    if (oFileName) *oFileName = PYXUnicodeString(path.c_str());
    return;
  }
  // "/a.png" keeps "/" as its directory, while "img/a.png" gives "img".
  const std::string directory = separator == 0 ? path.substr(0, 1) : path.substr(0, separator);
  if (oDirectory) *oDirectory = PYXUnicodeString(directory.c_str());
  if (oFileName) *oFileName = PYXUnicodeString(path.substr(separator + 1).c_str());
}
