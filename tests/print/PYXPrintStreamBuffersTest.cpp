// The stream buffers offered for speed keep every character the writers
// give them, in order, and write nothing on a flush: the same text as a
// std::stringbuf collects, and a file that holds nothing until a block is
// full or the buffer is finished.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <random>
#include <stdexcept>
#include <utility>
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

namespace {

// A buffer that records what reaches it and can refuse: characters beyond
// iRoom, the iFailingSync-th sync, or (throwing) the iThrowingWrite-th
// write.
class RecordingBuffer : public std::streambuf {
 public:
  RecordingBuffer(size_t iRoom, int iFailingSync, int iThrowingWrite)
      : _room(iRoom), _failingSync(iFailingSync), _throwingWrite(iThrowingWrite)
  {
  }
  std::string text;
  int syncs = 0;
  int writes = 0;

 protected:
  std::streamsize xsputn(const char* iText, std::streamsize iCount) override
  {
    if (++writes == _throwingWrite) throw std::runtime_error("refused");
    const size_t taken = std::min(static_cast<size_t>(iCount), _room - std::min(_room, text.size()));
    text.append(iText, taken);
    return static_cast<std::streamsize>(taken);
  }
  int sync() override { return ++syncs == _failingSync ? -1 : 0; }

 private:
  size_t _room;
  int _failingSync;
  int _throwingWrite;
};

struct StreamCase {
  const char* what;
  size_t room;
  int failingSync;
  int throwingWrite;
  bool tied;
  bool unitBuffered;
  std::ios_base::iostate exceptions;
};

// What DumpASCII85 does to a stream, made as the definition says: each
// line written with std::ostream::write, each line break followed by
// std::ostream::flush.
void LiteralDump(std::ostream& ioStream, const std::vector<unsigned char>& iBytes)
{
  PYXPrintMemoryBuffer text;
  ostream_withassign good(&text);
  DumpASCII85(good, iBytes.data(), iBytes.size());
  const std::string& all = text.text();
  for (size_t start = 0; start < all.size();) {
    const size_t end = std::min(all.find('\n', start), all.size() - 1) + 1;
    ioStream.write(all.data() + start, static_cast<std::streamsize>(end - start));
    if (all[end - 1] == '\n') ioStream.flush();
    start = end;
  }
}

TEST(DumpASCII85, TreatsTheStreamAsItsWriteAndFlushDo)
{
  const std::vector<unsigned char> bytes = RandomBytes(1000);
  const StreamCase cases[] = {
      {"accepts everything", ~size_t(0), 0, 0, false, false, std::ios_base::goodbit},
      {"full after 250 characters", 250, 0, 0, false, false, std::ios_base::goodbit},
      {"third flush fails", ~size_t(0), 3, 0, false, false, std::ios_base::goodbit},
      {"fourth write throws", ~size_t(0), 0, 4, false, false, std::ios_base::goodbit},
      {"fourth write throws, exceptions on badbit", ~size_t(0), 0, 4, false, false, std::ios_base::badbit},
      {"tied to another stream", ~size_t(0), 0, 0, true, false, std::ios_base::goodbit},
      {"unit-buffered, second flush fails", ~size_t(0), 2, 0, false, true, std::ios_base::goodbit},
  };
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingBuffer ours(c.room, c.failingSync, c.throwingWrite), literal(c.room, c.failingSync, c.throwingWrite);
    RecordingBuffer oursTie(~size_t(0), 0, 0), literalTie(~size_t(0), 0, 0);
    ostream_withassign oursTied(&oursTie), literalTied(&literalTie);
    ostream_withassign oursStream(&ours), literalStream(&literal);
    for (auto [stream, tied] : {std::pair{&oursStream, &oursTied}, std::pair{&literalStream, &literalTied}}) {
      if (c.tied) stream->tie(tied);
      if (c.unitBuffered) stream->setf(std::ios_base::unitbuf);
      stream->exceptions(c.exceptions);
      // Something pending in the tied stream, for its flushes to show.
      *tied << "x";
    }
    bool oursThrew = false, literalThrew = false;
    try {
      DumpASCII85(oursStream, bytes.data(), bytes.size());
    } catch (const std::exception&) {
      oursThrew = true;
    }
    try {
      LiteralDump(literalStream, bytes);
    } catch (const std::exception&) {
      literalThrew = true;
    }
    EXPECT_EQ(oursThrew, literalThrew);
    EXPECT_EQ(ours.text, literal.text);
    EXPECT_EQ(ours.syncs, literal.syncs);
    EXPECT_EQ(ours.writes, literal.writes);
    EXPECT_EQ(oursStream.rdstate(), literalStream.rdstate());
    EXPECT_EQ(oursTie.syncs, literalTie.syncs);
  }
}

}  // namespace
