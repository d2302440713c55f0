// The pixel limit in the tool: files whose headers ask for far more memory
// than their bytes justify are refused at once, naming the size and the
// limit; --max-pixels and PYX_MAX_PIXELS change the limit. The memory each
// run takes is measured from the process (its peak resident size, from
// wait4), never from the time it takes.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ToolRunner.h"

extern char** environ;

namespace tooltest {
namespace {

class MemoryLimit : public ToolTest {
 protected:
  struct Measured {
    int status = -1;
    std::string err;
    long peakKilobytes = -1;
  };

  // Runs pyxraster in the test folder with iEnvironment added, and measures
  // its peak resident size.
  Measured RunMeasured(const std::vector<std::string>& iArguments,
                       const std::vector<std::string>& iEnvironment = {}) const
  {
    Measured measured;
#ifdef PYXRASTER_PATH
    std::vector<std::string> arguments = {PYXRASTER_PATH};
    arguments.insert(arguments.end(), iArguments.begin(), iArguments.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = iEnvironment;
    for (char** variable = environ; *variable; ++variable) environment.push_back(*variable);
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    const std::string errPath = At(".stderr");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return measured;
    int raw = 0;
    rusage usage{};
    if (wait4(pid, &raw, 0, &usage) != pid) return measured;
    measured.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    measured.peakKilobytes = usage.ru_maxrss;
    measured.err = ReadText(errPath);
#endif
    return measured;
  }
};

std::string Big(uint32_t iValue, int iBytes)
{
  std::string bytes;
  for (int i = iBytes - 1; i >= 0; --i) bytes += static_cast<char>((iValue >> (8 * i)) & 0xFF);
  return bytes;
}

// The 12 bytes of an SGI header: magic, uncompressed, 1 byte per channel,
// dimension 3, then xsize, ysize, zsize.
std::string SgiHeader(unsigned iWidth, unsigned iHeight, unsigned iChannels)
{
  return Big(474, 2) + '\0' + '\1' + Big(3, 2) + Big(iWidth, 2) + Big(iHeight, 2) + Big(iChannels, 2);
}

// An ICR record: a block with the body's length, then the body in blocks.
void Record(std::string& ioFile, const std::string& iBody)
{
  std::string block = Big(static_cast<uint32_t>(iBody.size()), 4);
  block.resize(80, '\0');
  std::string body = iBody;
  body.resize((iBody.size() + 79) / 80 * 80, '\0');
  ioFile += block + body;
}

// An ICR file whose raster entry declares iWidth x iHeight pixels of three
// 8-bit planes and holds no band: 1,360 bytes.
std::string IcrHeaderOnly(uint32_t iWidth, uint32_t iHeight)
{
  std::string file(240, '\0');
  Record(file, std::string(5, 1));
  Record(file, std::string(10, 2));
  Record(file, Big(1, 4));
  Record(file, std::string(30, 3));
  Record(file, Big(0, 2) + Big(1, 2) + Big(99, 4) + Big(0, 4));
  std::string header;
  for (uint32_t value : {iWidth, iHeight, 0u, 10400u, 1u, 262144u, 0u, 0u, 0u}) header += Big(value, 4);
  Record(file, header);
  return file;
}

// A Group 4 TIFF of iWidth x iHeight white pixels: one V0 code a row.
void WriteWhiteGroup4Tiff(const std::string& iPath, uint32_t iWidth, uint32_t iHeight)
{
  std::vector<unsigned char> data(iHeight / 8, 0xFF);
  if (iHeight % 8) data.push_back(static_cast<unsigned char>(0xFF00u >> (iHeight % 8)));
  // The end-of-facsimile-block code, byte-aligned after the rows.
  for (unsigned char b : {0x00, 0x10, 0x01}) data.push_back(b);
  TIFF* tiff = TIFFOpen(iPath.c_str(), "w");
  ASSERT_NE(tiff, nullptr);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, iWidth);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, iHeight);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_CCITTFAX4));
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_MINISWHITE));
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, iHeight);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
  TIFFWriteRawStrip(tiff, 0, data.data(), tmsize_t(data.size()));
  TIFFClose(tiff);
}

// Far below what the refused files used to take (gigabytes), far above what
// a sanitizer build needs to start.
constexpr long kFewMegabytes = 150 * 1024;

