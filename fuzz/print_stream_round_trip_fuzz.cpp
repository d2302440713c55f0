// Round trips that must restore their input exactly: an image's bytes
// through RunLengthEncode, ASCII85Decode and RunLengthDecode, and raw bytes
// through DumpASCII85 and ASCII85Decode. The first input byte picks the
// image's format and width; the rest are its pixels.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "PYXPixelImage.h"
#include "PYXPrintStreamDecoders.h"
#include "PYXPrintStreamEncoders.h"

namespace {

std::vector<unsigned char> DecodeASCII85(const std::string& iText)
{
  unsigned char* bytes = nullptr;
  unsigned int length = 0;
  std::vector<unsigned char> result;
  if (SUCCEEDED(ASCII85Decode(reinterpret_cast<const unsigned char*>(iText.data()),
                              static_cast<unsigned int>(iText.size()), bytes, length, 0)))
    result.assign(bytes, bytes + length);
  ::operator delete(bytes);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize)
{
  if (iSize < 2 || iSize > 1u << 18) return 0;
  // Raw bytes through the ASCII85 writer and reader.
  {
    std::stringbuf text;
    ostream_withassign stream(&text);
    DumpASCII85(stream, iData + 1, iSize - 1);
    stream << "~>";
    if (DecodeASCII85(text.str()) != std::vector<unsigned char>(iData + 1, iData + iSize)) __builtin_trap();
  }
  // The same bytes as an image of L, LA, RGB or RGBA pixels.
  const PYXPixelImageFormat formats[] = {L, LA, RGB, RGBA};
  const PYXPixelImageFormat format = formats[iData[0] & 3];
  const int bytesPerPixel = static_cast<int>(format) + 1;
  const int width = 1 + (iData[0] >> 2);
  const int height = static_cast<int>((iSize - 1) / (static_cast<size_t>(bytesPerPixel) * width));
  if (height < 1) return 0;
  const size_t bytes = static_cast<size_t>(width) * height * bytesPerPixel;
  PYXPixelImage* image = new PYXPixelImage(width, height, format);
  std::memcpy(image->GetPixelsToModify(), iData + 1, bytes);
  std::stringbuf text;
  ostream_withassign stream(&text);
  if (RunLengthEncode(stream, 0, image, 0, 0) != 1) __builtin_trap();
  stream << "~>";
  const std::vector<unsigned char> coded = DecodeASCII85(text.str());
  unsigned char* decoded = nullptr;
  unsigned int length = 0;
  if (FAILED(RunLengthDecode(coded.data(), static_cast<unsigned int>(coded.size()), decoded, length, 0)) ||
      length != bytes || std::memcmp(decoded, iData + 1, bytes) != 0)
    __builtin_trap();
  ::operator delete(decoded);
  image->Release();
  return 0;
}
