/*
 * Turns an image into PostScript text held in memory. MakeEps first brings the image to one of
 * four 8-bit formats and refuses what it cannot write, then streams the header, the optional mask,
 * the pixel data and the trailer through one print stream into a buffer. The encoders append to
 * the same stream, so the order of the writes is the order of the file, and the PostScript reads
 * its data from the file at just that point.
 */
#include "EpsWriter.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "Commands.h"
#include "PYXMMediaRasterProcessor.h"
#include "ToolError.h"

namespace {

// Six significant digits, without trailing zeros: 153.6 stays "153.6" and 24.0 becomes "24".
std::string Number(double iValue)
{
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", iValue);
  return text;
}

// A DSC comment value: printable ASCII only, on one line.
std::string Clean(const std::string& iText)
{
  // Read as unsigned so that bytes above 0x7F compare as large and not as negative. A line break
  // becomes "?", so a title cannot start a new line of the file.
  std::string out;
  for (unsigned char c : iText) out += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
  return out;
}

}  // namespace

std::string MakeEps(const PYXPixelImage& iImage, const EpsOptions& iOptions)
{
  // The negated comparison also refuses NaN, which compares false with everything; the second test
  // refuses infinity.
  if (!(iOptions.dpi > 0) || !std::isfinite(iOptions.dpi)) throw ToolError("bad dpi: it must be a number above 0");
  PYXReference<PYXPixelImage> converted;
  // Points at the caller's image or at the converted copy, which must live until the encoders
  // below are done.
  const PYXPixelImage* image = &iImage;
  const PYXPixelImageFormat format = iImage.GetFormat();
  if (format == Bilevel) converted.reset(iImage.Duplicate(L));
  if (format == RGBFloat) converted.reset(iImage.Duplicate(RGB));
  if (format == RGBAFloat) converted.reset(iImage.Duplicate(RGBA));
  if (converted) image = converted.get();
  // Also catches a failed conversion: without a copy the image still has its old format, which is
  // not one of these four.
  const PYXPixelImageFormat work = image->GetFormat();
  if ((work != L && work != LA && work != RGB && work != RGBA) || !image->GetPixelsToRead())
    throw ToolError("this image has no pixels to write");
  const bool hasAlpha = work == LA || work == RGBA;
  if (iOptions.mask && !hasAlpha) throw ToolError("--mask needs an image with alpha (LA or RGBA)");
  int width = 0, height = 0;
  image->GetSize(width, height);
  // One bit per pixel, rounded up to whole bytes: 10 pixels take 2 bytes. Each row is read into
  // one PostScript string, which holds at most 65535 bytes, hence 65535 * 8 = 524280 pixels.
  const int maskRowBytes = (width + 7) / 8;
  if (iOptions.mask && maskRowBytes > 65535) throw ToolError("image too wide for a mask (524280 pixels at most)");
  const bool grey = work == L || work == LA;
  // 320 pixels at 144 dpi are 160 points.
  const double pointsWide = width * 72.0 / iOptions.dpi;
  const double pointsHigh = height * 72.0 / iOptions.dpi;
  const std::string w = std::to_string(width), h = std::to_string(height);

  PYXPrintMemoryBuffer buffer;
  ostream_withassign out(&buffer);
  out << "%!PS-Adobe-3.0 EPSF-3.0\n"
      << "%%Creator: pyxraster\n"
      << "%%Title: " << Clean(iOptions.title) << "\n"
      << "%%BoundingBox: 0 0 " << static_cast<long long>(std::ceil(pointsWide)) << ' '
      << static_cast<long long>(std::ceil(pointsHigh)) << "\n"
      << "%%HiResBoundingBox: 0 0 " << Number(pointsWide) << ' ' << Number(pointsHigh) << "\n"
      << "%%LanguageLevel: " << (iOptions.mask ? 3 : 2) << "\n"
      << "%%DocumentData: Clean7Bit\n"
      << "%%Pages: 1\n"
      << "%%EndComments\n"
      << "%%Page: 1 1\n"
      << "save\n"
      << "10 dict begin\n"
      << Number(pointsWide) << ' ' << Number(pointsHigh) << " scale\n"
      << (grey ? "/DeviceGray" : "/DeviceRGB") << " setcolorspace\n";
  // Shared by both forms below and left without its closing ">>", which each of them adds. The
  // filters undo the coding in reverse: ASCII85 first, then run lengths.
  const std::string data = "/ImageType 1 /Width " + w + " /Height " + h + " /BitsPerComponent 8 /Decode " +
                           (grey ? "[0 1]" : "[0 1 0 1 0 1]") + " /ImageMatrix [" + w + " 0 0 " + h +
                           " 0 0]\n  /DataSource currentfile /ASCII85Decode filter" +
                           (iOptions.runLength ? " /RunLengthDecode filter" : "");
  if (iOptions.mask) {
    // The mask goes first, read into one string per row, so that the image
    // data can follow in the file as a single stream.
    // One procedure reads it all, so that the data can start right after
    // the word that runs it; the last read takes the end-of-data mark.
    out << "/pyxrows " << h << " array def\n"
        << "/pyxsource currentfile /ASCII85Decode filter def\n"
        << "{ 0 1 " << height - 1 << " { pyxrows exch pyxsource " << maskRowBytes
        << " string readstring pop put } for pyxsource read { pop } if } exec\n";
    CheckResult(DumpMask(out, image, 0), "the mask", work);
    out << "~>\n"
        << "/pyxrow 0 def\n"
        << "<< /ImageType 3 /InterleaveType 3\n"
        << " /MaskDict << /ImageType 1 /Width " << w << " /Height " << h
        << " /BitsPerComponent 1 /Decode [0 1] /ImageMatrix [" << w << " 0 0 " << h << " 0 0]\n"
        << "  /DataSource { pyxrow " << h << " lt { pyxrows pyxrow get /pyxrow pyxrow 1 add def } { () } ifelse } >>\n"
        << " /DataDict << " << data << " >>\n"
        << ">> image\n";
  } else {
    out << "<< " << data << " >> image\n";
  }
  if (iOptions.runLength) {
    // This encoder reports success as 1, unlike the calls whose result goes through CheckResult.
    if (RunLengthEncode(out, 1, image, 1, 0) != 1) throw ToolError("run-length coding failed");
  } else {
    CheckResult(DumpImage(out, image, 1), "the image data", work);
  }
  // Closes the ASCII85 data, then undoes the dictionary and the save of the header in reverse
  // order.
  out << "~>\n"
      << "end\n"
      << "restore\n"
      << "showpage\n"
      << "%%Trailer\n"
      << "%%EOF\n";
  out.flush();
  if (!out) throw ToolError("cannot make the PostScript text");
  return buffer.str();
}