TEST_F(MemoryLimit, CraftedHeadersAreRefusedWithinTheLimit)
{
  WriteText(dir / "square.rgb", SgiHeader(46340, 46340, 4));
  WriteText(dir / "square.icr", IcrHeaderOnly(46000, 46000));
  WriteText(dir / "huge.icr", IcrHeaderOnly(0x7FFFFFFF, 0x7FFFFFFF));
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      // 12 bytes that used to take 8.4 GB for a minute.
      {"SGI header of 46340 x 46340 x 4", {"info", "square.rgb"},
       "cannot read 'square.rgb': 46340 x 46340 pixels is more than the limit of 268435456 pixels"},
      // 1,360 bytes that used to clear 6.2 GB of planes.
      {"ICR header of 46000 x 46000", {"info", "square.icr"},
       "cannot read 'square.icr': 46000 x 46000 pixels is more than the limit of 268435456 pixels"},
      // Used to end the tool with an uncaught std::length_error.
      {"ICR header of (2^31 - 1) squared", {"grey", "huge.icr", "o.tif"},
       "2147483647 x 2147483647 pixels is more than the limit"},
      {"a size on the command line", {"g4", "decode", "square.rgb", "o.tif", "--size", "20000x20000"},
       "bad size '20000x20000': 20000 x 20000 pixels is more than the limit of 268435456 pixels"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Measured run = RunMeasured(c.arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_LT(run.peakKilobytes, kFewMegabytes);
  }
  EXPECT_FALSE(fs::exists(dir / "o.tif"));
}

// 638 bytes of Group 4 TIFF that read as a compressed Bilevel image of
// 500000 x 4000 pixels; resize and ps used to turn it into 2 GB of bytes.
TEST_F(MemoryLimit, Group4BombIsRefusedBeforeAnyConversion)
{
  WriteWhiteGroup4Tiff(At("bomb.tif"), 500000, 4000);
  ASSERT_LT(fs::file_size(dir / "bomb.tif"), 2000u);
  const std::vector<std::vector<std::string>> commands = {
      {"resize", "bomb.tif", "o.tif", "10x10"}, {"ps", "bomb.tif", "o.ps"}, {"info", "bomb.tif"}};
  for (const auto& arguments : commands) {
    SCOPED_TRACE(arguments[0]);
    const Measured run = RunMeasured(arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("cannot read 'bomb.tif'"), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_LT(run.peakKilobytes, kFewMegabytes);
  }
  EXPECT_EQ(Files(), (std::vector<std::string>{"bomb.tif"}));
}

TEST_F(MemoryLimit, OptionAndEnvironmentSetTheLimit)
{
  // 1000 x 1000 pixels in 12 bytes: an uncompressed SGI file cut short
  // reads as 0 where it holds nothing.
  WriteText(dir / "million.rgb", SgiHeader(1000, 1000, 3));
  const std::string refused = "1000 x 1000 pixels is more than the limit of 999999 pixels";
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    int status;
    std::string message;
  } cases[] = {
      {"default", {"info", "million.rgb"}, {}, 0, ""},
      {"option below", {"--max-pixels", "999999", "info", "million.rgb"}, {}, 2, refused},
      {"option at the size", {"--max-pixels", "1000000", "info", "million.rgb"}, {}, 0, ""},
      {"variable below", {"info", "million.rgb"}, {"PYX_MAX_PIXELS=999999"}, 2, refused},
      {"option over variable", {"--max-pixels", "1000000", "info", "million.rgb"}, {"PYX_MAX_PIXELS=10"}, 0, ""},
      {"variable not a number", {"info", "million.rgb"}, {"PYX_MAX_PIXELS=lots"}, 2, "bad PYX_MAX_PIXELS 'lots'"},
      {"variable zero", {"info", "million.rgb"}, {"PYX_MAX_PIXELS=0"}, 2, "bad PYX_MAX_PIXELS '0'"},
      {"option zero", {"--max-pixels", "0", "info", "million.rgb"}, {}, 2, "--max-pixels"},
#ifndef __SANITIZE_ADDRESS__
      // Raised beyond what memory holds: the allocation fails, and the tool
      // ends with its one line and status 2, as for every exception. (Under
      // AddressSanitizer an allocation that large ends the process instead.)
      {"limit raised beyond memory",
       {"--max-pixels", "4611686018427387904", "info", "huge.icr"}, {}, 2, "pyxraster: info: out of memory"},
#endif
  };
  WriteText(dir / "huge.icr", IcrHeaderOnly(0x7FFFFFFF, 0x7FFFFFFF));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Measured run = RunMeasured(c.arguments, c.environment);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.status != 0) {
      EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
  }
}

}  // namespace
}  // namespace tooltest
