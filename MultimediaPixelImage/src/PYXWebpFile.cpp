// WebP on libwebp.
//
// Reading: still images to RGB, or RGBA when the file has alpha; animated
// files give their first frame, composed on the canvas, as RGBA. The EXIF
// chunk gives the orientation, the ICCP chunk the ICC profile.
//
// Writing: lossy at the quality asked for, or lossless; L and LA as RGB and
// RGBA, floats rounded to bytes, Bilevel as grey. WebP holds at most 16383
// pixels a side; larger images fail.
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>

#include <cstring>
#include <memory>
#include <vector>

#include "PYXImageCodecs.h"

namespace pyx_codecs {
namespace {

// Both directions pass through memory: reading takes in the whole source before libwebp parses it,
// and writing encodes into a growing buffer before a file is opened. ReadWebp parses the header,
// checks the declared size, gathers metadata, then either hands over to ReadFirstFrame or decodes
// straight into the new image's pixels. Decoder errors become a status through WebpFailure, while
// WriteWebp answers only true or false. The metadata and animation helpers borrow the bytes
// ReadWebp holds, so that vector must outlive them.
const char* StatusName(VP8StatusCode iStatus)
{
  switch (iStatus) {
    case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
    case VP8_STATUS_INVALID_PARAM: return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR: return "bitstream error";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "unsupported feature";
    case VP8_STATUS_SUSPENDED: return "suspended";
    case VP8_STATUS_USER_ABORT: return "aborted";
    case VP8_STATUS_NOT_ENOUGH_DATA: return "not enough data";
    default: return "unknown error";
  }
}

// Data that ends early and unsupported features get their own error kinds; every other code counts
// as corrupt and is told apart only by the text from StatusName.
PYXPixelImage* WebpFailure(VP8StatusCode iStatus, PYXImageFileStatus& oStatus)
{
  if (iStatus == VP8_STATUS_NOT_ENOUGH_DATA)
    return Fail(oStatus, PYXImageFileError::Truncated, "truncated WebP data: not enough data");
  if (iStatus == VP8_STATUS_UNSUPPORTED_FEATURE)
    return Fail(oStatus, PYXImageFileError::Unsupported, "unsupported WebP image: unsupported feature");
  return Fail(oStatus, PYXImageFileError::Corrupt, std::string("corrupt WebP data: ") + StatusName(iStatus));
}

// libwebp objects must go back through their own delete functions, so these deleters let
// unique_ptr release them on every return path.
struct DemuxDeleter {
  void operator()(WebPDemuxer* iDemux) const { WebPDemuxDelete(iDemux); }
};
struct AnimDeleter {
  void operator()(WebPAnimDecoder* iDecoder) const { WebPAnimDecoderDelete(iDecoder); }
};

// Metadata is optional: when the container cannot be parsed or a chunk is absent, the matching
// field keeps its value and reading goes on.
void ReadWebpMetadata(const WebPData& iData, PYXImageFileInfo& oInfo)
{
  std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemux(&iData));
  if (!demux) return;
  WebPChunkIterator chunk;
  if (WebPDemuxGetChunk(demux.get(), "EXIF", 1, &chunk)) {
    oInfo.orientation = ExifOrientation(chunk.chunk.bytes, chunk.chunk.size);
    // The iterator is released only after the chunk has been used, and before it is filled again
    // for the next lookup.
    WebPDemuxReleaseChunkIterator(&chunk);
  }
  if (WebPDemuxGetChunk(demux.get(), "ICCP", 1, &chunk)) {
    oInfo.iccProfile.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
    WebPDemuxReleaseChunkIterator(&chunk);
  }
}

PYXPixelImage* ReadFirstFrame(const WebPData& iData, PYXImageFileStatus& oStatus)
{
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return Fail(oStatus, PYXImageFileError::Corrupt, "corrupt WebP data");
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  std::unique_ptr<WebPAnimDecoder, AnimDeleter> decoder(WebPAnimDecoderNew(&iData, &options));
  if (!decoder) return Fail(oStatus, PYXImageFileError::Corrupt, "corrupt WebP data: bad animation");
  WebPAnimInfo info;
  if (!WebPAnimDecoderGetInfo(decoder.get(), &info)) return Fail(oStatus, PYXImageFileError::Corrupt, "corrupt WebP data");
  if (!CheckDeclaredSize(info.canvas_width, info.canvas_height, 4, "WebP", oStatus)) return nullptr;
  // The decoder owns this canvas, so its pixels are copied out before the decoder is destroyed on
  // return.
  uint8_t* canvas = nullptr;
  int timestamp = 0;
  if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp) || !canvas)
    return Fail(oStatus, PYXImageFileError::Corrupt, "corrupt WebP data: the first frame cannot be decoded");
  ImagePtr image(new PYXPixelImage(static_cast<int>(info.canvas_width), static_cast<int>(info.canvas_height), RGBA));
  unsigned char* pixels = image->GetPixelsToModify();
  if (!pixels) return Fail(oStatus, PYXImageFileError::TooLarge, "out of memory");
  std::memcpy(pixels, canvas, static_cast<size_t>(info.canvas_width) * info.canvas_height * 4);
  return image.release();
}

}  // namespace

