// The format table, recognition by content, and the file handling shared by
// every reader and writer.
#include "PYXImageFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

#include <libexif/exif-data.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <unistd.h>

#include "PYXAtomicFile.h"
#include "PYXImageCodecs.h"
#include "PYXPixelLimit.h"

namespace pyx_codecs {
namespace {

/// The largest pixel buffer, and the largest file read into memory (2 GiB - 1).
constexpr uint64_t kMaxBufferBytes = static_cast<uint64_t>(INT_MAX);

/// Bytes of the file's start that recognition looks at.
constexpr size_t kHeadBytes = 32;

using Matcher = bool (*)(const unsigned char*, size_t);

// The matchers share one contract: iBytes is how much of the file's start was really read, at most
// 32, and each tests it before touching a byte, so a short file is simply no match.
bool IsPng(const unsigned char* iHead, size_t iBytes)
{
  static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return iBytes >= 8 && std::memcmp(iHead, kSignature, 8) == 0;
}

// The two letters give the byte order, and that decides on which side of the zero byte the version
// number stands: "II" puts 42 or 43 first, "MM" puts it last.
bool IsTiff(const unsigned char* iHead, size_t iBytes)
{
  if (iBytes < 4) return false;
  // Classic (42) and BigTIFF (43), in either byte order.
  return (iHead[0] == 'I' && iHead[1] == 'I' && (iHead[2] == 42 || iHead[2] == 43) && iHead[3] == 0) ||
         (iHead[0] == 'M' && iHead[1] == 'M' && iHead[2] == 0 && (iHead[3] == 42 || iHead[3] == 43));
}

bool IsJpeg(const unsigned char* iHead, size_t iBytes)
{
  return iBytes >= 3 && iHead[0] == 0xFF && iHead[1] == 0xD8 && iHead[2] == 0xFF;
}

bool IsWebp(const unsigned char* iHead, size_t iBytes)
{
  // Bytes 4 to 7 are skipped because they hold the RIFF chunk size, which differs from file to
  // file. RIFF alone is not enough, since other kinds of file use the same container.
  return iBytes >= 12 && std::memcmp(iHead, "RIFF", 4) == 0 && std::memcmp(iHead + 8, "WEBP", 4) == 0;
}

bool IsGif(const unsigned char* iHead, size_t iBytes)
{
  return iBytes >= 6 && (std::memcmp(iHead, "GIF87a", 6) == 0 || std::memcmp(iHead, "GIF89a", 6) == 0);
}

bool IsBmp(const unsigned char* iHead, size_t iBytes) { return iBytes >= 2 && iHead[0] == 'B' && iHead[1] == 'M'; }

bool IsPnm(const unsigned char* iHead, size_t iBytes)
{
  // The separator after the digit is part of the test, so that ordinary text starting with "P5x"
  // is not taken for an image. The plain kinds P1 to P3 match here too and go to the same reader
  // as P5 and P6.
  return iBytes >= 3 && iHead[0] == 'P' && iHead[1] >= '1' && iHead[1] <= '6' &&
         (iHead[2] == ' ' || iHead[2] == '\t' || iHead[2] == '\r' || iHead[2] == '\n' || iHead[2] == '#');
}

/// TGA has no signature; its 18-byte header must hold together: a known
/// image type, a colour map exactly when the type needs one, a pixel depth
/// TGA defines, and a size.
bool IsTga(const unsigned char* iHead, size_t iBytes)
{
  // Byte 17 is the last one used below, so this one check covers every access, and kHeadBytes must
  // stay at 18 or more for TGA to be recognised at all.
  if (iBytes < 18) return false;
  const unsigned mapType = iHead[1], imageType = iHead[2], mapBits = iHead[7], pixelBits = iHead[16];
  // Types 1 and 9 are the colour-mapped ones, plain and run-length coded. Type 2 with a map type
  // of 1 is therefore refused below, as is type 1 with a map type of 0.
  const bool mapped = imageType == 1 || imageType == 9;
  const bool known = mapped || imageType == 2 || imageType == 3 || imageType == 10 || imageType == 11;
  if (!known || mapType > 1 || (mapped != (mapType == 1))) return false;
  if (mapped && mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32) return false;
  if (pixelBits != 8 && pixelBits != 15 && pixelBits != 16 && pixelBits != 24 && pixelBits != 32) return false;
  // Sizes are stored low byte first: the bytes 0x80 0x02 give 128 + 2 x 256 = 640.
  const unsigned width = iHead[12] | (iHead[13] << 8), height = iHead[14] | (iHead[15] << 8);
  // Only the top two bits of the descriptor byte must be clear; the lower six, which hold the
  // alpha depth and the origin, may have any value.
  return width > 0 && height > 0 && (iHead[17] & 0xC0) == 0;
}

// One row ties a format's public description to its code. A null writer marks a format that can
// only be read, and both write look-ups test for it. Pointers to the format member are handed to
// callers, so the rows must stay in static storage.
struct FormatRow {
  PYXImageFileFormat format;
  Matcher matches;
  Reader reader;
  Writer writer;
};

// Tried in this order; TGA, recognised by a plausible header only, last.
const FormatRow kFormats[] = {
    {{"PNG", "png", true, true, "1-, 8- and 16-bit; written as 8-bit, Bilevel as 1-bit"}, IsPng, ReadPng, WritePng},
    {{"TIFF", "tif tiff", true, true, "every kind libtiff decodes; pages chosen by --page"}, IsTiff, ReadTiff,
     WriteTiff},
    {{"JPEG", "jpg jpeg", true, true, "grey and colour (not CMYK)"}, IsJpeg, ReadJpeg, WriteJpeg},
    {{"WEBP", "webp", true, true, "animated files: the first frame"}, IsWebp, ReadWebp, WriteWebp},
    {{"GIF", "gif", true, false, "the first frame, transparency as alpha"}, IsGif, ReadGif, nullptr},
    {{"BMP", "bmp", true, false, "written by the bmp command"}, IsBmp, ReadStb, nullptr},
    {{"PNM", "pgm ppm pnm", true, false, "binary grey and colour (P5, P6)"}, IsPnm, ReadStb, nullptr},
    {{"TGA", "tga", true, false, ""}, IsTga, ReadStb, nullptr},
};

// Comparing the lengths first keeps a prefix from matching and keeps the loop inside both strings.
// The casts matter because tolower is undefined for a negative char, which a non-ASCII byte may
// be.
bool EqualsIgnoringCase(const std::string& iLeft, const char* iRight)
{
  if (iLeft.size() != std::strlen(iRight)) return false;
  for (size_t i = 0; i < iLeft.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(iLeft[i])) != std::tolower(static_cast<unsigned char>(iRight[i])))
      return false;
  return true;
}

// Walks the space-separated list word by word and compares whole words. With "tif tiff" and the
// extension "tiff", the first word fails on its length, list moves on by 3 and over the space, and
// the second word matches. The extension is expected without its dot: ".png" matches nothing.
bool HasExtension(const PYXImageFileFormat& iFormat, const std::string& iExtension)
{
  const char* list = iFormat.extensions;
  while (*list) {
    const char* end = std::strchr(list, ' ');
    const size_t length = end ? static_cast<size_t>(end - list) : std::strlen(list);
    if (EqualsIgnoringCase(iExtension, std::string(list, length).c_str())) return true;
    list += length;
    while (*list == ' ') ++list;
  }
  return false;
}

// iPath must not be null; both callers check that first. Outside Windows a file whose name really
// contains a backslash cannot be reached, because "a\b.png" becomes "a/b.png" for reading and
// writing alike.
std::string NativePath(const char* iPath)
{
  std::string path(iPath);
#if !defined(_WIN32)
  // Names are often built with the Windows separator; here it would become
  // part of a file name instead of naming a folder.
  for (char& c : path)
    if (c == '\\') c = '/';
#endif
  return path;
}

// unique_ptr does not call its deleter for a null pointer, so a failed opening never reaches
// fclose.
struct FileCloser {
  void operator()(FILE* iFile) const { std::fclose(iFile); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

/// Opens iPath for reading only when it is a regular file. The descriptor is
/// opened without blocking and checked before anything is read, so that a
/// FIFO without a writer is refused at once, and a file swapped for another
/// kind between a check and the opening cannot slip through.
FILE* OpenRegularFile(const std::string& iPath, uint64_t& oBytes, PYXImageFileStatus& oStatus)
{
#if defined(_WIN32)
  struct _stat64 info {};
  if (_stat64(iPath.c_str(), &info) != 0) {
    Fail(oStatus, PYXImageFileError::CannotOpen, std::strerror(errno));
    return nullptr;
  }
  if ((info.st_mode & _S_IFMT) != _S_IFREG) {
    Fail(oStatus, PYXImageFileError::NotRegularFile, "not a regular file");
    return nullptr;
  }
  FILE* file = std::fopen(iPath.c_str(), "rb");
  if (!file) Fail(oStatus, PYXImageFileError::CannotOpen, std::strerror(errno));
  oBytes = static_cast<uint64_t>(info.st_size);
  return file;
#else
  // O_NOCTTY keeps a terminal device named by mistake from becoming the controlling terminal
  // before the type check below refuses it.
  const int fd = ::open(iPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    Fail(oStatus, PYXImageFileError::CannotOpen, std::strerror(errno));
    return nullptr;
  }
  // Zeroed so that the S_ISDIR test in the failure branch reads a defined value even when fstat
  // itself failed.
  struct stat info {};
  // The current flags are fetched so that only O_NONBLOCK is taken away again; the readers then
  // get an ordinary blocking file.
  const int flags = ::fcntl(fd, F_GETFL);
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0 ||
      ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    Fail(oStatus, PYXImageFileError::NotRegularFile,
         S_ISDIR(info.st_mode) ? "a folder, not an image file" : "not a regular file");
    return nullptr;
  }
  // On success the stream owns the descriptor and fclose closes both. On failure the descriptor is
  // still ours, hence the close below.
  FILE* file = ::fdopen(fd, "rb");
  if (!file) {
    ::close(fd);
    Fail(oStatus, PYXImageFileError::CannotOpen, std::strerror(errno));
    return nullptr;
  }
  // The size comes from the opened descriptor rather than from the path, so it belongs to the very
  // file that will be read.
  oBytes = static_cast<uint64_t>(info.st_size);
  return file;
#endif
}

}  // namespace

PYXPixelImage* Fail(PYXImageFileStatus& oStatus, PYXImageFileError iError, const std::string& iMessage)
{
  oStatus.error = iError;
  oStatus.message = iMessage;
  return nullptr;
}

bool CheckDeclaredSize(uint64_t iWidth, uint64_t iHeight, uint64_t iBytesPerPixel, const char* iFormat,
                       PYXImageFileStatus& oStatus)
{
  const std::string size = std::to_string(iWidth) + " x " + std::to_string(iHeight);
  if (iWidth == 0 || iHeight == 0) {
    Fail(oStatus, PYXImageFileError::Corrupt, std::string("corrupt ") + iFormat + " data: empty size " + size);
    return false;
  }
  // The INT_MAX tests must come first: they make the casts to int64_t lossless and keep the
  // product further down within 64 bits.
  if (iWidth > INT_MAX || iHeight > INT_MAX ||
      !PYXIsWithinPixelLimit(static_cast<int64_t>(iWidth), static_cast<int64_t>(iHeight))) {
    Fail(oStatus, PYXImageFileError::TooLarge,
         std::string(iFormat) + " image of " + size + " pixels is over the limit of " +
             std::to_string(PYXGetPixelLimit()) + " pixels");
    return false;
  }
  // Both factors are below 2^31 here, so the product cannot overflow.
  if (iWidth * iHeight > kMaxBufferBytes / std::max<uint64_t>(iBytesPerPixel, 1)) {
    // The limit is divided instead of multiplying the size once more. At 4 bytes per pixel it is
    // 2147483647 / 4 = 536870911 pixels, so 23170 x 23170 (536848900) fits and 23171 x 23171
    // (536895241) does not. The max guards against dividing by zero.
    Fail(oStatus, PYXImageFileError::TooLarge,
         std::string(iFormat) + " image of " + size + " pixels needs more than 2 GiB");
    return false;
  }
  return true;
}

bool ReadWholeSource(Source& ioSource, const char* iFormat, std::vector<unsigned char>& oBytes,
                     PYXImageFileStatus& oStatus)
{
  // Checked before the resize, so that an oversized file costs no allocation.
  if (ioSource.bytes > kMaxBufferBytes) {
    Fail(oStatus, PYXImageFileError::TooLarge, std::string(iFormat) + " file of more than 2 GiB");
    return false;
  }
  oBytes.resize(static_cast<size_t>(ioSource.bytes));
  // Makes the result independent of what was read from the stream before.
  std::rewind(ioSource.file);
  // Exactly the size noted at opening is read: a file that has grown since is cut there, and one
  // that has shrunk is an error. An empty file would succeed with no bytes, but no matcher accepts
  // one.
  if (std::fread(oBytes.data(), 1, oBytes.size(), ioSource.file) != oBytes.size()) {
    Fail(oStatus, PYXImageFileError::Truncated, std::string("truncated ") + iFormat + " data: the file got shorter");
    return false;
  }
  return true;
}

int ExifOrientation(const unsigned char* iData, size_t iBytes)
{
  // libexif finds the block by its "Exif\0\0" header, which WebP's EXIF
  // chunk and TIFF-style blocks leave out.
  static constexpr unsigned char kHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
  // Declared outside the if because iData may point into it until libexif has parsed the data.
  std::vector<unsigned char> block;
  if (iBytes < 6 || std::memcmp(iData, kHeader, 6) != 0) {
    block.assign(kHeader, kHeader + 6);
    block.insert(block.end(), iData, iData + iBytes);
    iData = block.data();
    iBytes = block.size();
  }
  // libexif takes the length as an unsigned int, so a longer block would be silently cut by the
  // cast.
  if (iBytes > UINT_MAX) return 0;
  ExifData* exif = exif_data_new_from_data(iData, static_cast<unsigned int>(iBytes));
  if (!exif) return 0;
  int orientation = 0;
  ExifEntry* entry = exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
  // The type, count and size are all checked because they come from the file, and exif_get_short
  // reads two bytes without knowing how many there are.
  if (entry && entry->format == EXIF_FORMAT_SHORT && entry->components >= 1 && entry->data && entry->size >= 2) {
    const int value = exif_get_short(entry->data, exif_data_get_byte_order(exif));
    // A value outside 1 to 8 leaves the result at 0, the same as having no orientation.
    if (value >= 1 && value <= 8) orientation = value;
  }
  // Releases the entry along with the rest, so the value must have been taken out by now.
  exif_data_unref(exif);
  return orientation;
}

// The result points either to iImage or into oHolder, so both must outlive its use. Pass an empty
// oHolder: a byte image leaves it untouched, and anything already in it would be returned in place
// of iImage.
const PYXPixelImage* ByteImage(const PYXPixelImage& iImage, ImagePtr& oHolder)
{
  switch (iImage.GetFormat()) {
    case L: case LA: case RGB: case RGBA: break;
    case Bilevel: oHolder.reset(iImage.Duplicate(L)); break;
    case RGBFloat: oHolder.reset(iImage.Duplicate(RGB)); break;
    case RGBAFloat: oHolder.reset(iImage.Duplicate(RGBA)); break;
    default: return nullptr;
  }
  const PYXPixelImage* image = oHolder ? oHolder.get() : &iImage;
  int width = 0, height = 0;
  image->GetSize(width, height);
  return width > 0 && height > 0 && image->GetPixelsToRead() ? image : nullptr;
}

}  // namespace pyx_codecs

