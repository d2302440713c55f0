// Interoperability with a real PostScript interpreter: Ghostscript reads the
// writers' data through its own /ASCII85Decode and /RunLengthDecode filters,
// and writes data with its /RunLengthEncode and /ASCII85Encode filters for
// the library's decoders to read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include <stdlib.h>
#include <unistd.h>

#include "PrintTestSupport.h"

namespace {

using namespace pyxprinttest;

bool GhostscriptPresent() { return std::system("gs --version >/dev/null 2>&1") == 0; }

void WriteFile(const std::string& iPath, const std::string& iText)
{
  std::ofstream(iPath, std::ios::binary) << iText;
}

std::string ReadFile(const std::string& iPath)
{
  std::ifstream in(iPath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Ghostscript : public testing::Test {
 protected:
  void SetUp() override
  {
    if (!GhostscriptPresent())
      GTEST_SKIP() << "Ghostscript (gs) is not installed: the interoperability tests are skipped "
                      "(Debian package: ghostscript)";
    std::string pattern = testing::TempDir() + "pyx_print_gs_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern.data()));
    _dir = pattern + "/";
  }

  void TearDown() override
  {
    if (_dir.empty()) return;
    for (const char* name : {"in", "out", "program.ps", "log"}) unlink((_dir + name).c_str());
    rmdir(_dir.c_str());
  }

  // Copies the file "in" through iSource (a PostScript procedure body that
  // turns the file object on the stack into the stream to read) into iSink
  // (one that turns the output file into the stream to write), closing the
  // filters and the file in the order given by iClose. Returns the bytes of
  // "out", or fails the test with Ghostscript's messages.
  std::string Filter(const std::string& iInput, const std::string& iSource, const std::string& iSink,
                     const std::string& iClose)
  {
    WriteFile(_dir + "in", iInput);
    WriteFile(_dir + "program.ps",
              "/f PyxOut (w) file def\n"
              "/dst f " + iSink + " def\n"
              "/src PyxIn (r) file " + iSource + " def\n"
              "/buf 65536 string def\n"
              "{ src buf readstring exch dst exch writestring not { exit } if } loop\n" +
                  iClose + "\n");
    const std::string command = "gs -q -dNODISPLAY -dBATCH -dNOPAUSE -dSAFER --permit-file-read=" + _dir +
                                " --permit-file-write=" + _dir + " -sPyxIn=" + _dir + "in -sPyxOut=" + _dir +
                                "out " + _dir + "program.ps >" + _dir + "log 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_EQ(0, status) << "gs failed:\n" << ReadFile(_dir + "log");
    return ReadFile(_dir + "out");
  }

  // Ghostscript's decoding of the writers' text.
  Bytes Decode(const std::string& iText, bool iRunLength)
  {
    const std::string source = iRunLength ? "/ASCII85Decode filter /RunLengthDecode filter" : "/ASCII85Decode filter";
    return ToBytes(Filter(iText, source, "", "f closefile"));
  }

  // Ghostscript's run-length coding of iBytes, ASCII85 encoded.
  std::string Encode(const Bytes& iBytes)
  {
    return Filter(std::string(iBytes.begin(), iBytes.end()), "",
                  "/ASCII85Encode filter dup /a85 exch def 0 /RunLengthEncode filter",
                  "dst closefile a85 closefile f closefile");
  }

 private:
  std::string _dir;
};

TEST_F(Ghostscript, ReadsRunLengthData)
{
  struct Case {
    int width, height;
    PYXPixelImageFormat format;
    bool repetitive;
    int bottomUp, alphaMode;
  } cases[] = {
      {0, 0, L, false, 0, 1},         // the end byte alone
      {300, 1, L, true, 0, 0},        // one line of long runs
      {300, 200, L, true, 1, 0},      // many flushes
      {101, 37, RGB, false, 0, 0},    // noise: literals only
      {77, 53, RGBA, true, 1, 1},     // flattened
      {77, 53, RGBA, false, 0, 0},    // alpha coded too
      {45, 61, LA, true, 0, 1},
      {257, 129, RGB, true, 1, 1},
  };
  uint32_t seed = 300;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " " << c.width << "x" << c.height
                                    << (c.repetitive ? " repetitive" : " random") << " bottomUp " << c.bottomUp
                                    << " alphaMode " << c.alphaMode);
    const size_t size = size_t(c.width) * c.height * PYXBytesPerPixel(c.format);
    const Bytes pixels = c.repetitive ? RepetitiveBytes(size, seed++) : RandomBytes(size, seed++);
    ImagePtr image = MakeImage(c.width, c.height, c.format, pixels);
    CapturedStream out;
    ASSERT_EQ(1, RunLengthEncode(out.Stream(), c.alphaMode, image.get(), c.bottomUp, 0));
    // The data as written, without an end-of-data marker: the run-length
    // end byte stops the reader.
    EXPECT_EQ(ReferenceWalk(c.width, c.height, c.format, pixels, c.bottomUp, c.alphaMode),
              Decode(out.Text(), true));
  }
}

TEST_F(Ghostscript, ReadsASCII85Data)
{
  uint32_t seed = 400;
  // Raw groups: partial groups of every size, zero groups, long lines.
  for (const Bytes& bytes : {Bytes{0}, Bytes{0, 0, 0}, Bytes(5, 0), Bytes{255}, Bytes{1, 2}, RandomBytes(4099, 1),
                             Bytes(400, 0)}) {
    SCOPED_TRACE(testing::Message() << bytes.size() << " raw bytes");
    CapturedStream out;
    DumpASCII85(out.Stream(), bytes.data(), bytes.size());
    EXPECT_EQ(bytes, Decode(out.Text() + "~>", false));
  }
  // Image bytes, flattened, in 1024-byte blocks.
  for (const auto format : {L, RGB, RGBA, LA}) {
    SCOPED_TRACE(testing::Message() << "DumpImage format " << format);
    const int width = 33, height = 17;
    const Bytes pixels = RandomBytes(size_t(width) * height * PYXBytesPerPixel(format), seed++);
    ImagePtr image = MakeImage(width, height, format, pixels);
    CapturedStream out;
    ASSERT_EQ(S_OK, DumpImage(out.Stream(), image.get(), 1));
    EXPECT_EQ(ReferenceWalk(width, height, format, pixels, true, 1), Decode(out.Text() + "~>", false));
  }
  // A mask of more than one block.
  {
    SCOPED_TRACE("DumpMask");
    Bytes pixels = RandomBytes(100 * 100 * 2, seed++);
    for (size_t i = 1; i < pixels.size(); i += 2) pixels[i] &= 1;
    ImagePtr image = MakeImage(100, 100, LA, pixels);
    CapturedStream out;
    ASSERT_EQ(S_OK, DumpMask(out.Stream(), image.get(), 0));
    const Bytes decoded = Decode(out.Text() + "~>", false);
    ASSERT_EQ(size_t(13 * 100), decoded.size());
    // Row 99 of the image comes first; its first pixel is the top bit.
    EXPECT_EQ(pixels[(99 * 100) * 2 + 1] == 0, (decoded[0] & 0x80) != 0);
    EXPECT_EQ(0, decoded[12] & 0x0F) << "padding bits";
  }
}

TEST_F(Ghostscript, WritesDataTheDecodersRead)
{
  uint32_t seed = 500;
  for (const Bytes& bytes : {Bytes{7}, Bytes{7, 7}, RandomBytes(3000, seed++), RepetitiveBytes(20000, seed++),
                             Bytes(1000, 0)}) {
    SCOPED_TRACE(testing::Message() << bytes.size() << " bytes");
    const std::string text = Encode(bytes);
    unsigned char* coded = nullptr;
    unsigned int codedLength = 0;
    ASSERT_EQ(S_OK, ASCII85Decode(reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<unsigned int>(text.size()), coded, codedLength, 0));
    unsigned char* decoded = nullptr;
    unsigned int decodedLength = 0;
    EXPECT_EQ(S_OK, RunLengthDecode(coded, codedLength, decoded, decodedLength, 0));
    EXPECT_EQ(bytes, Bytes(decoded, decoded + decodedLength));
    ::operator delete(decoded);
    ::operator delete(coded);
  }
}

}  // namespace