PYXPixelImage* ReadWebp(Source& ioSource, PYXImageFileInfo& oInfo, PYXImageFileStatus& oStatus)
{
  std::vector<unsigned char> bytes;
  if (!ReadWholeSource(ioSource, "WebP", bytes, oStatus)) return nullptr;
  WebPBitstreamFeatures features;
  const VP8StatusCode header = WebPGetFeatures(bytes.data(), bytes.size(), &features);
  if (header != VP8_STATUS_OK) return WebpFailure(header, oStatus);
  // For an animation the features give the canvas, which the animation
  // decoder allocates as soon as it is made.
  const bool alpha = features.has_alpha != 0 || features.has_animation != 0;
  // Checked before the image is allocated, since the header alone can declare a huge size.
  if (!CheckDeclaredSize(static_cast<uint64_t>(features.width), static_cast<uint64_t>(features.height), alpha ? 4 : 3,
                         "WebP", oStatus))
    return nullptr;
  const WebPData data{bytes.data(), bytes.size()};
  ReadWebpMetadata(data, oInfo);
  if (features.has_animation) return ReadFirstFrame(data, oStatus);

  ImagePtr image(new PYXPixelImage(features.width, features.height, alpha ? RGBA : RGB));
  unsigned char* pixels = image->GetPixelsToModify();
  if (!pixels) return Fail(oStatus, PYXImageFileError::TooLarge, "out of memory");
  WebPDecoderConfig config;
  // This resets the whole config, so the output fields must be set after it.
  if (!WebPInitDecoderConfig(&config)) return Fail(oStatus, PYXImageFileError::Corrupt, "corrupt WebP data");
  config.output.colorspace = alpha ? MODE_RGBA : MODE_RGB;
  // The decoder writes directly into the image's buffer, and WebPFreeDecBuffer then leaves that
  // memory alone. Rows are packed: an RGB image 5 pixels wide and 4 high has a stride of 15 and a
  // size of 60.
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = pixels;
  config.output.u.RGBA.stride = features.width * (alpha ? 4 : 3);
  config.output.u.RGBA.size = static_cast<size_t>(config.output.u.RGBA.stride) * static_cast<size_t>(features.height);
  const VP8StatusCode status = WebPDecode(bytes.data(), bytes.size(), &config);
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) return WebpFailure(status, oStatus);
  return image.release();
}

bool WriteWebp(const PYXPixelImage& iImage, const std::string& iPath, const PYXImageWriteOptions& iOptions)
{
  // The holders live until the function ends because image may point at what they own.
  ImagePtr holder;
  const PYXPixelImage* image = ByteImage(iImage, holder);
  if (!image) return false;
  ImagePtr colour;
  if (image->GetFormat() == L || image->GetFormat() == LA) {
    colour.reset(image->Duplicate(image->GetFormat() == L ? RGB : RGBA));
    if (!colour) return false;
    image = colour.get();
  }
  int width = 0, height = 0;
  image->GetSize(width, height);
  const bool alpha = image->GetFormat() == RGBA;
  const int stride = width * (alpha ? 4 : 3);
  WebPConfig config;
  // Fills in the defaults, so it comes before the individual settings; WebPValidateConfig later
  // refuses a quality outside 0 to 100.
  if (!WebPConfigInit(&config)) return false;
  config.quality = static_cast<float>(iOptions.quality);
  config.lossless = iOptions.lossless ? 1 : 0;
  // Lossless means every sample, the colour under transparent pixels too,
  // which libwebp would otherwise be free to change.
  config.exact = iOptions.lossless ? 1 : 0;
  if (!WebPValidateConfig(&config)) return false;
  WebPPicture picture;
  if (!WebPPictureInit(&picture)) return false;
  // Set before the import, which reads it to choose between storing ARGB, as lossless coding
  // needs, and converting to YUV. The width and height must also be in place by then.
  picture.use_argb = config.lossless;
  picture.width = width;
  picture.height = height;
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  const bool imported = alpha ? WebPPictureImportRGBA(&picture, image->GetPixelsToRead(), stride) != 0
                              : WebPPictureImportRGB(&picture, image->GetPixelsToRead(), stride) != 0;
  const bool encoded = imported && WebPEncode(&config, &picture) != 0;
  WebPPictureFree(&picture);
  bool written = false;
  // The file is opened only after a successful encode, so a failed one leaves an existing file
  // untouched.
  if (encoded) {
    FILE* file = std::fopen(iPath.c_str(), "wb");
    if (file) {
      written = std::fwrite(writer.mem, 1, writer.size, file) == writer.size;
      // fclose stands first so that the file is closed even after a short write; its result counts
      // because buffered bytes may fail only when flushed.
      written = std::fclose(file) == 0 && written;
    }
  }
  // WebPPictureFree does not release the writer's buffer, so it is cleared here, whether or not
  // encoding succeeded.
  WebPMemoryWriterClear(&writer);
  return written;
}

}  // namespace pyx_codecs
