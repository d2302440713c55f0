// Group 4, PostScript, bitmap export and the print stream codecs; draw.
#include "Functions.h"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ArrayImage.h"
#include "BitmapFile.h"
#include "Commands.h"
#include "EpsWriter.h"
#include "Group4Data.h"
#include "ImageFiles.h"
#include "PYXMMediaRasterProcessor.h"
#include "SceneFile.h"
#include "Support.h"
#include "ostream_withassign.h"

namespace pyxraster {

namespace {

// Collects what the encoders write to their narrow stream.
class Text {
 public:
  // The stream writes straight into _buffer, so the address must stay valid: _buffer is declared
  // first, which means it is built before the stream and destroyed after it.
  Text() : _stream(&_buffer) {}
  ostream_withassign& Stream() { return _stream; }
  // Returns a copy and does not empty the buffer, so a second call would give the same text again.
  std::string Take() { return _buffer.str(); }

 private:
  std::stringbuf _buffer;
  ostream_withassign _stream;
};

// Runs one of the library's decoders over the data. The last argument selects the pass: 1 only
// asks for the output length, 0 hands over a buffer with the bytes. A failure in the first pass is
// not reported there; the second pass runs anyway and its result decides.
py::bytes Decoded(HRESULT (*iDecode)(const unsigned char*, unsigned int, unsigned char*&, unsigned int&, int),
                  const std::string& iData, const std::string& iWhat)
{
  // The decoders take the length as an unsigned int. Without this check, the cast below would turn
  // 2^32 + 5 bytes into 5 and decode only the start.
  if (iData.size() > 0xFFFFFFFFu) throw py::value_error(iWhat + ": the data is too long");
  std::string decoded = WithoutGil(Failure::Value, [&] {
    const auto* data = reinterpret_cast<const unsigned char*>(iData.data());
    const auto length = static_cast<unsigned int>(iData.size());
    unsigned char* out = nullptr;
    unsigned int outLength = 0;
    // An input that holds no bytes decodes to none (the library calls
    // that a failure: there is no buffer to hand over).
    if (SUCCEEDED(iDecode(data, length, out, outLength, 1)) && outLength == 0) return std::string();
    const HRESULT result = iDecode(data, length, out, outLength, 0);
    // Takes ownership before the result is checked, so the buffer is also freed when the next line
    // throws. It is released with operator delete, not delete[] or free.
    std::unique_ptr<unsigned char, void (*)(void*)> owned(out, [](void* p) { ::operator delete(p); });
    if (FAILED(result) || !out) throw ToolError(iWhat + " failed: the data cannot be decoded");
    // The length is passed because decoded data may contain zero bytes, which would otherwise end
    // the string early.
    return std::string(reinterpret_cast<const char*>(out), outLength);
  });
  // Creates a Python object, so it stays outside the WithoutGil call.
  return py::bytes(decoded);
}

}  // namespace

// The bindings share one pattern: turn the Python arguments into C++ values, do the work inside
// WithoutGil, then build the Python result after it returns. Code added to one of the WithoutGil
// lambdas must not touch Python objects.
void BindCodecFunctions(py::module_& m)
{
  m.def(
      "draw",
      [](const std::string& iScene, const std::string& iName) {
        PYXReference<PYXPixelImage> result = WithoutGil(Failure::Value, [&] { return RenderScene(iScene, iName); });
        // Copies the pixels, so the rendered image can be freed when result goes out of scope.
        return ArrayFromImage(*result);
      },
      py::arg("scene"), py::arg("name") = "scene",
      "draw(scene, name='scene') -> ndarray\n\n"
      "Renders scene text (the tool's scene file format, one command per line) into a new RGBA array.\n"
      "name names the scene in messages: 'NAME:LINE: what is wrong'.");
  m.def(
      "g4_encode",
      [](const py::handle& iImage) {
        // The constructor touches Python objects and so runs before WithoutGil, while Image() is
        // called inside it, where a bool array gets coded.
        ArrayImage image(iImage, "image");
        const std::string data = WithoutGil(Failure::Value, [&] { return EncodeGroup4(PackImage(image.Image())); });
        return py::bytes(data);
      },
      py::arg("image"),
      "g4_encode(image) -> bytes\n\nRaw CCITT Group 4 (T.6) data of an image taken as black and white (True, or a "
      "grey level\nbelow 128, is black), ending with the end-of-block code.");
  m.def(
      "g4_decode",
      [](const py::bytes& iData, const py::handle& iSize) {
        int width = 0, height = 0;
        // Raw Group 4 data does not carry its dimensions, so the caller has to supply them. They
        // are read from a Python object, hence before WithoutGil.
        SizeOf(iSize, width, height);
        // Copies the bytes into C++ memory, so the lambda does not need the Python object.
        const std::string data = iData;
        PYXReference<PYXPixelImage> image =
            WithoutGil(Failure::Value, [&] { return UnpackImage(DecodeGroup4(data, width, height, "data")); });
        return ArrayFromImage(*image);
      },
      py::arg("data"), py::arg("size"),
      "g4_decode(data, size) -> ndarray\n\nDecodes raw Group 4 data of a bitmap of size (width, height) or 'WxH' "
      "into bool (h, w).\nValueError when the data is damaged or does not fill the size.");
  m.def(
      "eps",
      [](const py::handle& iImage, bool iRle, bool iMask, double iDpi, const std::string& iTitle) {
        ArrayImage image(iImage, "image");
        EpsOptions options;
        options.runLength = iRle;
        options.mask = iMask;
        options.dpi = iDpi;
        options.title = iTitle;
        const std::string text = WithoutGil(Failure::Value, [&] { return MakeEps(image.Image(), options); });
        // Returned as bytes because a std::string result would be decoded as UTF-8 by pybind11,
        // which fails on other byte sequences.
        return py::bytes(text);
      },
      py::arg("image"), py::kw_only(), py::arg("rle") = false, py::arg("mask") = false, py::arg("dpi") = 72.0,
      py::arg("title") = "",
      "eps(image, *, rle=False, mask=False, dpi=72.0, title='') -> bytes\n\n"
      "Encapsulated PostScript showing the image (ASCII85 data, run-length coded with rle, pixels of alpha\n"
      "0 unpainted with mask), dpi pixels per inch, above 0.");
  m.def(
      "bmp",
      [](const py::handle& iImage) {
        ArrayImage image(iImage, "image");
        const std::string data = WithoutGil(Failure::Value, [&] { return ExportBmp(image.Image()); });
        return py::bytes(data);
      },
      py::arg("image"),
      "bmp(image) -> bytes\n\nA 24-bit .bmp file of the image, made through the library's bitmap handle export.");
  m.def(
      "ascii85_encode",
      [](const py::bytes& iData) {
        const std::string data = iData;
        const std::string text = WithoutGil(Failure::Value, [&] {
          // Made anew for each call, so no text carries over between calls.
          Text out;
          DumpASCII85(out.Stream(), reinterpret_cast<const unsigned char*>(data.data()), data.size());
          return out.Take();
        });
        return py::bytes(text);
      },
      py::arg("data"),
      "ascii85_encode(data) -> bytes\n\nASCII85 text of data as the print stream writer makes it (line breaks, no "
      "'~>' marker).");
  // pybind11 converts the bytes argument to a std::string here, with the GIL held, so Decoded
  // works on its own copy.
  m.def(
      "ascii85_decode", [](const py::bytes& iText) { return Decoded(ASCII85Decode, iText, "ascii85 decoding"); },
      py::arg("text"),
      "ascii85_decode(text) -> bytes\n\nThe bytes of ASCII85 text (blanks skipped, '~>' ends a group). ValueError "
      "for bad text.");
  m.def(
      "rle_encode",
      [](const py::handle& iImage) {
        ArrayImage image(iImage, "image");
        // RunLengthEncode reports success as 1, not as an HRESULT, so SUCCEEDED would be the wrong
        // test. On failure, whatever was already written is dropped along with out.
        const std::string text = WithoutGil(Failure::Value, [&] {
          Text out;
          // Alpha mode 0: every byte of the pixels, alpha included, top row first.
          if (RunLengthEncode(out.Stream(), 0, &image.Image(), 0, 0) != 1)
            throw ToolError("run-length coding failed: images of format " +
                            std::string(PYXFormatName(image.Format())) + " have no bytes to code");
          return out.Take();
        });
        return py::bytes(text);
      },
      py::arg("image"),
      "rle_encode(image) -> bytes\n\nThe pixel bytes of an L, LA, RGB or RGBA image, top row first, run-length "
      "coded with the end\nbyte 128 and then ASCII85 encoded, as the print stream writer makes them.");
  // In this coding a length byte n below 128 copies the next n + 1 bytes, and one above 128
  // repeats the next byte 257 - n times. So 2 65 66 67 254 88 128 gives ABCXXX. Data made up of
  // 128 alone holds no bytes, and the length pass in Decoded turns it into an empty result.
  m.def(
      "rle_decode", [](const py::bytes& iData) { return Decoded(RunLengthDecode, iData, "run-length decoding"); },
      py::arg("data"),
      "rle_decode(data) -> bytes\n\nThe bytes of run-length data (not ASCII85 text: decode that first); the end "
      "byte 128 or the\nend of the data ends it.");
}

}  // namespace pyxraster
