#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "CCITT.h"

namespace {

std::vector<unsigned char> RandomRow(std::mt19937& ioRandom, unsigned int iWidth, int iRunScale)
{
  // Runs of random length (up to iRunScale) of alternating colour, so that
  // both short codes and long make-up runs are exercised.
  std::vector<unsigned char> row((iWidth + 7) / 8, 0);
  unsigned int pos = 0;
  bool black = std::uniform_int_distribution<int>(0, 1)(ioRandom) == 1;
  while (pos < iWidth) {
    unsigned int run = std::uniform_int_distribution<unsigned int>(1, iRunScale)(ioRandom);
    for (unsigned int i = 0; i < run && pos < iWidth; ++i, ++pos)
      if (black) row[pos >> 3] |= static_cast<unsigned char>(0x80u >> (pos & 7));
    black = !black;
  }
  return row;
}

std::vector<unsigned char> RoundTrip(const std::vector<unsigned char>& iRow, unsigned int iWidth)
{
  unsigned char* coded = nullptr;
  const unsigned int length = CCITT::encode(coded, iRow.data(), iWidth);
  std::vector<unsigned char> decoded(iRow.size(), 0);
  EXPECT_EQ(0, CCITT::decode(decoded.data(), coded, length, iWidth));
  ::operator delete(coded);
  return decoded;
}

TEST(CCITTRowCoder, RandomRowsOfManyWidthsRoundTrip)
{
  std::mt19937 random(1234);
  CCITT::build_decoding_states();
  for (unsigned int width = 1; width <= 300; ++width) {
    for (int runScale : {1, 3, 40, 200}) {
      SCOPED_TRACE(testing::Message() << "width " << width << ", runs up to " << runScale);
      const std::vector<unsigned char> row = RandomRow(random, width, runScale);
      EXPECT_EQ(row, RoundTrip(row, width));
    }
  }
  CCITT::destroy_decoding_states();
}

TEST(CCITTRowCoder, LongRunsUseRepeatedMakeUpCodes)
{
  std::mt19937 random(99);
  for (unsigned int width : {2559u, 2560u, 2561u, 2623u, 2624u, 2625u, 5121u, 10000u}) {
    SCOPED_TRACE(width);
    std::vector<unsigned char> white((width + 7) / 8, 0);
    EXPECT_EQ(white, RoundTrip(white, width));
    std::vector<unsigned char> black((width + 7) / 8, 0xFF);
    if (width % 8) black.back() = static_cast<unsigned char>(0xFF << (8 - width % 8));
    EXPECT_EQ(black, RoundTrip(black, width));
    const std::vector<unsigned char> mixed = RandomRow(random, width, 3000);
    EXPECT_EQ(mixed, RoundTrip(mixed, width));
  }
}

TEST(CCITTRowCoder, KnownCodeWords)
{
  // 8 white pixels: white run 8 is 10011, padded with zeros to one byte.
  // 8 black pixels: white run 0 (00110101) then black run 8 (000101).
  struct Case {
    unsigned char row;
    std::vector<unsigned char> coded;
  } cases[] = {
      {0x00, {0x98}},
      {0xFF, {0x35, 0x14}},
  };
  for (const Case& c : cases) {
    unsigned char* coded = nullptr;
    const unsigned int length = CCITT::encode(coded, &c.row, 8);
    EXPECT_EQ(c.coded, std::vector<unsigned char>(coded, coded + length));
    ::operator delete(coded);
  }
}

TEST(CCITTRowCoder, MalformedDataIsRefusedWithoutOverrun)
{
  unsigned char row[2] = {0, 0};
  // Runs of 8 white and 8 white again overrun a row of 10 pixels.
  const unsigned char tooLong[] = {0x98, 0x00, 0x00};
  EXPECT_NE(0, CCITT::decode(row, tooLong, 1, 4));
  // Data ends before the row is complete.
  EXPECT_NE(0, CCITT::decode(row, tooLong, 1, 16));
  // No code word starts with twelve zero bits.
  const unsigned char zeros[] = {0x00, 0x00, 0x00};
  EXPECT_NE(0, CCITT::decode(row, zeros, 3, 16));
  // An empty buffer codes nothing.
  EXPECT_NE(0, CCITT::decode(row, nullptr, 0, 16));
  EXPECT_EQ(0, CCITT::decode(row, nullptr, 0, 0));
}

}  // namespace

// Arguments no row can have are refused with nothing allocated or written.
TEST(CCITTRowCoder, NullRowsAndOverlargeWidthsAreRefused)
{
  unsigned char* coded = reinterpret_cast<unsigned char*>(&coded);  // not null before the call
  EXPECT_EQ(CCITT::encode(coded, nullptr, 8), 0u);
  EXPECT_EQ(coded, nullptr);
  const unsigned char row[4] = {0xF0, 0x0F, 0xAA, 0x55};
  coded = reinterpret_cast<unsigned char*>(&coded);
  EXPECT_EQ(CCITT::encode(coded, row, 0x80000000u), 0u);
  EXPECT_EQ(coded, nullptr);
  unsigned char out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  const unsigned char white8[] = {0x99, 0x80};  // white run of 8: 10011, then padding
  EXPECT_EQ(CCITT::decode(out, white8, 2, 0x80000000u), 1);
  EXPECT_EQ(CCITT::decode(nullptr, white8, 2, 8), 1);
  for (unsigned char b : out) EXPECT_EQ(b, 0xEE);
}
