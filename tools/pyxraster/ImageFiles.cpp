/*
 * Loads image files into pixel images and saves them again, choosing the decoder by content (by
 * extension for ICR) and the encoder by extension. LoadImageFile probes the path first, hands SGI
 * and ICR to the readers here and the rest to the pixel image library, then checks the pixel limit
 * and turns the image if asked. SaveImage checks the name, then sends SGI through WriteAtomically
 * and other formats to the library's own writer. Failures leave as ToolError, built from errno or
 * a status, so errno must be read before another call can change it.
 */
#include "ImageFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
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
#include "PYXImageFile.h"
#include "PYXPixelLimit.h"
#include "PYXRGBImageFile.h"
#include "Progress.h"
#include "ToolError.h"

namespace fs = std::filesystem;

namespace {

// iWidth and iHeight come from the header, through ReadRGBSize in LoadImageFile, so that an
// oversized picture is refused before ReadRGB decodes it.
PYXReference<PYXPixelImage> LoadSgi(const std::string& iPath, int iWidth, int iHeight)
{
  CheckPixelLimit(iWidth, iHeight, "cannot read '" + iPath + "'");
  PYXReference<PYXPixelImage> image(ReadRGB(PYXString(iPath.c_str())));
  if (!image) throw ToolError("cannot read '" + iPath + "': damaged or unsupported SGI image");
  // ReadRGB gives the file's bottom row as image row 0. WriteSgi turns the rows the other way, so
  // the two calls must stay a pair.
  image->InvertLineProgression();
  return image;
}

// Reads the header for the size, decodes the three colour planes into one buffer, then interleaves
// them into an RGB image.
PYXReference<PYXPixelImage> LoadIcr(const std::string& iPath)
{
  int format = 1;
  int size[2] = {0, 0};
  // Sizes below 1 must stop here: the casts to size_t below would turn a negative size into a huge
  // one.
  if (ripicrhd(iPath.c_str(), &format, size) != PYXICRSuccess || size[0] < 1 || size[1] < 1)
    throw ToolError("cannot read '" + iPath + "': no ICR raster picture this tool can read");
  CheckPixelLimit(size[0], size[1], "cannot read '" + iPath + "'");
  const size_t plane = static_cast<size_t>(size[0]) * static_cast<size_t>(size[1]);
  // Not cleared here: the reader clears each band as it decodes it, so a
  // header that promises more than the file holds costs no more than that.
  std::unique_ptr<unsigned char[]> planes = std::make_unique_for_overwrite<unsigned char[]>(plane * 3);
  int origin[2] = {1, 1};
  const int result = ripicrdt(iPath.c_str(), &format, origin, size, planes.get());
  if (result != PYXICRSuccess)
    throw ToolError("cannot read '" + iPath + "': damaged ICR raster (code " + std::to_string(result) + ")");
  PYXReference<PYXPixelImage> image(new PYXPixelImage(size[0], size[1], RGB));
  unsigned char* pixels = image->GetPixelsToModify();
  // Null pixels must be caught before the loop writes through them.
  if (!pixels) throw ToolError("cannot read '" + iPath + "': picture too large");
  // The buffer holds one whole plane after another, the image three bytes per pixel. For a 3 x 2
  // picture plane is 6, so pixel 4 takes bytes 4, 10 and 16 and lands in bytes 12, 13 and 14.
  for (size_t i = 0; i < plane; ++i) {
    pixels[3 * i] = planes[i];
    pixels[3 * i + 1] = planes[plane + i];
    pixels[3 * i + 2] = planes[2 * plane + i];
  }
  return image;
}

// The rows are turned on a copy because the caller's image is const and must keep its row order.
// False makes WriteAtomically throw without committing the file.
bool WriteSgi(const PYXPixelImage& iImage, const std::string& iPath)
{
  PYXReference<PYXPixelImage> flipped(iImage.Duplicate());
  if (!flipped || flipped->InvertLineProgression() != 0) return false;
  return WriteRGB(PYXString(iPath.c_str()), flipped.get()) == PYXWriteRGBSuccess;
}

// Expects the form ExtensionOf returns, lower case without the dot. The names must be kept in step
// with the SGI entry of kToolFormats, which the help texts and messages show.
bool IsSgiExtension(const std::string& iExtension)
{
  return iExtension == "rgb" || iExtension == "sgi" || iExtension == "rgba" || iExtension == "bw";
}

/// The raster processor's own formats, beside the pixel image library's.
const PYXImageFileFormat kToolFormats[] = {
    {"SGI", "rgb sgi rgba bw", true, true, "recognised by its magic number"},
    {"ICR", "icr", true, false, "recognised by the .icr extension"},
};

// The library's formats come first and the tool's two last, the order in which help texts and
// error messages list them.
std::vector<PYXImageFileFormat> AllFormats()
{
  std::vector<PYXImageFileFormat> formats = PYXImageFileFormats();
  formats.insert(formats.end(), std::begin(kToolFormats), std::end(kToolFormats));
  return formats;
}

// Failures to open and failures to read begin differently. For an unknown format the list of
// readable formats replaces the library's message; other errors keep its words.
std::string LoadFailure(const std::string& iPath, const PYXImageFileStatus& iStatus)
{
  switch (iStatus.error) {
    case PYXImageFileError::CannotOpen:
    case PYXImageFileError::NotRegularFile: return "cannot open '" + iPath + "': " + iStatus.message;
    case PYXImageFileError::UnknownFormat:
      return "cannot read '" + iPath + "': not an image in a format this tool reads (" + FormatList(false) + ")";
    default: return "cannot read '" + iPath + "': " + iStatus.message;
  }
}

/// Pixel iX, iY of the stored image that shows at (iX, iY) of the upright
/// one, for an image stored iWidth x iHeight under orientation iOrientation.
void StoredPixel(int iOrientation, int iWidth, int iHeight, int iX, int iY, int& oX, int& oY)
{
  // Maps from the upright image back to the stored one. In cases 5 to 8 iX runs over the stored
  // height and iY over the stored width. With orientation 6 and a stored size of 4 x 3, upright
  // (0, 0) comes from stored (0, 2), the bottom left pixel, and upright (2, 0) from stored (0, 0).
  switch (iOrientation) {
    case 2: oX = iWidth - 1 - iX; oY = iY; break;                    // mirrored left to right
    case 3: oX = iWidth - 1 - iX; oY = iHeight - 1 - iY; break;      // turned half round
    case 4: oX = iX; oY = iHeight - 1 - iY; break;                   // mirrored top to bottom
    case 5: oX = iY; oY = iX; break;                                 // transposed
    case 6: oX = iY; oY = iHeight - 1 - iX; break;                   // shown turned a quarter clockwise
    case 7: oX = iWidth - 1 - iY; oY = iHeight - 1 - iX; break;      // transversed
    case 8: oX = iWidth - 1 - iY; oY = iX; break;                    // shown turned a quarter anticlockwise
    default: oX = iX; oY = iY; break;
  }
}

}  // namespace

