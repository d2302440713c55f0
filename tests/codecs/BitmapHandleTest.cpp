// Bitmap handle export, read back through the GDI stand-in's GetDIBits; and
// the stand-in itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "PYXBitmapHandle.h"
#include "PYXWindowsGDI.h"

namespace {

// Value initialisation zeroes the remaining fields, including biSizeImage, which may be 0 for
// BI_RGB. A positive height means rows stored bottom-up, a negative one top-down.
BITMAPINFO Info(int iWidth, int iHeight, int iBitCount)
{
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = iWidth;
  info.bmiHeader.biHeight = iHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = WORD(iBitCount);
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

// DIB rows are padded to a multiple of four bytes. Five pixels of 24 bits are 120 bits; (120 + 31)
// / 32 is 4 whole words, so 16 bytes.
size_t Stride(int iWidth, int iBitCount) { return size_t((iWidth * iBitCount + 31) / 32 * 4); }

// All rows of a bitmap as a DIB of the given height sign and bit count.
std::vector<unsigned char> ReadBack(HBITMAP iBitmap, int iWidth, int iHeight, int iBitCount, int& oRows)
{
  BITMAPINFO info = Info(iWidth, iHeight, iBitCount);
  const int rows = iHeight < 0 ? -iHeight : iHeight;
  // The filler 0xEE makes bytes that were never written stand out, also in the row padding, which
  // the tests expect to be 0.
  std::vector<unsigned char> bits(Stride(iWidth, iBitCount) * size_t(rows), 0xEE);
  HDC screen = GetDC(nullptr);
  oRows = GetDIBits(screen, iBitmap, 0, UINT(rows), bits.data(), &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  return bits;
}

// Uses EXPECT because GoogleTest's ASSERT macros cannot be used in a function that returns a
// value. The caller must release the bitmap with DeleteObject.
HBITMAP Export(const std::vector<unsigned char>& iPixels, int iWidth, int iHeight)
{
  HBITMAP bitmap = nullptr;
  EXPECT_EQ(WritePixels2HBITMAP(iPixels.data(), iWidth, iHeight, &bitmap), 0);
  EXPECT_NE(bitmap, nullptr);
  return bitmap;
}

// RGB 10, 20, 30 comes back as 30, 20, 10, and one zero byte fills the row up to four.
TEST(BitmapHandle, OnePixelIsStoredBlueGreenRedWithPadding)
{
  HBITMAP bitmap = Export({10, 20, 30}, 1, 1);
  int rows = 0;
  EXPECT_EQ(ReadBack(bitmap, 1, 1, 24, rows), (std::vector<unsigned char>{30, 20, 10, 0}));
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(DeleteObject(bitmap), 1);
}

// Two pixels take 6 bytes, so each 8-byte row ends in two zeros. Reading with both height signs
// shows the row order independently of the layout asked for.
TEST(BitmapHandle, FirstInputRowIsTheBottomRow)
{
  // Row 0: red, green; row 1: blue, white.
  HBITMAP bitmap = Export({255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}, 2, 2);
  int rows = 0;
  // Bottom-up: the first stored row is the bottom one, input row 0.
  EXPECT_EQ(ReadBack(bitmap, 2, 2, 24, rows),
            (std::vector<unsigned char>{0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0}));
  EXPECT_EQ(rows, 2);
  // Top-down the picture's top row, input row 1, comes first.
  EXPECT_EQ(ReadBack(bitmap, 2, -2, 24, rows),
            (std::vector<unsigned char>{255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0}));
  DeleteObject(bitmap);
}

TEST(BitmapHandle, WidthFiveHasSixteenByteRows)
{
  // The 45 bytes get the values 1 to 45, all different, so any swapped or shifted byte is noticed.
  std::vector<unsigned char> pixels(5 * 3 * 3);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i + 1);
  HBITMAP bitmap = Export(pixels, 5, 3);
  int rows = 0;
  const std::vector<unsigned char> bits = ReadBack(bitmap, 5, 3, 24, rows);
  ASSERT_EQ(bits.size(), 48u);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y << ", byte " << c);
        // Input rows are 15 bytes, stored rows 16, and the colour bytes run backwards. For x 1, y
        // 1, c 0, stored byte 19 must equal input byte 20, which is 21. Both sides use the same y
        // because input row 0 is also the first stored row.
        EXPECT_EQ(bits[size_t(y) * 16 + size_t(x) * 3 + size_t(c)], pixels[size_t(y) * 15 + size_t(x) * 3 + 2 - size_t(c)]);
      }
  // What the stand-in reports of the bitmap.
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  // With a null buffer and a bit count of 0, GetDIBits copies no pixels and only fills in the
  // header. The image size is 3 rows of 16 bytes, 48.
  EXPECT_NE(GetDIBits(GetDC(nullptr), bitmap, 0, 0, nullptr, &info, DIB_RGB_COLORS), 0);
  EXPECT_EQ(info.bmiHeader.biWidth, 5);
  EXPECT_EQ(info.bmiHeader.biHeight, 3);
  EXPECT_EQ(info.bmiHeader.biBitCount, 24);
  EXPECT_EQ(info.bmiHeader.biSizeImage, 48u);
  DeleteObject(bitmap);
}

