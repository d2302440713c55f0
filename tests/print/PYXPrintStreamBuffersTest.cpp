// The stream buffers offered for speed keep every character the writers
// give them, in order, and write nothing on a flush: the same text as a
// std::stringbuf collects, and a file that holds nothing until a block is
// full or the buffer is finished.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "PYXPrintStreamBuffers.h"
#include "PYXPrintStreamEncoders.h"

namespace {

std::vector<unsigned char> RandomBytes(size_t iCount)
{
  std::mt19937 random(7);
  std::vector<unsigned char> bytes(iCount);
  for (unsigned char& b : bytes) b = static_cast<unsigned char>(random());
  return bytes;
}

// The text of DumpASCII85 plus a few formatted pieces, as a caller writes
// them around the data, into any stream buffer.
void WriteSample(std::streambuf* ioBuffer, const std::vector<unsigned char>& iBytes)
{
  ostream_withassign out(ioBuffer);
  out << "%!header " << 42 << '\n';
  DumpASCII85(out, iBytes.data(), iBytes.size());
  out << "~>" << std::endl;
}

std::string FileText(std::FILE* iFile)
{
  std::fflush(iFile);
  std::rewind(iFile);
  std::string text;
  char block[4096];
  for (size_t n; (n = std::fread(block, 1, sizeof block, iFile)) > 0;) text.append(block, n);
  return text;
}

TEST(PrintMemoryBuffer, KeepsWhatAStringBufferKeepsAndClearsForTheNextText)
{
  // Sizes around one line, and one of several megabytes.
  for (size_t size : {0u, 3u, 84u, 85u, 4096u, 3u << 20}) {
    SCOPED_TRACE(size);
    const std::vector<unsigned char> bytes = RandomBytes(size);
    std::stringbuf reference;
    WriteSample(&reference, bytes);
    PYXPrintMemoryBuffer buffer;
    buffer.reserve(16);
    WriteSample(&buffer, bytes);
    EXPECT_EQ(buffer.str(), reference.str());
    buffer.clear();
    EXPECT_TRUE(buffer.text().empty());
    WriteSample(&buffer, bytes);
    EXPECT_EQ(buffer.text(), reference.str());
  }
}

TEST(PrintFileBuffer, WritesFullBlocksOnlyAndTheRestWhenFinished)
{
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  const std::vector<unsigned char> bytes = RandomBytes(3u << 20);  // about 3.75 MiB of text
  std::stringbuf reference;
  WriteSample(&reference, bytes);
  {
    PYXPrintFileBuffer buffer(file);
    ostream_withassign out(&buffer);
    out << "%!header " << 42 << '\n';
    out.flush();
    // Flushes, one per line, have not reached the file.
    EXPECT_EQ(FileText(file), "");
    DumpASCII85(out, bytes.data(), bytes.size());
    out << "~>" << std::endl;
    // Full blocks have; the rest, less than a block, waits.
    const std::string written = FileText(file);
    EXPECT_GE(written.size(), 3 * PYXPrintFileBuffer::kBlockBytes);
    EXPECT_LT(written.size(), reference.str().size());
    EXPECT_GT(written.size() + PYXPrintFileBuffer::kBlockBytes, reference.str().size());
    EXPECT_EQ(written, reference.str().substr(0, written.size()));
    EXPECT_TRUE(buffer.finish());
    EXPECT_EQ(FileText(file), reference.str());
  }
  std::fclose(file);
}

TEST(PrintFileBuffer, AFailedWriteFailsTheStream)
{
  // A file open for reading only refuses every write.
  std::FILE* file = std::fopen("/dev/null", "r");
  ASSERT_NE(file, nullptr);
  const std::vector<unsigned char> bytes = RandomBytes(2u << 20);
  PYXPrintFileBuffer buffer(file);
  ostream_withassign out(&buffer);
  DumpASCII85(out, bytes.data(), bytes.size());
  EXPECT_TRUE(out.bad());
  EXPECT_FALSE(buffer.finish());
  std::fclose(file);
}

}  // namespace