// Only the last extension counts: "scan.final.TIF" gives "tif", while "README" and a bare ".rgb"
// give an empty string.
std::string ExtensionOf(const std::string& iPath)
{
  std::string extension = fs::path(iPath).extension().string();
  if (!extension.empty() && extension[0] == '.') extension.erase(0, 1);
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char can hold for bytes above 127.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

// The parser keeps references to ioOptions and fills them when the command line is parsed, so
// ioOptions must live until then. A negative page is refused at parsing.
void AddInputOptions(CLI::App* iCommand, InputOptions& ioOptions)
{
  iCommand->add_option("--page", ioOptions.page, "Page of a multi-page file to read, counted from 0")
      ->check(CLI::NonNegativeNumber);
  iCommand->add_flag("--auto-orient", ioOptions.autoOrient,
                     "Turn the image upright as its EXIF or TIFF orientation tag says (default: as stored)");
}

LoadedImage LoadImageFile(const std::string& iPath, const InputOptions& iOptions)
{
  ProgressActivity activity("reading " + fs::path(iPath).filename().string());
  {
    // Checked before opening: opening a named pipe would wait for a writer.
    struct stat status {};
    // stat follows symbolic links, so a link to a regular file passes. Folders are tested apart
    // from other special files to give the system's own wording.
    if (stat(iPath.c_str(), &status) != 0) throw ToolError("cannot open '" + iPath + "': " + std::strerror(errno));
    if (S_ISDIR(status.st_mode)) throw ToolError("cannot open '" + iPath + "': " + std::strerror(EISDIR));
    if (!S_ISREG(status.st_mode)) throw ToolError("cannot open '" + iPath + "': not a regular file");
    // Opening the file once brings out a missing permission with its errno; ReadRGBSize below
    // returns only a bool and could not tell that from "not SGI".
    FILE* probe = std::fopen(iPath.c_str(), "rb");
    if (!probe) throw ToolError("cannot open '" + iPath + "': " + std::strerror(errno));
    std::fclose(probe);
  }
  LoadedImage loaded;
  int width = 0, height = 0, channels = 0;
  // The content decides before the name does: an SGI file called "x.icr" still goes to LoadSgi.
  const bool sgi = ReadRGBSize(PYXString(iPath.c_str()), width, height, channels);
  if (sgi || ExtensionOf(iPath) == "icr") {
    // Both formats are read as a single picture, so only page 0 can be asked for.
    if (iOptions.page > 0)
      throw ToolError("cannot read '" + iPath + "': page " + std::to_string(iOptions.page) +
                      " asked for, but the file has only page 0");
    loaded.image = sgi ? LoadSgi(iPath, width, height) : LoadIcr(iPath);
    loaded.info.format = sgi ? "SGI" : "ICR";
  } else {
    PYXImageReadOptions options;
    options.page = iOptions.page;
    PYXImageFileStatus status;
    loaded.image.reset(PYXReadImageFile(iPath.c_str(), options, loaded.info, status));
    if (!loaded.image) throw ToolError(LoadFailure(iPath, status));
  }
  // A Bilevel image is held compressed, so a small file may hold far more
  // pixels than the limit; every command turns it into bytes sooner or later.
  loaded.image->GetSize(width, height);
  CheckPixelLimit(width, height, "cannot read '" + iPath + "'");
  // For a value above 8 OrientUpright returns null, and the image then stays as stored.
  if (iOptions.autoOrient && loaded.info.orientation > 1) {
    PYXReference<PYXPixelImage> upright = OrientUpright(*loaded.image, loaded.info.orientation);
    if (upright) loaded.image = std::move(upright);
    // Set to 1 so that a caller acting on the tag does not turn the image a second time.
    loaded.info.orientation = 1;
  }
  return loaded;
}

PYXReference<PYXPixelImage> LoadImage(const std::string& iPath, const InputOptions& iOptions)
{
  return LoadImageFile(iPath, iOptions).image;
}

// Walks the upright image and fetches the stored pixel for each position through StoredPixel, so
// each output pixel is written exactly once. Null is returned for any value outside 2 to 8, not
// just for 1.
PYXReference<PYXPixelImage> OrientUpright(const PYXPixelImage& iImage, int iOrientation)
{
  if (iOrientation < 2 || iOrientation > 8) return PYXReference<PYXPixelImage>();
  // Bilevel rows are coded; they are turned as grey and coded again, which
  // is exact since grey holds only 0 and 255.
  if (iImage.GetFormat() == Bilevel) {
    PYXReference<PYXPixelImage> grey(iImage.Duplicate(L));
    if (!grey) throw ToolError("cannot turn the image upright: out of memory");
    // This goes one level deep, since the copy is no longer Bilevel, and cannot return null, since
    // the orientation was checked above.
    PYXReference<PYXPixelImage> upright = OrientUpright(*grey, iOrientation);
    PYXReference<PYXPixelImage> bilevel(upright->Duplicate(Bilevel));
    if (!bilevel) throw ToolError("cannot turn the image upright: out of memory");
    return bilevel;
  }
  int width = 0, height = 0;
  iImage.GetSize(width, height);
  // Orientations 5 to 8 exchange the sides: a stored 4 x 3 image comes out 3 x 4.
  const bool swap = iOrientation >= 5;
  PYXReference<PYXPixelImage> upright(new PYXPixelImage(swap ? height : width, swap ? width : height, iImage.GetFormat()));
  // Float images have accessors of their own. Both kinds are then handled as plain bytes, so the
  // pixels are copied without conversion.
  const bool floats = iImage.GetFormat() == RGBFloat || iImage.GetFormat() == RGBAFloat;
  const auto* in = floats ? reinterpret_cast<const unsigned char*>(iImage.GetFloatingPixelsToRead()) : iImage.GetPixelsToRead();
  auto* out = floats ? reinterpret_cast<unsigned char*>(upright->GetFloatingPixelsToModify()) : upright->GetPixelsToModify();
  if (!in || !out) throw ToolError("cannot turn the image upright: unsupported image");
  const size_t pixelBytes = static_cast<size_t>(iImage.GetbytesPerPixel());
  const int outWidth = swap ? height : width, outHeight = swap ? width : height;
  for (int y = 0; y < outHeight; ++y)
    for (int x = 0; x < outWidth; ++x) {
      int sx = 0, sy = 0;
      StoredPixel(iOrientation, width, height, x, y, sx, sy);
      // The cast to size_t comes before the multiplication, so large images do not overflow int.
      // With outWidth 3 and 3 bytes per pixel, pixel (1, 2) starts at byte (2 * 3 + 1) * 3 = 21.
      std::memcpy(out + (static_cast<size_t>(y) * outWidth + x) * pixelBytes,
                  in + (static_cast<size_t>(sy) * width + sx) * pixelBytes, pixelBytes);
    }
  return upright;
}

void CheckPixelLimit(int64_t iWidth, int64_t iHeight, const std::string& iWhat)
{
  if (PYXIsWithinPixelLimit(iWidth, iHeight)) return;
  throw ToolError(iWhat + ": " + std::to_string(iWidth) + " x " + std::to_string(iHeight) +
                  " pixels is more than the limit of " + std::to_string(PYXGetPixelLimit()) +
                  " pixels (raise it with --max-pixels or PYX_MAX_PIXELS)");
}

// The order is open, write, commit. Each failure throws before Commit has succeeded, so iPath gets
// the new content only after iWrite has returned true.
void WriteAtomically(const std::string& iPath, const std::function<bool(const std::string&, std::string&)>& iWrite)
{
  ProgressActivity activity("writing " + fs::path(iPath).filename().string());
  PYXAtomicFile file;
  const int opened = file.Open(iPath);
  // Open and Commit return the error number itself, 0 for success, unlike iWrite, which leaves its
  // reason in errno.
  if (opened != 0) throw ToolError("cannot write '" + iPath + "': " + std::strerror(opened));
  std::string reason;
  // Successful calls do not reset errno, so a value left from earlier work would otherwise be
  // reported as the writer's reason.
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
    // fclose stands first so that the stream is closed even after a short write. Its result counts
    // because buffered bytes may reach the disk only then, and a full disk may show only here.
    return std::fclose(out) == 0 && written;
  });
}

