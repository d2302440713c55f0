/*
 * Checks ASCII85Decode and RunLengthDecode, which undo the two codings that the print stream
 * writers use. RunDecoder calls either of them through one function type and turns the outcome
 * into a Decoded, so the tests compare plain values and own no buffers. Many inputs go through
 * twice, once to decode and once only to count, because the two kinds of call can answer
 * differently. Expected bytes come from tables worked by hand, from text that DumpASCII85 wrote,
 * and from ReferenceRunLength for seeded random input.
 */
#include <gtest/gtest.h>

#include "PrintTestSupport.h"

namespace {

using namespace pyxprinttest;

// What one call left behind. The output pointer survives only as null or not null, because
// RunDecoder frees the buffer before it returns.
struct Decoded {
  HRESULT result;
  Bytes bytes;
  bool outputNull;
  unsigned int length;
};

// The last argument, when not zero, asks for the length alone and leaves the output null.
// Otherwise the caller owns the returned buffer and frees it with operator delete.
typedef HRESULT (*Decoder)(const unsigned char*, unsigned int, unsigned char*&, unsigned int&, int);

// Runs a decoder on an exactly sized heap copy of iInput, so that any read
// past it is caught, and frees what it returns.
Decoded RunDecoder(Decoder iDecoder, const Bytes& iInput, int iCountOnly = 0)
{
  std::unique_ptr<unsigned char[]> input = ExactCopy(iInput);
  unsigned char* output = reinterpret_cast<unsigned char*>(0x1);  // must be overwritten
  // A value that no test expects, so a checked length of 0 must have been written by the decoder.
  unsigned int length = 0xDEADBEEF;
  Decoded d;
  d.result = iDecoder(input.get(), static_cast<unsigned int>(iInput.size()), output, length, iCountOnly);
  d.outputNull = output == nullptr;
  d.length = length;
  // The placeholder address is neither read nor freed. A decoder that leaves it in place shows up
  // as outputNull false with no bytes.
  if (output && output != reinterpret_cast<unsigned char*>(0x1)) {
    d.bytes.assign(output, output + length);
    ::operator delete(output);
  }
  return d;
}

// Works on bytes because iChar may be 0, which would cut a C string short.
Bytes Concat85(const char* iBefore, char iChar, const char* iAfter)
{
  Bytes out = ToBytes(iBefore);
  out.push_back(static_cast<unsigned char>(iChar));
  const Bytes after = ToBytes(iAfter);
  out.insert(out.end(), after.begin(), after.end());
  return out;
}

std::string Printable(const Bytes& iBytes)
{
  std::string s;
  // The number after the x is decimal, so byte 200 shows as \x200.
  for (unsigned char c : iBytes) s += (c >= 32 && c < 127) ? std::string(1, char(c)) : "\\x" + std::to_string(c);
  return s;
}

TEST(ASCII85Decode, Decodes)
{
  // Five u digits are worth 84 each and make 4437053124, which is more than 32 bits hold. Less
  // 2^32 that is 142085828, or the bytes 8, 120, 14, 196.
  const uint32_t wrapped = static_cast<uint32_t>(4437053124ull);  // 85^5 - 1 modulo 2^32
  // A partial group of n digits gives n - 1 bytes, so the four digits 9jqo give three. The text
  // with skipped characters passes its length of 13 explicitly, since it holds a zero byte.
  struct Case {
    const char* what;
    std::string text;
    Bytes bytes;
  } cases[] = {
      {"textbook group", "9jqo^", ToBytes("Man ")},
      {"partial group at the end of the input", "9jqo", ToBytes("Man")},
      {"partial group ended by ~>", "9jqo~>\n", ToBytes("Man")},
      {"decoding goes on after ~>", "9jqo~>9jqo^", ToBytes("ManMan ")},
      {"z", "z", Bytes(4, 0)},
      {"z and a two-digit group", "z!!", Bytes(5, 0)},
      {"all bits set", "s8W-!", {255, 255, 255, 255}},
      {"skipped characters", std::string("9\0j\bq\to\n^\f \r\x7f", 13), ToBytes("Man ")},
      {"overlarge group wraps", "uuuuu",
       {static_cast<unsigned char>(wrapped >> 24), static_cast<unsigned char>(wrapped >> 16),
        static_cast<unsigned char>(wrapped >> 8), static_cast<unsigned char>(wrapped)}},
      {"~> with no group open", "z~>", Bytes(4, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Decoded d = RunDecoder(ASCII85Decode, ToBytes(c.text));
    EXPECT_EQ(S_OK, d.result);
    EXPECT_EQ(c.bytes, d.bytes) << Printable(d.bytes);
    const Decoded count = RunDecoder(ASCII85Decode, ToBytes(c.text), 1);
    EXPECT_EQ(S_OK, count.result);
    EXPECT_TRUE(count.outputNull);
    EXPECT_EQ(c.bytes.size(), count.length);
  }
}

// The writer's text with "~>" and a line feed after it, as a print stream
// carries it: all bytes back, the last partial group once.
TEST(ASCII85Decode, ReadsTheWritersText)
{
  // The lengths leave 0, 1, 2 and 3 bytes for the last group. From 336 bytes on the text also has
  // line breaks, which the decoder has to skip.
  for (size_t length : {1u, 2u, 3u, 4u, 11u, 84u * 4, 1000u, 4099u}) {
    SCOPED_TRACE(length);
    const Bytes bytes = length == 11 ? ToBytes("Hello world") : RandomBytes(length, static_cast<uint32_t>(length));
    CapturedStream out;
    DumpASCII85(out.Stream(), bytes.data(), bytes.size());
    const Decoded d = RunDecoder(ASCII85Decode, ToBytes(out.Text() + "~>\n"));
    EXPECT_EQ(S_OK, d.result);
    EXPECT_EQ(bytes, d.bytes);
  }
}

TEST(ASCII85Decode, Errors)
{
  struct Case {
    const char* what;
    std::string text;
    // One digit alone is too little for a byte. With nothing decoded before it the result is
    // E_FAIL; after a full group it is E_UNEXPECTED.
    HRESULT result;
  } cases[] = {
      {"empty input", "", E_FAIL},
      {"a single digit", "!", E_FAIL},
      {"a single digit ended by ~>", "9~>", E_FAIL},
      {"z inside a group", "9jz", E_FAIL},
      {"~ as the last character", "9jqo^~", E_FAIL},
      {"~ followed by another character", "9jqo^~x", E_FAIL},
      {"~ followed by white space", "9jqo^~ >", E_FAIL},
      {"a one-digit group after some bytes: only decoding finds it", "9jqo^!", E_UNEXPECTED},
      {"the same, ended by ~>", "9jqo^9~>", E_UNEXPECTED},
      {"character past u", "9jqo^v", E_FAIL},
      {"brace", "{", E_FAIL},
      {"vertical tab", "9jqo^\v", E_FAIL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Decoded d = RunDecoder(ASCII85Decode, ToBytes(c.text));
    EXPECT_EQ(c.result, d.result);
    EXPECT_TRUE(d.outputNull);
    EXPECT_EQ(0u, d.length);
  }
}

// Every byte value placed inside a group: skipped, digit, or error.
TEST(ASCII85Decode, EveryCharacter)
{
  for (int c = 0; c < 256; ++c) {
    SCOPED_TRACE(c);
    const Decoded d = RunDecoder(ASCII85Decode, Concat85("9j", char(c), "qo^"));
    const bool skipped = c == 0 || c == 8 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32 || c == 127;
    // The 85 digits run from ! (33) for 0 to u (117) for 84.
    const bool digit = c >= '!' && c <= 'u';
    if (skipped) {
      EXPECT_EQ(S_OK, d.result);
      EXPECT_EQ(ToBytes("Man "), d.bytes);
    } else if (digit) {
      // Six digits: a group and a one-digit group, which decoding refuses.
      EXPECT_EQ(E_UNEXPECTED, d.result);
    } else {
      // Among these are z, which may not stand inside a group, and ~, which is followed here by q
      // and not by >.
      EXPECT_EQ(E_FAIL, d.result);
    }
    if (!skipped) {
      EXPECT_TRUE(d.outputNull);
      EXPECT_EQ(0u, d.length);
    }
  }
}

TEST(ASCII85Decode, CountOnly)
{
  // Five digits give 4 bytes and the remaining four give 3, so 7 in all.
  Decoded d = RunDecoder(ASCII85Decode, ToBytes("9jqo^9jqo"), 1);
  EXPECT_EQ(S_OK, d.result);
  EXPECT_EQ(7u, d.length);
  EXPECT_TRUE(d.outputNull);
  d = RunDecoder(ASCII85Decode, ToBytes("9jqo^!"), 1);
  EXPECT_EQ(S_OK, d.result) << "a count does not see the one-digit group";
  EXPECT_EQ(4u, d.length);
  // Count-only calls report differently: this text gives E_UNEXPECTED here and E_FAIL when
  // decoded, and an empty text counts as 0 bytes with S_OK where decoding it fails.
  d = RunDecoder(ASCII85Decode, ToBytes("9jz"), 1);
  EXPECT_EQ(E_UNEXPECTED, d.result);
  EXPECT_EQ(0u, d.length);
  d = RunDecoder(ASCII85Decode, ToBytes(""), 1);
  EXPECT_EQ(S_OK, d.result);
  EXPECT_EQ(0u, d.length);

  unsigned char* output = nullptr;
  unsigned int length = 5;
  EXPECT_EQ(E_FAIL, ASCII85Decode(nullptr, 4, output, length, 0));
  EXPECT_EQ(nullptr, output);
  EXPECT_EQ(0u, length);
}

TEST(RunLengthDecode, Decodes)
{
  const unsigned char a = 'a', b = 'b', c = 'c', x = 'x';
  // A length byte n below 0x80 announces n + 1 literal bytes, one above it 257 - n copies of the
  // next byte, and 0x80 ends the data. The count adds up what is announced, present or not: 0x00 a
  // 0xFD counts 1 + 4 = 5 though only one byte comes out.
  struct Case {
    const char* what;
    Bytes coded;
    Bytes bytes;
    unsigned int count;  // what a count-only call measures
  } cases[] = {
      {"literal, then the end byte; what follows is ignored", {0x02, a, b, c, 0x80, x}, {a, b, c}, 3},
      {"repeat without an end byte", {0xFE, a}, {a, a, a}, 3},
      {"longest repeat", {0x81, x}, Bytes(128, x), 128},
      {"literal cut short by the end of the input", {0x05, a, b}, {a, b}, 6},
      {"length byte at the very end", {0x00, a, 0xFD}, {a}, 5},
      {"literal then repeat", {0x01, a, b, 0xFF, c, 0x80}, {a, b, c, c}, 4},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const Decoded d = RunDecoder(RunLengthDecode, k.coded);
    EXPECT_EQ(S_OK, d.result);
    EXPECT_EQ(k.bytes, d.bytes);
    const Decoded count = RunDecoder(RunLengthDecode, k.coded, 1);
    EXPECT_EQ(S_OK, count.result);
    EXPECT_EQ(k.count, count.length);
    EXPECT_TRUE(count.outputNull);
  }
}

TEST(RunLengthDecode, Errors)
{
  // None of these inputs yields a byte, even where the length byte announces 4 or 6 of them, and a
  // decode without output is a failure.
  struct Case {
    const char* what;
    Bytes coded;
  } cases[] = {
      {"starts with the end byte", {0x80, 0x02, 1, 2, 3}},
      {"a repeat with its byte missing", {0xFD}},
      {"a literal with its bytes missing", {0x05}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const Decoded d = RunDecoder(RunLengthDecode, k.coded);
    EXPECT_EQ(E_FAIL, d.result);
    EXPECT_TRUE(d.outputNull);
    EXPECT_EQ(0u, d.length);
  }

  // A null or empty input leaves the outputs alone.
  unsigned char sentinel = 0;
  // ASCII85Decode differs here: for null input it sets the output to null and the length to 0.
  unsigned char* output = &sentinel;
  unsigned int length = 77;
  const unsigned char data[] = {0x00, 1};
  EXPECT_EQ(E_FAIL, RunLengthDecode(nullptr, 2, output, length, 0));
  EXPECT_EQ(E_FAIL, RunLengthDecode(data, 0, output, length, 0));
  EXPECT_EQ(&sentinel, output);
  EXPECT_EQ(77u, length);
}

// Random inputs against the obvious decoder: same bytes, the count never
// below them, no read past the input.
TEST(RunLengthDecode, RandomInputsMatchReference)
{
  std::mt19937 random(5);
  for (int trial = 0; trial < 2000; ++trial) {
    SCOPED_TRACE(trial);
    Bytes coded = RandomBytes(1 + random() % 64, static_cast<uint32_t>(trial));
    const Bytes expected = ReferenceRunLength(coded);
    const Decoded d = RunDecoder(RunLengthDecode, coded);
    // Nothing comes out when the input opens with 0x80 or stops right after its first length byte.
    // The decoder reports that as E_FAIL, not as an empty success.
    if (expected.empty()) {
      EXPECT_EQ(E_FAIL, d.result);
      EXPECT_TRUE(d.outputNull);
      continue;
    }
    EXPECT_EQ(S_OK, d.result);
    EXPECT_EQ(expected, d.bytes);
    EXPECT_GE(RunDecoder(RunLengthDecode, coded, 1).length, expected.size());
  }
}

// Random text over the ASCII85 alphabet, white space, markers and a control
// character: the decoder either fails cleanly or agrees with its count.
TEST(ASCII85Decode, RandomInputs)
{
  const std::string alphabet = "!#09AZau z~> \n\x01";
  std::mt19937 random(6);
  for (int trial = 0; trial < 2000; ++trial) {
    SCOPED_TRACE(trial);
    std::string text;
    // Lengths run from 0 to 39; the empty text takes the failure branch.
    const size_t length = random() % 40;
    for (size_t k = 0; k < length; ++k) text += alphabet[random() % alphabet.size()];
    const Decoded d = RunDecoder(ASCII85Decode, ToBytes(text));
    if (FAILED(d.result)) {
      EXPECT_TRUE(d.outputNull);
      EXPECT_EQ(0u, d.length);
      continue;
    }
    // On success the ASCII85 count is exact, unlike the run-length count, which is only an upper
    // bound.
    EXPECT_EQ(RunDecoder(ASCII85Decode, ToBytes(text), 1).length, d.bytes.size());
  }
}

}  // namespace
