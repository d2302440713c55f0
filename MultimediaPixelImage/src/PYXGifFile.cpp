// GIF on giflib: the first frame, on the logical screen.
//
// The frame's colours come from its own colour table, else the global one;
// an index past the table's end is black. The transparent index of the
// frame's graphic control block becomes alpha 0. The image is RGBA when the
// frame has a transparent index or does not cover the whole screen (the
// rest is transparent), RGB otherwise. Interlaced frames are put back in
// row order. Records after the first frame are not read, so a long
// animation costs no more than its first frame.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "PYXImageCodecs.h"

namespace pyx_codecs {
namespace {

struct MemoryInput {
  const std::vector<unsigned char>* bytes;
  size_t offset = 0;
  bool starved = false;  // giflib asked for more than the file holds
};

int ReadFromMemory(GifFileType* iGif, GifByteType* oBuffer, int iCount)
{
  auto* input = static_cast<MemoryInput*>(iGif->UserData);
  const size_t left = input->bytes->size() - input->offset;
  const size_t count = std::min(left, static_cast<size_t>(std::max(iCount, 0)));
  if (count < static_cast<size_t>(std::max(iCount, 0))) input->starved = true;
  std::memcpy(oBuffer, input->bytes->data() + input->offset, count);
  input->offset += count;
  return static_cast<int>(count);
}

struct GifCloser {
  void operator()(GifFileType* iGif) const
  {
    int error = 0;
    DGifCloseFile(iGif, &error);
  }
};

PYXPixelImage* GifFailure(int iError, const MemoryInput& iInput, PYXImageFileStatus& oStatus)
{
  const char* message = GifErrorString(iError);
  const std::string reason = message ? message : "unknown error";
  // giflib names the part it could not read ("No screen descriptor
  // detected") where the file simply ended.
  if (iInput.starved || iError == D_GIF_ERR_READ_FAILED || iError == D_GIF_ERR_EOF_TOO_SOON)
    return Fail(oStatus, PYXImageFileError::Truncated, "truncated GIF data: " + reason);
  return Fail(oStatus, PYXImageFileError::Corrupt, "corrupt GIF data: " + reason);
}

}  // namespace

PYXPixelImage* ReadGif(Source& ioSource, PYXImageFileInfo& oInfo, PYXImageFileStatus& oStatus)
{
  std::vector<unsigned char> bytes;
  if (!ReadWholeSource(ioSource, "GIF", bytes, oStatus)) return nullptr;
  MemoryInput input{&bytes};
  int error = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&input, ReadFromMemory, &error));
  if (!gif) return GifFailure(error, input, oStatus);
  const int screenWidth = gif->SWidth, screenHeight = gif->SHeight;
  if (!CheckDeclaredSize(static_cast<uint64_t>(std::max(screenWidth, 0)), static_cast<uint64_t>(std::max(screenHeight, 0)),
                         4, "GIF", oStatus))
    return nullptr;
  int transparent = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &record) != GIF_OK) return GifFailure(gif->Error, input, oStatus);
    if (record == TERMINATE_RECORD_TYPE) return Fail(oStatus, PYXImageFileError::Corrupt, "corrupt GIF data: no frame");
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif.get(), &code, &block) != GIF_OK) return GifFailure(gif->Error, input, oStatus);
      if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
        GraphicsControlBlock control;
        if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) transparent = control.TransparentColor;
      }
      while (block) {
        if (DGifGetExtensionNext(gif.get(), &block) != GIF_OK) return GifFailure(gif->Error, input, oStatus);
      }
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif.get()) != GIF_OK) return GifFailure(gif->Error, input, oStatus);
    break;
  }

  const GifImageDesc& frame = gif->Image;
  if (frame.Width <= 0 || frame.Height <= 0 || frame.Left < 0 || frame.Top < 0)
    return Fail(oStatus, PYXImageFileError::Corrupt, "corrupt GIF data: empty frame");
  if (!CheckDeclaredSize(static_cast<uint64_t>(frame.Width), static_cast<uint64_t>(frame.Height), 4, "GIF", oStatus))
    return nullptr;
  // An LZW code of at most 12 bits stands for at most 4096 pixels, so the
  // file must hold 3 bytes for every 8192 pixels of the frame; a tiny file
  // declaring a large frame is refused before the picture is allocated.
  const uint64_t framePixels = static_cast<uint64_t>(frame.Width) * static_cast<uint64_t>(frame.Height);
  if (framePixels / 8192 * 3 > bytes.size())
    return Fail(oStatus, PYXImageFileError::Truncated,
                "truncated GIF data: a frame of " + std::to_string(frame.Width) + " x " + std::to_string(frame.Height) +
                    " pixels cannot fit in a file of " + std::to_string(bytes.size()) + " bytes");
  const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
  const bool covers = frame.Left == 0 && frame.Top == 0 && frame.Width >= screenWidth && frame.Height >= screenHeight;
  const bool alpha = transparent != NO_TRANSPARENT_COLOR || !covers;
  const int channels = alpha ? 4 : 3;
  ImagePtr image(new PYXPixelImage(screenWidth, screenHeight, alpha ? RGBA : RGB));
  unsigned char* pixels = image->GetPixelsToModify();
  if (!pixels) return Fail(oStatus, PYXImageFileError::TooLarge, "out of memory");

  // Rows come in the order of the four interlace passes, or top to bottom.
  std::vector<int> order;
  order.reserve(static_cast<size_t>(frame.Height));
  if (frame.Interlace) {
    static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int y = kStart[pass]; y < frame.Height; y += kStep[pass]) order.push_back(y);
  } else {
    for (int y = 0; y < frame.Height; ++y) order.push_back(y);
  }
  std::vector<GifPixelType> line(static_cast<size_t>(frame.Width));
  for (const int y : order) {
    if (DGifGetLine(gif.get(), line.data(), frame.Width) != GIF_OK) return GifFailure(gif->Error, input, oStatus);
    const int row = frame.Top + y;
    if (row >= screenHeight) continue;
    unsigned char* out = pixels + (static_cast<size_t>(row) * screenWidth + frame.Left) * channels;
    const int visible = std::min(frame.Width, screenWidth - std::min(frame.Left, screenWidth));
    for (int x = 0; x < visible; ++x, out += channels) {
      const int index = line[static_cast<size_t>(x)];
      if (map && index < map->ColorCount) {
        out[0] = map->Colors[index].Red;
        out[1] = map->Colors[index].Green;
        out[2] = map->Colors[index].Blue;
      }
      if (alpha) out[3] = index == transparent ? 0 : 255;
    }
  }
  oInfo.bitsPerSample = 8;
  return image.release();
}

}  // namespace pyx_codecs