// Reads block by block until fread returns 0, so the size need not be known beforehand.
std::string ReadWholeFile(const std::string& iPath)
{
  FILE* in = std::fopen(iPath.c_str(), "rb");
  if (!in) throw ToolError("cannot open '" + iPath + "': " + std::strerror(errno));
  std::string content;
  char block[65536];
  size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, in)) > 0) content.append(block, got);
  // fread returns 0 both at the end and on an error; ferror tells them apart. errno is saved
  // before fclose can change it.
  const int reason = std::ferror(in) ? errno : 0;
  std::fclose(in);
  if (reason != 0) throw ToolError("cannot read '" + iPath + "': " + std::strerror(reason));
  return content;
}

std::string FormatList(bool iWritable)
{
  std::string list;
  for (const PYXImageFileFormat& format : AllFormats()) {
    if (iWritable ? !format.canWrite : !format.canRead) continue;
    list += (list.empty() ? "" : ", ") + std::string(format.name);
  }
  return list;
}

std::string FormatTable()
{
  std::string table;
  for (const PYXImageFileFormat& format : AllFormats()) {
    char line[256];
    // The widths line up the columns; a longer text pushes the rest of its line to the right, and
    // snprintf stays within the 256 bytes.
    std::snprintf(line, sizeof line, "  %-5s %-16s %-10s %s\n", format.name, format.extensions,
                  format.canWrite ? "read/write" : "read", format.note);
    table += line;
  }
  return table;
}