using namespace pyx_codecs;

// The descriptions are copied on the first call, in the order of kFormats, and the same vector is
// returned from then on, so references to it stay valid.
const std::vector<PYXImageFileFormat>& PYXImageFileFormats()
{
  static const std::vector<PYXImageFileFormat> table = [] {
    std::vector<PYXImageFileFormat> formats;
    for (const FormatRow& row : kFormats) formats.push_back(row.format);
    return formats;
  }();
  return table;
}

// The result points into kFormats and needs no freeing. "jpeg" finds the JPEG row, while "gif"
// gives null because that row has no writer.
const PYXImageFileFormat* PYXFindWritableFormat(const std::string& iExtension)
{
  for (const FormatRow& row : kFormats)
    if (row.writer && HasExtension(row.format, iExtension)) return &row.format;
  return nullptr;
}

// The content alone chooses the reader; the extension plays no part. A null result comes with an
// error in oStatus, and both outputs are reset first, so nothing from an earlier call survives.
PYXPixelImage* PYXReadImageFile(const char* iPath, const PYXImageReadOptions& iOptions, PYXImageFileInfo& oInfo,
                                PYXImageFileStatus& oStatus)
{
  oInfo = PYXImageFileInfo();
  oStatus = PYXImageFileStatus();
  if (!iPath || !*iPath) return Fail(oStatus, PYXImageFileError::CannotOpen, "empty file name");
  if (iOptions.page < 0) return Fail(oStatus, PYXImageFileError::NoSuchPage, "pages are counted from 0");
  Source source{NativePath(iPath), nullptr, 0, iOptions};
  FilePtr file(OpenRegularFile(source.path, source.bytes, oStatus));
  if (!file) return nullptr;
  // Only borrowed: the FilePtr closes the file on every way out of this function.
  source.file = file.get();
  unsigned char head[kHeadBytes] = {};
  const size_t headBytes = std::fread(head, 1, sizeof(head), file.get());
  // Source promises its reader a file at offset 0. Rewinding also clears the end-of-file mark that
  // a file shorter than the head has set.
  std::rewind(file.get());
  for (const FormatRow& row : kFormats) {
    // The first match is final. If its reader fails, later rows are not tried, so a file starting
    // with "BM" is never attempted as TGA.
    if (!row.matches(head, headBytes)) continue;
    oInfo.format = row.format.name;
    // Page 0 is valid for every format; a higher one is refused here for all but TIFF, whose
    // reader receives it through the options.
    if (iOptions.page > 0 && row.reader != ReadTiff)
      return Fail(oStatus, PYXImageFileError::NoSuchPage,
                  "page " + std::to_string(iOptions.page) + " asked for, but a " + row.format.name +
                      " file has only page 0");
    PYXPixelImage* image = row.reader(source, oInfo, oStatus);
    // Keeps the promise that null comes with a reason, even when a reader gave none.
    if (!image && oStatus.error == PYXImageFileError::None)
      Fail(oStatus, PYXImageFileError::Corrupt, std::string("corrupt ") + row.format.name + " data");
    return image;
  }
  return Fail(oStatus, PYXImageFileError::UnknownFormat, "not an image in a format this library reads");
}