TEST(BitmapHandle, BadArgumentsLeaveTheHandleAlone)
{
  const unsigned char pixels[3] = {1, 2, 3};
  // An invented handle value that is only compared, never passed to a GDI call.
  HBITMAP untouched = reinterpret_cast<HBITMAP>(uintptr_t(0x1234));
  // The row with null pixels and size 0 x 0 fixes the order of the checks: it expects -1, so the
  // pointer is judged before the size.
  const struct {
    const char* what;
    const unsigned char* pixels;
    int width, height;
    int result;
  } cases[] = {
      {"null pixels", nullptr, 1, 1, -1},
      {"null pixels before the size", nullptr, 0, 0, -1},
      {"width 0", pixels, 0, 1, -2},
      {"height 0", pixels, 1, 0, -2},
      {"negative height", pixels, 1, -1, -2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HBITMAP bitmap = untouched;
    EXPECT_EQ(WritePixels2HBITMAP(c.pixels, c.width, c.height, &bitmap), c.result);
    EXPECT_EQ(bitmap, untouched);
  }
  // A null place for the result gives -1 as well, even though pixels and size are valid.
  EXPECT_EQ(WritePixels2HBITMAP(pixels, 1, 1, nullptr), -1);
}

// --- the stand-in ----------------------------------------------------------

TEST(WindowsGDIStandIn, TopDownThirtyTwoBitInputReadsBackInEveryLayout)
{
  // 3 x 2, top-down, 32 bits: the fourth byte is not kept.
  const std::vector<unsigned char> top = {1, 2, 3, 99, 4, 5, 6, 99, 7, 8, 9, 99};
  const std::vector<unsigned char> bottom = {11, 12, 13, 99, 14, 15, 16, 99, 17, 18, 19, 99};
  std::vector<unsigned char> bits = top;
  bits.insert(bits.end(), bottom.begin(), bottom.end());
  // The negative height declares the first row of the input as the top of the picture, so the
  // bottom-up read below must return the rows exchanged.
  BITMAPINFO info = Info(3, -2, 32);
  HBITMAP bitmap = CreateDIBitmap(GetDC(nullptr), &info.bmiHeader, CBM_INIT, bits.data(), &info, DIB_RGB_COLORS);
  ASSERT_NE(bitmap, nullptr);
  int rows = 0;
  EXPECT_EQ(ReadBack(bitmap, 3, 2, 32, rows),
            (std::vector<unsigned char>{11, 12, 13, 0, 14, 15, 16, 0, 17, 18, 19, 0, 1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0}));
  EXPECT_EQ(ReadBack(bitmap, 3, -2, 24, rows),
            (std::vector<unsigned char>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0}));

  // One scan line from the bottom, asking for more than there are.
  BITMAPINFO read = Info(3, 2, 24);
  // Room for exactly two 12-byte rows, so the untouched second half shows that only one was
  // written.
  std::vector<unsigned char> line(24, 0xEE);
  EXPECT_EQ(GetDIBits(GetDC(nullptr), bitmap, 1, 5, line.data(), &read, DIB_RGB_COLORS), 1);
  EXPECT_EQ(std::vector<unsigned char>(line.begin(), line.begin() + 12),
            (std::vector<unsigned char>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0}));
  EXPECT_EQ(line[12], 0xEE);
  EXPECT_EQ(GetDIBits(GetDC(nullptr), bitmap, 2, 1, line.data(), &read, DIB_RGB_COLORS), 0);
  EXPECT_EQ(DeleteObject(bitmap), 1);
}

TEST(WindowsGDIStandIn, RefusesWhatItCannotDo)
{
  HDC screen = GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  // Eight zero bytes cover the padded row of either the one-pixel or the two-pixel header, so the
  // refusals below do not come from a short buffer.
  const unsigned char bits[8] = {};
  BITMAPINFO info = Info(1, 1, 24);
  BITMAPINFO wide = Info(2, 1, 24);
  BITMAPINFO sixteen = Info(1, 1, 16);
  EXPECT_EQ(CreateDIBitmap(nullptr, &info.bmiHeader, CBM_INIT, bits, &info, DIB_RGB_COLORS), nullptr);
  // The two headers disagree, here on width and in the next call on bit count, and no bitmap is
  // created.
  EXPECT_EQ(CreateDIBitmap(screen, &info.bmiHeader, CBM_INIT, bits, &wide, DIB_RGB_COLORS), nullptr);
  EXPECT_EQ(CreateDIBitmap(screen, &info.bmiHeader, CBM_INIT, bits, &sixteen, DIB_RGB_COLORS), nullptr);
  EXPECT_EQ(CreateDIBitmap(screen, &info.bmiHeader, CBM_INIT, nullptr, &info, DIB_RGB_COLORS), nullptr);
  EXPECT_EQ(CreateDIBitmap(screen, &info.bmiHeader, CBM_INIT, bits, &info, 1), nullptr);

  // Without CBM_INIT the bitmap is black.
  HBITMAP black = CreateDIBitmap(screen, &info.bmiHeader, 0, nullptr, nullptr, DIB_RGB_COLORS);
  ASSERT_NE(black, nullptr);
  int rows = 0;
  EXPECT_EQ(ReadBack(black, 1, 1, 24, rows), (std::vector<unsigned char>{0, 0, 0, 0}));
  std::vector<unsigned char> out(8, 0xEE);
  // Reading with a width other than the bitmap's returns 0 and leaves the buffer as it was.
  EXPECT_EQ(GetDIBits(screen, black, 0, 1, out.data(), &wide, DIB_RGB_COLORS), 0);
  EXPECT_EQ(out[0], 0xEE);
  EXPECT_EQ(DeleteObject(black), 1);
  // A deleted handle is refused, not followed.
  EXPECT_EQ(DeleteObject(black), 0);
  EXPECT_EQ(GetDIBits(screen, black, 0, 1, out.data(), &info, DIB_RGB_COLORS), 0);
  EXPECT_EQ(DeleteObject(nullptr), 0);
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
}

}  // namespace
