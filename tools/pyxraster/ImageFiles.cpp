#include "ImageFiles.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <random>
#include <system_error>

#include "ToolError.h"

namespace fs = std::filesystem;

std::string ExtensionOf(const std::string& iPath)
{
  std::string extension = fs::path(iPath).extension().string();
  if (!extension.empty() && extension[0] == '.') extension.erase(0, 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

const char* FormatName(PYXPixelImageFormat iFormat)
{
  switch (iFormat) {
    case L: return "L";
    case LA: return "LA";
    case RGB: return "RGB";
    case RGBA: return "RGBA";
    case Bilevel: return "Bilevel";
    case RGBFloat: return "RGBFloat";
    case RGBAFloat: return "RGBAFloat";
    default: return "Unsupported";
  }
}

ImageHandle LoadImage(const std::string& iPath)
{
  std::error_code error;
  if (!fs::is_regular_file(iPath, error)) throw ToolError("cannot open '" + iPath + "': no such file");
  ImageHandle image(PYXPixelImage::CreateFromFile(PYXString(iPath.c_str()), PYXReadOnly, 0));
  if (!image) throw ToolError("cannot read '" + iPath + "': not a PNG or TIFF image this tool can read");
  return image;
}

void WriteAtomically(const std::string& iPath, const std::function<bool(const std::string&)>& iWrite)
{
  const fs::path target(iPath);
  std::random_device random;
  const fs::path temporary =
      target.parent_path() / ("." + target.filename().string() + ".tmp" + std::to_string(random() % 1000000));
  const bool written = iWrite(temporary.string());
  std::error_code error;
  if (!written) {
    fs::remove(temporary, error);
    throw ToolError("cannot write '" + iPath + "'");
  }
  fs::rename(temporary, target, error);
  if (error) {
    fs::remove(temporary, error);
    throw ToolError("cannot write '" + iPath + "': " + error.message());
  }
}

void SaveImage(const PYXPixelImage& iImage, const std::string& iPath)
{
  const std::string extension = ExtensionOf(iPath);
  if (extension == "tif" || extension == "tiff") {
    WriteAtomically(iPath, [&](const std::string& iTemporary) {
      return iImage.WriteToFile("TIFF", iTemporary.c_str()) == 0;
    });
    return;
  }
  throw ToolError("cannot write '" + iPath + "': unknown output format '." + extension + "' (use .tif)");
}