int PYXWriteImageFile(const PYXPixelImage& iImage, const char* iFormat, const char* iPath,
                      const PYXImageWriteOptions& iOptions)
{
  if (!iFormat || !iPath || !*iPath || iOptions.quality < 1 || iOptions.quality > 100) return PYXWriteToFileBadArguments;
  const FormatRow* format = nullptr;
  // Formats go by name here, not by extension: "jpeg" is found in either case, "jpg" is not.
  for (const FormatRow& row : kFormats)
    if (row.writer && EqualsIgnoringCase(iFormat, row.format.name)) format = &row;
  if (!format) return PYXWriteToFileBadArguments;
  int width = 0, height = 0;
  iImage.GetSize(width, height);
  const PYXPixelImageFormat pixels = iImage.GetFormat();
  if (width <= 0 || height <= 0 || pixels == Unsupported) return PYXWriteToFileBadImage;
  // Other than for Bilevel, at least one of the two getters, byte or floating point, must provide
  // pixels. This is settled before any file is created.
  if (pixels != Bilevel && !iImage.GetPixelsToRead() && !iImage.GetFloatingPixelsToRead()) return PYXWriteToFileBadImage;

  // The order is Open, write, Commit. The target keeps its old content until Commit, and any
  // earlier return lets the destructor throw the unfinished file away.
  PYXAtomicFile file;
  if (file.Open(NativePath(iPath)) != 0) return PYXWriteToFileCannotCreate;
  // The writers open WritePath themselves, which names this same file.
  if (!format->writer(iImage, file.WritePath(), iOptions)) return PYXWriteToFileFailed;
  // This result covers every failure of Commit, including data that could not be flushed to the
  // disk, not just the renaming.
  if (file.Commit() != 0) return PYXWriteToFileCannotRename;
  return PYXWriteToFileSuccess;  // an uncommitted file is discarded, errno kept
}
