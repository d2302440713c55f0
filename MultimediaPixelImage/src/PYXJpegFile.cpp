// JPEG on libjpeg-turbo.
//
// Reading: pixels through the TurboJPEG API (grey to L, colour to RGB, with
// libjpeg's default accurate DCT and smooth upsampling, so the result is the
// one djpeg gives). libjpeg reports a cut file as a warning ("Premature end
// of JPEG file") and fills the rest with grey: that warning is an error
// here, so a cut file is never passed off as whole; other warnings (stray
// bytes before a marker, say) are read past, as djpeg does. CMYK files are
// refused.
// The markers (JFIF density, ICC profile, EXIF orientation) come from a
// header pass of libjpeg's own API, as TurboJPEG 2 does not hand them out.
//
// Writing: through libjpeg's API, which can store the density and the ICC
// profile: L as grey, RGB as YCbCr with 2x2 chroma subsampling at the
// quality asked for; alpha is dropped, floats are rounded to bytes and
// Bilevel becomes grey.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <turbojpeg.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "PYXImageCodecs.h"

namespace pyx_codecs {
namespace {

struct QuietJpegErrors {
  jpeg_error_mgr manager;
  jmp_buf jump;
};

[[noreturn]] void JumpOnJpegError(j_common_ptr iInfo)
{
  longjmp(reinterpret_cast<QuietJpegErrors*>(iInfo->err)->jump, 1);
}

void DropJpegMessage(j_common_ptr) {}

void UseQuietErrors(QuietJpegErrors& ioErrors)
{
  jpeg_std_error(&ioErrors.manager);
  ioErrors.manager.error_exit = JumpOnJpegError;
  ioErrors.manager.output_message = DropJpegMessage;
}

/// Density, ICC profile and EXIF orientation; what cannot be read is left
/// out (the pixel pass reports a broken file).
void ReadJpegMarkers(const std::vector<unsigned char>& iBytes, PYXImageFileInfo& oInfo)
{
  jpeg_decompress_struct info {};
  QuietJpegErrors errors;
  UseQuietErrors(errors);
  info.err = &errors.manager;
  // Nothing below setjmp changes a local that is read after a jump.
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    return;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, iBytes.data(), static_cast<unsigned long>(iBytes.size()));
  jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&info, TRUE);
  if (info.saw_JFIF_marker && info.X_density > 0 && info.Y_density > 0 &&
      (info.density_unit == 1 || info.density_unit == 2)) {
    const double scale = info.density_unit == 2 ? 2.54 : 1.0;  // 2: dots per centimetre
    oInfo.xResolution = info.X_density * scale;
    oInfo.yResolution = info.Y_density * scale;
  }
  JOCTET* profile = nullptr;
  unsigned int profileBytes = 0;
  if (jpeg_read_icc_profile(&info, &profile, &profileBytes) && profile) {
    oInfo.iccProfile.assign(profile, profile + profileBytes);
    std::free(profile);
  }
  for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next)
    if (marker->marker == JPEG_APP0 + 1 && marker->data_length > 6 && std::memcmp(marker->data, "Exif\0\0", 6) == 0) {
      oInfo.orientation = ExifOrientation(marker->data, marker->data_length);
      break;
    }
  jpeg_destroy_decompress(&info);
}

struct TjCloser {
  void operator()(void* iHandle) const { tjDestroy(iHandle); }
};
using TjPtr = std::unique_ptr<void, TjCloser>;

/// Whether a failed TurboJPEG call may be read past: a warning that is not
/// about the data ending early.
bool IsHarmlessWarning(tjhandle iHandle)
{
  const std::string message = tjGetErrorStr2(iHandle);
  return tjGetErrorCode(iHandle) == TJERR_WARNING && message.find("Premature end") == std::string::npos;
}

PYXPixelImage* JpegFailure(tjhandle iHandle, PYXImageFileStatus& oStatus)
{
  const std::string message = tjGetErrorStr2(iHandle);
  // libjpeg reports a cut file as a warning ("Premature end of JPEG file")
  // or, in the header, as "Bogus marker length" or a missing SOI/SOS.
  if (message.find("Premature end") != std::string::npos || message.find("Empty input") != std::string::npos ||
      message.find("insufficient") != std::string::npos)
    return Fail(oStatus, PYXImageFileError::Truncated, "truncated JPEG data: " + message);
  return Fail(oStatus, PYXImageFileError::Corrupt, "corrupt JPEG data: " + message);
}

