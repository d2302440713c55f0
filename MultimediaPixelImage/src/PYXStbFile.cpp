// BMP, PNM (binary P5 and P6) and TGA on stb_image, built here with only
// those three decoders. stb_image reads uncompressed and bit-field BMP (not
// run-length coded BMP), and TGA of every kind.
//
// Grey to L, grey with alpha to LA, colour to RGB, colour with alpha to
// RGBA; 16-bit PNM samples rounded to 8 bits. stb_image fills data past the
// end of a file with zeros, and reads pixel data of some formats in one
// request whose short answer it does not check; the read callback notes
// when stb asks for bytes after the last one, or gets fewer than it asked
// for in a request other than its 128-byte buffer refill (which reads ahead
// and is short at every file's end), and such a file is refused as
// truncated.
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "PYXImageCodecs.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_ONLY_PNM
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_NO_FAILURE_STRINGS_PROTECT
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace pyx_codecs {
namespace {

/// The size of stb_image's read-ahead buffer (stbi__context::buffer_start).
constexpr int kRefillBytes = 128;

struct MemoryInput {
  const std::vector<unsigned char>* bytes;
  size_t offset = 0;
  bool starved = false;  // stb asked for data after the end
};

int ReadFromMemory(void* iUser, char* oData, int iSize)
{
  auto* input = static_cast<MemoryInput*>(iUser);
  const size_t left = input->bytes->size() - input->offset;
  const size_t count = std::min(left, static_cast<size_t>(std::max(iSize, 0)));
  if ((left == 0 && iSize > 0) || (count < static_cast<size_t>(std::max(iSize, 0)) && iSize != kRefillBytes))
    input->starved = true;
  std::memcpy(oData, input->bytes->data() + input->offset, count);
  input->offset += count;
  return static_cast<int>(count);
}

void SkipInMemory(void* iUser, int iCount)
{
  auto* input = static_cast<MemoryInput*>(iUser);
  const size_t left = input->bytes->size() - input->offset;
  // stb skips backwards by a negative count only within what it read.
  if (iCount < 0) {
    input->offset -= std::min(input->offset, static_cast<size_t>(-static_cast<long long>(iCount)));
    return;
  }
  if (static_cast<size_t>(iCount) > left) input->starved = true;
  input->offset += std::min(left, static_cast<size_t>(iCount));
}

int AtEnd(void* iUser)
{
  auto* input = static_cast<MemoryInput*>(iUser);
  return input->offset >= input->bytes->size();
}

constexpr stbi_io_callbacks kCallbacks = {ReadFromMemory, SkipInMemory, AtEnd};

/// Whether the three numbers of a PNM header (width, height, largest value)
/// have at most 9 digits each. stb_image 2.27 accumulates them in an int
/// without a bound, which overflows on a long run of digits.
bool PnmHeaderNumbersFit(const std::vector<unsigned char>& iBytes)
{
  size_t at = 2;
  for (int number = 0; number < 3; ++number) {
    for (;;) {
      while (at < iBytes.size() && std::strchr(" \t\n\v\f\r", iBytes[at]) && iBytes[at] != 0) ++at;
      if (at >= iBytes.size() || iBytes[at] != '#') break;
      while (at < iBytes.size() && iBytes[at] != '\n' && iBytes[at] != '\r') ++at;
    }
    size_t digits = 0;
    while (at < iBytes.size() && iBytes[at] >= '0' && iBytes[at] <= '9') ++at, ++digits;
    if (digits > 9) return false;
  }
  return true;
}

/// The fewest bytes a file of this size can hold its pixels in: every
/// sample of a binary PNM; a bit a pixel for BMP (stb_image decodes no
/// run-length coded BMP); for TGA, every pixel uncompressed, or one packet
/// header and one pixel for each run of at most 128 when run-length coded.
/// stb_image fills missing data with zeros only after allocating the whole
/// picture, so a tiny file declaring a large one is refused before that.
uint64_t LeastDataBytes(const std::string& iFormat, const std::vector<unsigned char>& iBytes, uint64_t iWidth,
                        uint64_t iHeight, uint64_t iChannels, bool iWide)
{
  const uint64_t pixels = iWidth * iHeight;
  if (iFormat == "PNM") return pixels * iChannels * (iWide ? 2 : 1);
  if (iFormat == "BMP") return pixels / 8;
  const uint64_t pixelBytes = (static_cast<uint64_t>(iBytes[16]) + 7) / 8;
  const bool runLength = iBytes[2] >= 9;
  return runLength ? (pixels + 127) / 128 * (1 + pixelBytes) : pixels * pixelBytes;
}

/// Whether stb_image hands 16-bit PNM samples over in the file's byte order
/// (big-endian) rather than the machine's. Version 2.27 does, later ones do
/// not; decoding one known pixel tells which, whatever version is built in.
bool PnmSamplesComeInFileOrder()
{
  static const bool fileOrder = [] {
    static const char kPixel[] = "P5 1 1 65535\n\x01\x02";
    const std::vector<unsigned char> bytes(kPixel, kPixel + sizeof(kPixel) - 1);
    MemoryInput input{&bytes};
    int width = 0, height = 0, channels = 0;
    stbi_us* sample = stbi_load_16_from_callbacks(&kCallbacks, &input, &width, &height, &channels, 1);
    const bool swapped = sample && *sample == 0x0201;
    stbi_image_free(sample);
    return swapped;
  }();
  return fileOrder;
}

}  // namespace

PYXPixelImage* ReadStb(Source& ioSource, PYXImageFileInfo& oInfo, PYXImageFileStatus& oStatus)
{
  const std::string name = oInfo.format;
  std::vector<unsigned char> bytes;
  if (!ReadWholeSource(ioSource, name.c_str(), bytes, oStatus)) return nullptr;
  if (name == "PNM" && bytes.size() >= 2 && bytes[1] >= '1' && bytes[1] <= '4')
    return Fail(oStatus, PYXImageFileError::Unsupported,
                "unsupported PNM image: only binary grey and colour (P5, P6) are read");

  if (name == "PNM" && !PnmHeaderNumbersFit(bytes))
    return Fail(oStatus, PYXImageFileError::Corrupt, "corrupt PNM data: a header number of more than 9 digits");

  MemoryInput probe{&bytes};
  int width = 0, height = 0, channels = 0;
  if (!stbi_info_from_callbacks(&kCallbacks, &probe, &width, &height, &channels) || channels < 1 || channels > 4) {
    if (probe.starved) return Fail(oStatus, PYXImageFileError::Truncated, "truncated " + name + " data: short header");
    const char* reason = stbi_failure_reason();
    return Fail(oStatus, PYXImageFileError::Corrupt, "corrupt " + name + " data" + (reason ? std::string(": ") + reason : ""));
  }
  // stb_image's BMP header pass gives a top-down file's height as stored,
  // negative; its decoder takes the magnitude.
  if (name == "BMP" && height < 0 && height > INT_MIN) height = -height;
  if (!CheckDeclaredSize(static_cast<uint64_t>(width), static_cast<uint64_t>(height), static_cast<uint64_t>(channels),
                         name.c_str(), oStatus))
    return nullptr;
  MemoryInput depthProbe{&bytes};
  const bool wide = stbi_is_16_bit_from_callbacks(&kCallbacks, &depthProbe) != 0;

  if (LeastDataBytes(name, bytes, static_cast<uint64_t>(width), static_cast<uint64_t>(height),
                     static_cast<uint64_t>(channels), wide) > bytes.size())
    return Fail(oStatus, PYXImageFileError::Truncated,
                "truncated " + name + " data: " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels cannot fit in a file of " + std::to_string(bytes.size()) + " bytes");

  MemoryInput input{&bytes};
  int decodedWidth = 0, decodedHeight = 0, decodedChannels = 0;
  void* decoded = wide ? static_cast<void*>(stbi_load_16_from_callbacks(&kCallbacks, &input, &decodedWidth, &decodedHeight,
                                                                        &decodedChannels, channels))
                       : static_cast<void*>(stbi_load_from_callbacks(&kCallbacks, &input, &decodedWidth, &decodedHeight,
                                                                     &decodedChannels, channels));
  std::unique_ptr<void, void (*)(void*)> owned(decoded, stbi_image_free);
  if (input.starved) return Fail(oStatus, PYXImageFileError::Truncated, "truncated " + name + " data");
  if (!decoded || decodedWidth != width || decodedHeight != height) {
    const char* reason = stbi_failure_reason();
    return Fail(oStatus, PYXImageFileError::Corrupt, "corrupt " + name + " data" + (reason ? std::string(": ") + reason : ""));
  }
  static constexpr PYXPixelImageFormat kByChannels[] = {Unsupported, L, LA, RGB, RGBA};
  ImagePtr image(new PYXPixelImage(width, height, kByChannels[channels]));
  unsigned char* pixels = image->GetPixelsToModify();
  if (!pixels) return Fail(oStatus, PYXImageFileError::TooLarge, "out of memory");
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(channels);
  if (wide) {
    const auto* samples = static_cast<const stbi_us*>(decoded);
    const bool fileOrder = name == "PNM" && PnmSamplesComeInFileOrder();
    for (size_t i = 0; i < count; ++i) {
      unsigned int value = samples[i];
      if (fileOrder) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(samples + i);
        value = (static_cast<unsigned int>(bytes[0]) << 8) | bytes[1];
      }
      pixels[i] = Round16To8(value);
    }
  } else {
    std::memcpy(pixels, decoded, count);
  }
  // TGA's descriptor byte says whether rows run right to left (bit 4);
  // stb_image applies the top-to-bottom bit only.
  if (name == "TGA" && bytes.size() > 17 && (bytes[17] & 0x10) != 0) {
    const size_t pixelBytes = static_cast<size_t>(channels);
    for (int y = 0; y < height; ++y) {
      unsigned char* row = pixels + static_cast<size_t>(y) * width * pixelBytes;
      for (int left = 0, right = width - 1; left < right; ++left, --right)
        std::swap_ranges(row + left * pixelBytes, row + (left + 1) * pixelBytes, row + right * pixelBytes);
    }
  }
  oInfo.bitsPerSample = wide ? 16 : 8;
  return image.release();
}

}  // namespace pyx_codecs