// The format is checked first, so a wrong extension is reported before any trouble with the
// folder.
void CheckOutputName(const std::string& iPath)
{
  CheckOutputFormat(iPath);
  CheckOutputFolder(iPath);
}

void CheckOutputFormat(const std::string& iPath)
{
  const std::string extension = ExtensionOf(iPath);
  // SaveImage relies on this test: once it passes, an extension that is not SGI has a non-null
  // entry in the library's table.
  if (!IsSgiExtension(extension) && !PYXFindWritableFormat(extension)) {
    std::string extensions;
    for (const PYXImageFileFormat& format : AllFormats()) {
      if (!format.canWrite) continue;
      // Takes the first extension of each entry, up to the space: "rgb sgi rgba bw" is offered as
      // ".rgb".
      const std::string first(format.extensions, std::strcspn(format.extensions, " "));
      extensions += (extensions.empty() ? "." : ", .") + first;
    }
    if (extension.empty())
      throw ToolError("cannot write '" + iPath + "': no extension to choose the format by (use " + extensions + ")");
    throw ToolError("cannot write '" + iPath + "': unknown output format '." + extension + "' (use " + extensions + ")");
  }
}

void CheckOutputFolder(const std::string& iPath)
{
  std::string folder = fs::path(iPath).parent_path().string();
  // A bare name such as "out.png" has no parent path and means the current folder.
  if (folder.empty()) folder = ".";
  struct stat status {};
  if (stat(folder.c_str(), &status) != 0) throw ToolError("cannot write '" + iPath + "': " + std::strerror(errno));
  if (!S_ISDIR(status.st_mode)) throw ToolError("cannot write '" + iPath + "': " + std::strerror(ENOTDIR));
  // Creating a name in a folder needs both write and search permission on it.
  if (access(folder.c_str(), W_OK | X_OK) != 0) throw ToolError("cannot write '" + iPath + "': " + std::strerror(errno));
  std::error_code error;
  // A path that does not exist yet is the normal case: with the error argument is_directory
  // returns false for it and does not throw.
  if (fs::is_directory(iPath, error)) throw ToolError("cannot write '" + iPath + "': " + std::strerror(EISDIR));
}

void SaveImage(const PYXPixelImage& iImage, const std::string& iPath, const PYXImageWriteOptions& iOptions)
{
  CheckOutputName(iPath);
  const std::string extension = ExtensionOf(iPath);
  if (IsSgiExtension(extension)) {
    WriteAtomically(iPath, [&](const std::string& iWritePath, std::string& oReason) {
      // Set beforehand as the fallback; WriteAtomically prefers the system's reason when errno is
      // set.
      oReason = "the SGI writer failed";
      return WriteSgi(iImage, iWritePath);
    });
    return;
  }
  // The library writes through its own atomic file.
  const PYXImageFileFormat* format = PYXFindWritableFormat(extension);
  ProgressActivity activity("writing " + fs::path(iPath).filename().string());
  // Cleared so that the message below names a system error only if one arose during this write.
  errno = 0;
  if (PYXWriteImageFile(iImage, format->name, iPath.c_str(), iOptions) != PYXWriteToFileSuccess)
    throw ToolError("cannot write '" + iPath + "': " +
                    (errno != 0 ? std::strerror(errno) : "the image cannot be written as " + std::string(format->name)));
}
