#include "ImageFiles.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <system_error>
#include <vector>

#include "PYXAtomicFile.h"
#include "PYXICRRaster.h"
#include "PYXPixelLimit.h"
#include "PYXRGBImageFile.h"
#include "Progress.h"
#include "ToolError.h"

namespace fs = std::filesystem;

namespace {

PYXReference<PYXPixelImage> LoadSgi(const std::string& iPath, int iWidth, int iHeight)
{
  CheckPixelLimit(iWidth, iHeight, "cannot read '" + iPath + "'");
  PYXReference<PYXPixelImage> image(ReadRGB(PYXString(iPath.c_str())));
  if (!image) throw ToolError("cannot read '" + iPath + "': damaged or unsupported SGI image");
  image->InvertLineProgression();
  return image;
}

PYXReference<PYXPixelImage> LoadIcr(const std::string& iPath)
{
  int format = 1;
  int size[2] = {0, 0};
  if (ripicrhd(iPath.c_str(), &format, size) != 0 || size[0] < 1 || size[1] < 1)
    throw ToolError("cannot read '" + iPath + "': no ICR raster picture this tool can read");
  CheckPixelLimit(size[0], size[1], "cannot read '" + iPath + "'");
  const size_t plane = static_cast<size_t>(size[0]) * static_cast<size_t>(size[1]);
  // Not cleared here: the reader clears each band as it decodes it, so a
  // header that promises more than the file holds costs no more than that.
  std::unique_ptr<unsigned char[]> planes = std::make_unique_for_overwrite<unsigned char[]>(plane * 3);
  int origin[2] = {1, 1};
  const int result = ripicrdt(iPath.c_str(), &format, origin, size, planes.get());
  if (result != 0)
    throw ToolError("cannot read '" + iPath + "': damaged ICR raster (code " + std::to_string(result) + ")");
  PYXReference<PYXPixelImage> image(new PYXPixelImage(size[0], size[1], RGB));
  unsigned char* pixels = image->GetPixelsToModify();
  if (!pixels) throw ToolError("cannot read '" + iPath + "': picture too large");
  for (size_t i = 0; i < plane; ++i) {
    pixels[3 * i] = planes[i];
    pixels[3 * i + 1] = planes[plane + i];
    pixels[3 * i + 2] = planes[2 * plane + i];
  }
  return image;
}

// libpng's own messages would go to the terminal; its errors are kept for
// the tool's one line and its warnings dropped.
struct PngMessage {
  char text[256] = "";
};

[[noreturn]] void KeepPngError(png_structp iPng, png_const_charp iMessage)
{
  auto* message = static_cast<PngMessage*>(png_get_error_ptr(iPng));
  std::snprintf(message->text, sizeof message->text, "%s", iMessage);
  png_longjmp(iPng, 1);
}

void DropPngWarning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp: this function keeps nothing that
// changes after setjmp and nothing with a destructor.
bool WritePngRows(png_structp iPng, png_infop iInfo, FILE* iFile, int iWidth, int iHeight, int iColourType,
                  png_bytepp iRows)
{
  if (setjmp(png_jmpbuf(iPng)) != 0) return false;
  png_init_io(iPng, iFile);
  png_set_IHDR(iPng, iInfo, static_cast<png_uint_32>(iWidth), static_cast<png_uint_32>(iHeight), 8, iColourType,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(iPng, iInfo);
  png_write_image(iPng, iRows);
  png_write_end(iPng, nullptr);
  return true;
}

bool WritePng(const PYXPixelImage& iImage, const std::string& iPath, PngMessage& oMessage)
{
  PYXReference<PYXPixelImage> converted;
  const PYXPixelImage* image = &iImage;
  switch (iImage.GetFormat()) {
    case L: case LA: case RGB: case RGBA: break;
    case Bilevel: converted.reset(iImage.Duplicate(L)); break;
    case RGBFloat: converted.reset(iImage.Duplicate(RGB)); break;
    case RGBAFloat: converted.reset(iImage.Duplicate(RGBA)); break;
    default: return false;
  }
  if (converted) image = converted.get();
  if (!image->GetPixelsToRead()) return false;
  int width = 0, height = 0;
  image->GetSize(width, height);
  if (width < 1 || height < 1) return false;
  const int colourTypes[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                             PNG_COLOR_TYPE_RGB_ALPHA};
  const size_t rowBytes = static_cast<size_t>(width) * image->GetbytesPerPixel();
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y)
    rows[y] = const_cast<png_bytep>(image->GetPixelsToRead() + rowBytes * y);

  FILE* file = std::fopen(iPath.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &oMessage, KeepPngError, DropPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  const bool written =
      png && info && WritePngRows(png, info, file, width, height, colourTypes[image->GetFormat()], rows.data());
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0 && written;
}

bool WriteSgi(const PYXPixelImage& iImage, const std::string& iPath)
{
  PYXReference<PYXPixelImage> flipped(iImage.Duplicate());
  if (!flipped || flipped->InvertLineProgression() != 0) return false;
  return WriteRGB(PYXString(iPath.c_str()), flipped.get()) == 0;
}

bool IsSgiExtension(const std::string& iExtension)
{
  return iExtension == "rgb" || iExtension == "sgi" || iExtension == "rgba" || iExtension == "bw";
}

}  // namespace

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

PYXReference<PYXPixelImage> LoadImage(const std::string& iPath)
{
  ProgressActivity activity("reading " + fs::path(iPath).filename().string());
  {
    FILE* probe = std::fopen(iPath.c_str(), "rb");
    if (!probe) throw ToolError("cannot open '" + iPath + "': " + std::strerror(errno));
    std::fclose(probe);
    std::error_code error;
    if (fs::is_directory(iPath, error)) throw ToolError("cannot open '" + iPath + "': " + std::strerror(EISDIR));
    if (!fs::is_regular_file(iPath, error)) throw ToolError("cannot open '" + iPath + "': not a regular file");
  }
  int width = 0, height = 0, channels = 0;
  PYXReference<PYXPixelImage> image;
  if (ReadRGBSize(PYXString(iPath.c_str()), width, height, channels))
    image = LoadSgi(iPath, width, height);
  else if (ExtensionOf(iPath) == "icr")
    image = LoadIcr(iPath);
  else
    image.reset(PYXPixelImage::CreateFromFile(PYXString(iPath.c_str()), PYXReadOnly, 0));
  if (!image) throw ToolError("cannot read '" + iPath + "': not a PNG, TIFF, SGI or ICR image this tool can read");
  // A Bilevel image is held compressed, so a small file may hold far more
  // pixels than the limit; every command turns it into bytes sooner or later.
  image->GetSize(width, height);
  CheckPixelLimit(width, height, "cannot read '" + iPath + "'");
  return image;
}

void CheckPixelLimit(int64_t iWidth, int64_t iHeight, const std::string& iWhat)
{
  if (PYXIsWithinPixelLimit(iWidth, iHeight)) return;
  throw ToolError(iWhat + ": " + std::to_string(iWidth) + " x " + std::to_string(iHeight) +
                  " pixels is more than the limit of " + std::to_string(PYXGetPixelLimit()) +
                  " pixels (raise it with --max-pixels or PYX_MAX_PIXELS)");
}

void WriteAtomically(const std::string& iPath, const std::function<bool(const std::string&, std::string&)>& iWrite)
{
  ProgressActivity activity("writing " + fs::path(iPath).filename().string());
  PYXAtomicFile file;
  const int opened = file.Open(iPath);
  if (opened != 0) throw ToolError("cannot write '" + iPath + "': " + std::strerror(opened));
  std::string reason;
  errno = 0;
  if (!iWrite(file.WritePath(), reason)) {
    // The system's reason (no space, no permission) says more than the
    // writer's own message.
    if (errno != 0) reason = std::strerror(errno);
    throw ToolError("cannot write '" + iPath + "': " + (reason.empty() ? "the writer failed" : reason));
  }
  const int committed = file.Commit();
  if (committed != 0) throw ToolError("cannot write '" + iPath + "': " + std::strerror(committed));
}

void WriteFileAtomically(const std::string& iPath, const std::string& iBytes)
{
  WriteAtomically(iPath, [&](const std::string& iWritePath, std::string&) {
    FILE* out = std::fopen(iWritePath.c_str(), "wb");
    if (!out) return false;
    const bool written = std::fwrite(iBytes.data(), 1, iBytes.size(), out) == iBytes.size();
    return std::fclose(out) == 0 && written;
  });
}

std::string ReadWholeFile(const std::string& iPath)
{
  FILE* in = std::fopen(iPath.c_str(), "rb");
  if (!in) throw ToolError("cannot open '" + iPath + "': " + std::strerror(errno));
  std::string content;
  char block[65536];
  size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, in)) > 0) content.append(block, got);
  const int reason = std::ferror(in) ? errno : 0;
  std::fclose(in);
  if (reason != 0) throw ToolError("cannot read '" + iPath + "': " + std::strerror(reason));
  return content;
}

