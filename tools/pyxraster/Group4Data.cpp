/*
 * Converts images to one-bit bitmaps and back, codes and decodes these as CCITT Group 4, and wraps
 * coded data in a TIFF file. Writing goes from PackImage through EncodeGroup4 to WriteGroup4Tiff;
 * reading goes from DecodeGroup4 to UnpackImage. They share one layout: a set bit is black, the
 * highest bit of a byte comes first, and rows follow each other without padding to a byte. Whoever
 * changes that layout must change the packing, the unpacking and the TIFF tags together.
 */
#include "Group4Data.h"

#include <tiffio.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "ImageFiles.h"
#include "PYXMMediaRasterProcessor.h"
#include "ToolError.h"

PackedBitmap PackImage(const PYXPixelImage& iImage)
{
  PYXReference<PYXPixelImage> grey(iImage.Duplicate(L));
  if (!grey || !grey->GetPixelsToRead()) throw ToolError("cannot turn the image into black and white");
  PackedBitmap bitmap;
  grey->GetSize(bitmap.width, bitmap.height);
  const size_t count = static_cast<size_t>(bitmap.width) * static_cast<size_t>(bitmap.height);
  // The codec counts in int, so a bitmap with more pixels than INT_MAX is refused.
  if (count == 0 || count > static_cast<size_t>(INT_MAX)) throw ToolError("image too large or empty for Group 4");
  // Rounded up to whole bytes, so 10 pixels take 17 / 8 = 2. The bytes start as zero, which is
  // white, and the loop sets the dark pixels.
  bitmap.bits.assign((count + 7) / 8, 0);
  const unsigned char* pixels = grey->GetPixelsToRead();
  // i runs on across row ends. With a width of 10, pixel 3 of row 1 is i = 13, which is byte 1
  // with mask 0x80 >> 5 = 0x04. Level 127 becomes black and 128 white.
  for (size_t i = 0; i < count; ++i)
    if (pixels[i] < 128) bitmap.bits[i / 8] |= static_cast<unsigned char>(0x80 >> (i % 8));
  return bitmap;
}

PYXReference<PYXPixelImage> UnpackImage(const PackedBitmap& iBitmap)
{
  PYXReference<PYXPixelImage> grey(new PYXPixelImage(iBitmap.width, iBitmap.height, L));
  unsigned char* pixels = grey->GetPixelsToModify();
  if (!pixels) throw ToolError("bitmap too large");
  const size_t count = static_cast<size_t>(iBitmap.width) * static_cast<size_t>(iBitmap.height);
  // bits must hold at least (width * height + 7) / 8 bytes. The pixels are written as L, one byte
  // each, and then converted in place.
  for (size_t i = 0; i < count; ++i) pixels[i] = (iBitmap.bits[i / 8] & (0x80 >> (i % 8))) ? 0 : 255;
  if (grey->ChangeFormat(Bilevel) != 0) throw ToolError("cannot make a Bilevel image");
  return grey;
}

std::string EncodeGroup4(const PackedBitmap& iBitmap)
{
  // A row costs at most a few bits per pixel; start at one byte per pixel
  // and grow only if a pathological bitmap needs more.
  long long capacity = static_cast<long long>(iBitmap.bits.size()) * 8 + 1024;
  for (;;) {
    // Tested before the buffer is made and before the capacity is narrowed to int. As the capacity
    // doubles each round, this also ends the loop.
    if (capacity > INT_MAX) throw ToolError("Group 4: the coded data would exceed 2 GiB");
    std::string data(static_cast<size_t>(capacity), '\0');
    int size[2] = {iBitmap.width, iBitmap.height};
    int room = static_cast<int>(capacity);
    int length = 0, error = 0;
    const int result = CCITT_G4_enc(iBitmap.bits.data(), size, room, reinterpret_cast<unsigned char*>(data.data()),
                                    length, error);
    if (result == PYXG4Success) {
      data.resize(static_cast<size_t>(length));
      return data;
    }
    // Lack of room is the one error worth another try; with a larger buffer the others would just
    // come back.
    if (error != PYXG4ErrorNoRoom) throw ToolError("Group 4 encoding failed (error " + std::to_string(error) + ")");
    capacity *= 2;
  }
}