// The write counterpart of the quiet header pass: every local that is read
// after a jump is set before setjmp.
bool EncodeJpeg(jpeg_compress_struct& ioInfo, QuietJpegErrors& ioErrors, FILE* iFile, const PYXPixelImage& iImage,
                const PYXImageWriteOptions& iOptions)
{
  if (setjmp(ioErrors.jump)) return false;
  int width = 0, height = 0;
  iImage.GetSize(width, height);
  jpeg_stdio_dest(&ioInfo, iFile);
  ioInfo.image_width = static_cast<JDIMENSION>(width);
  ioInfo.image_height = static_cast<JDIMENSION>(height);
  ioInfo.input_components = iImage.GetFormat() == L ? 1 : 3;
  ioInfo.in_color_space = iImage.GetFormat() == L ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&ioInfo);
  jpeg_set_quality(&ioInfo, iOptions.quality, TRUE);
  if (iOptions.xResolution > 0 && iOptions.yResolution > 0 && iOptions.xResolution < 65535.5 &&
      iOptions.yResolution < 65535.5) {
    ioInfo.write_JFIF_header = TRUE;
    ioInfo.density_unit = 1;  // dots per inch
    ioInfo.X_density = static_cast<UINT16>(std::max(1L, std::lround(iOptions.xResolution)));
    ioInfo.Y_density = static_cast<UINT16>(std::max(1L, std::lround(iOptions.yResolution)));
  }
  jpeg_start_compress(&ioInfo, TRUE);
  if (!iOptions.iccProfile.empty() && iOptions.iccProfile.size() <= UINT_MAX)
    jpeg_write_icc_profile(&ioInfo, iOptions.iccProfile.data(), static_cast<unsigned int>(iOptions.iccProfile.size()));
  const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(ioInfo.input_components);
  const unsigned char* pixels = iImage.GetPixelsToRead();
  while (ioInfo.next_scanline < ioInfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels + ioInfo.next_scanline * rowBytes);
    jpeg_write_scanlines(&ioInfo, &row, 1);
  }
  jpeg_finish_compress(&ioInfo);
  return true;
}

}  // namespace

PYXPixelImage* ReadJpeg(Source& ioSource, PYXImageFileInfo& oInfo, PYXImageFileStatus& oStatus)
{
  std::vector<unsigned char> bytes;
  if (!ReadWholeSource(ioSource, "JPEG", bytes, oStatus)) return nullptr;
  ReadJpegMarkers(bytes, oInfo);
  TjPtr handle(tjInitDecompress());
  if (!handle) return Fail(oStatus, PYXImageFileError::TooLarge, "out of memory for a JPEG reader");
  int width = 0, height = 0, subsampling = 0, colourSpace = 0;
  if (tjDecompressHeader3(handle.get(), bytes.data(), static_cast<unsigned long>(bytes.size()), &width, &height,
                          &subsampling, &colourSpace) != 0 &&
      !IsHarmlessWarning(handle.get()))
    return JpegFailure(handle.get(), oStatus);
  if (colourSpace == TJCS_CMYK || colourSpace == TJCS_YCCK)
    return Fail(oStatus, PYXImageFileError::Unsupported, "unsupported JPEG image: CMYK");
  const bool grey = colourSpace == TJCS_GRAY;
  if (!CheckDeclaredSize(static_cast<uint64_t>(width), static_cast<uint64_t>(height), grey ? 1 : 3, "JPEG", oStatus))
    return nullptr;
  ImagePtr image(new PYXPixelImage(width, height, grey ? L : RGB));
  unsigned char* pixels = image->GetPixelsToModify();
  if (!pixels) return Fail(oStatus, PYXImageFileError::TooLarge, "out of memory");
  // LIMITSCANS refuses progressive files of absurdly many scans, whose
  // decoding time has no bound otherwise.
  if (tjDecompress2(handle.get(), bytes.data(), static_cast<unsigned long>(bytes.size()), pixels, width, 0, height,
                    grey ? TJPF_GRAY : TJPF_RGB, TJFLAG_LIMITSCANS) != 0 &&
      !IsHarmlessWarning(handle.get()))
    return JpegFailure(handle.get(), oStatus);
  oInfo.bitsPerSample = 8;
  return image.release();
}

bool WriteJpeg(const PYXPixelImage& iImage, const std::string& iPath, const PYXImageWriteOptions& iOptions)
{
  ImagePtr holder;
  const PYXPixelImage* image = ByteImage(iImage, holder);
  if (!image) return false;
  ImagePtr opaque;
  if (image->GetFormat() == LA || image->GetFormat() == RGBA) {
    opaque.reset(image->Duplicate(image->GetFormat() == LA ? L : RGB));
    if (!opaque) return false;
    image = opaque.get();
  }
  FILE* file = std::fopen(iPath.c_str(), "wb");
  if (!file) return false;
  jpeg_compress_struct info {};
  QuietJpegErrors errors;
  UseQuietErrors(errors);
  info.err = &errors.manager;
  jpeg_create_compress(&info);
  const bool written = EncodeJpeg(info, errors, file, *image, iOptions);
  jpeg_destroy_compress(&info);
  return std::fclose(file) == 0 && written;
}

}  // namespace pyx_codecs