void CheckOutputName(const std::string& iPath)
{
  const std::string extension = ExtensionOf(iPath);
  if (extension.empty())
    throw ToolError("cannot write '" + iPath + "': no extension to choose the format by (use .tif, .png or .rgb)");
  if (!(extension == "tif" || extension == "tiff" || extension == "png" || IsSgiExtension(extension)))
    throw ToolError("cannot write '" + iPath + "': unknown output format '." + extension +
                    "' (use .tif, .png or .rgb)");
  CheckOutputFolder(iPath);
}

void CheckOutputFolder(const std::string& iPath)
{
  std::string folder = fs::path(iPath).parent_path().string();
  if (folder.empty()) folder = ".";
  struct stat status {};
  if (stat(folder.c_str(), &status) != 0) throw ToolError("cannot write '" + iPath + "': " + std::strerror(errno));
  if (!S_ISDIR(status.st_mode)) throw ToolError("cannot write '" + iPath + "': " + std::strerror(ENOTDIR));
  if (access(folder.c_str(), W_OK | X_OK) != 0) throw ToolError("cannot write '" + iPath + "': " + std::strerror(errno));
  std::error_code error;
  if (fs::is_directory(iPath, error)) throw ToolError("cannot write '" + iPath + "': " + std::strerror(EISDIR));
}

void SaveImage(const PYXPixelImage& iImage, const std::string& iPath)
{
  CheckOutputName(iPath);
  const std::string extension = ExtensionOf(iPath);
  if (extension == "png") {
    WriteAtomically(iPath, [&](const std::string& iWritePath, std::string& oReason) {
      PngMessage message;
      const bool written = WritePng(iImage, iWritePath, message);
      oReason = message.text[0] ? std::string("libpng: ") + message.text : "the image cannot be written as PNG";
      return written;
    });
  } else if (IsSgiExtension(extension)) {
    WriteAtomically(iPath, [&](const std::string& iWritePath, std::string& oReason) {
      oReason = "the SGI writer failed";
      return WriteSgi(iImage, iWritePath);
    });
  } else {
    // WriteToFile writes through its own atomic file.
    ProgressActivity activity("writing " + fs::path(iPath).filename().string());
    errno = 0;
    if (iImage.WriteToFile("TIFF", iPath.c_str()) != PYXWriteToFileSuccess)
      throw ToolError("cannot write '" + iPath + "': " +
                      (errno != 0 ? std::strerror(errno) : "the image cannot be written as TIFF"));
  }
}