// Group 4 data does not carry its own dimensions, so iWidth and iHeight must be those it was coded
// with. iWhat names the input in the messages.
PackedBitmap DecodeGroup4(const std::string& iData, int iWidth, int iHeight, const std::string& iWhat)
{
  PackedBitmap bitmap;
  bitmap.width = iWidth;
  bitmap.height = iHeight;
  const size_t count = static_cast<size_t>(iWidth) * static_cast<size_t>(iHeight);
  if (count > static_cast<size_t>(INT_MAX)) throw ToolError("bad size: too large for Group 4");
  if (iData.empty() || iData.size() > static_cast<size_t>(INT_MAX))
    throw ToolError("cannot decode '" + iWhat + "': empty or too large");
  bitmap.bits.assign((count + 7) / 8, 0);
  int size[2] = {iWidth, iHeight};
  int rows = 0, error = 0;
  const int result = CCITT_G4_dec(reinterpret_cast<const unsigned char*>(iData.data()), static_cast<int>(iData.size()),
                                  size, bitmap.bits.data(), rows, error);
  if (result != PYXG4Success)
    throw ToolError("cannot decode '" + iWhat + "': damaged Group 4 data or wrong size (error " +
                    std::to_string(error) + " after " + std::to_string(rows) + " of " + std::to_string(iHeight) +
                    " rows)");
  return bitmap;
}

namespace {

// libtiff's messages would go to the terminal; the first error is kept for
// the tool's one line and warnings are dropped.
int KeepTiffError(TIFF*, void* iMessage, const char* iModule, const char* iFormat, va_list iArguments)
{
  // iMessage is the string given when the handler was registered. It is filled once, so later
  // errors do not hide the first, and text beyond 255 characters is cut off. Returning 1 tells
  // libtiff that the message has been dealt with.
  std::string& message = *static_cast<std::string*>(iMessage);
  if (message.empty()) {
    char text[256];
    std::vsnprintf(text, sizeof text, iFormat, iArguments);
    message = std::string("libtiff: ") + (iModule ? std::string(iModule) + ": " : "") + text;
  }
  return 1;
}

int DropTiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace

void WriteGroup4Tiff(const std::string& iPath, const PackedBitmap& iBitmap, const std::string& iData)
{
  WriteAtomically(iPath, [&](const std::string& iWritePath, std::string& oReason) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return false;
    // The handler keeps the address of oReason, which has to stay valid until TIFFClose. The
    // options themselves can go as soon as the file has been opened.
    TIFFOpenOptionsSetErrorHandlerExtR(options, KeepTiffError, &oReason);
    TIFFOpenOptionsSetWarningHandlerExtR(options, DropTiffWarning, nullptr);
    TIFF* tiff = TIFFOpenExt(iWritePath.c_str(), "w", options);
    TIFFOpenOptionsFree(options);
    if (!tiff) return false;
    // The chain stops at the first tag refused. MINISWHITE and MSB2LSB state the bit layout of
    // PackedBitmap, and the strip is as high as the image because all the data goes into strip 0.
    // TIFFSetField is variadic, so the sizes are cast to the 32-bit type it reads.
    const bool tagged =
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(iBitmap.width)) &&
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(iBitmap.height)) &&
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1) && TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1) &&
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4) &&
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE) &&
        TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB) &&
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(iBitmap.height)) &&
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // The raw call stores the bytes as they are, since they are already coded;
    // TIFFWriteEncodedStrip would compress them again.
    const bool written =
        tagged && TIFFWriteRawStrip(tiff, 0, const_cast<char*>(iData.data()), static_cast<tmsize_t>(iData.size())) ==
                      static_cast<tmsize_t>(iData.size());
    const bool closed = written && TIFFWriteDirectory(tiff) == 1;
    // Reached after a failed step too, so the handle is released before the outcome is returned.
    TIFFClose(tiff);
    return closed;
  });
}
