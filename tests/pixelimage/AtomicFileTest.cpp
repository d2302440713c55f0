/*
 * Exercises PYXAtomicFile on a real temporary folder. A test opens a target with Open or
 * OpenNamed, writes bytes through the path that WritePath gives, and ends with Commit, Discard or
 * the destructor. It then compares the whole folder listing and the target's content, so a stray
 * hidden file fails a test just as wrong data does. The later tests cover error codes, death by
 * signal in a forked child, and PYXPixelImage::WriteToFile.
 */
#include "PYXAtomicFile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TestImages.h"
#include "TempFiles.h"

namespace {

namespace fs = std::filesystem;

class AtomicFile : public ::testing::Test {
 protected:
  void SetUp() override
  {
    // A fatal failure here keeps the test body from running. With an empty path, At would give
    // relative names and the tests would write into the working directory.
    ASSERT_FALSE(folder.path().empty()) << "no temporary folder";
    dir = folder.path();
  }
  std::string At(const std::string& iName) const { return (dir / iName).string(); }
  std::vector<std::string> Names() const { return folder.Names(); }
  // A file that cannot be opened reads as an empty string, so the checks on Names are what tell a
  // missing file from an empty one.
  static std::string Content(const std::string& iPath)
  {
    std::ifstream in(iPath, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
  }
  // ASSERT macros need a function returning void, and a failure leaves only this helper, not the
  // calling test. The result of fclose is checked because buffered bytes may reach the file only
  // there.
  static void WriteThrough(const std::string& iPath, const std::string& iBytes)
  {
    FILE* out = std::fopen(iPath.c_str(), "wb");
    ASSERT_NE(out, nullptr) << iPath;
    ASSERT_EQ(std::fwrite(iBytes.data(), 1, iBytes.size(), out), iBytes.size());
    ASSERT_EQ(std::fclose(out), 0);
  }

  TempFolder folder;
  fs::path dir;
};

// Both ways of opening: the file has no name, or only a hidden one, until it
// is committed; then the target holds the data and nothing else is left.
TEST_F(AtomicFile, CommitNamesTheCompleteFileOnly)
{
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "hidden name" : "unnamed");
    PYXAtomicFile file;
    ASSERT_EQ(named ? file.OpenNamed(At("out.bin")) : file.Open(At("out.bin")), 0);
    WriteThrough(file.WritePath(), "new data");
    const std::vector<std::string> during = Names();
    if (named) {
      ASSERT_EQ(during.size(), 1u);
      EXPECT_EQ(during[0].rfind(".out.bin.", 0), 0u) << during[0];
    } else {
      // The message is evaluated only on failure, so during[0] is not touched when the list is
      // empty.
      EXPECT_TRUE(during.empty()) << during[0];
    }
    ASSERT_EQ(file.Commit(), 0);
    EXPECT_EQ(Names(), std::vector<std::string>{"out.bin"});
    EXPECT_EQ(Content(At("out.bin")), "new data");
    // The second round needs an empty folder again, or its listing before the commit would hold
    // two names instead of one.
    fs::remove(At("out.bin"));
  }
}

TEST_F(AtomicFile, CommitReplacesAnExistingFile)
{
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "hidden name" : "unnamed");
    // The temporary stream closes at the end of the statement, so the old bytes are on file before
    // the open.
    std::ofstream(At("out.bin")) << "old data";
    PYXAtomicFile file;
    ASSERT_EQ(named ? file.OpenNamed(At("out.bin")) : file.Open(At("out.bin")), 0);
    // Shorter than the old content on purpose: overwriting in place would leave "new data" instead
    // of "new".
    WriteThrough(file.WritePath(), "new");
    EXPECT_EQ(Content(At("out.bin")), "old data") << "not touched before the commit";
    ASSERT_EQ(file.Commit(), 0);
    EXPECT_EQ(Names(), std::vector<std::string>{"out.bin"});
    EXPECT_EQ(Content(At("out.bin")), "new");
  }
}

TEST_F(AtomicFile, DiscardLeavesNothingAndKeepsErrno)
{
  std::ofstream(At("kept.bin")) << "old data";
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "hidden name" : "unnamed");
    {
      PYXAtomicFile file;
      ASSERT_EQ(named ? file.OpenNamed(At("kept.bin")) : file.Open(At("kept.bin")), 0);
      WriteThrough(file.WritePath(), "half");
      // Stands for a failed write. Discard must not let its own cleanup change errno, so that a
      // caller can still report why the write failed.
      errno = ENOSPC;
      file.Discard();
      EXPECT_EQ(errno, ENOSPC);
    }
    {
      PYXAtomicFile dropped;  // the destructor discards too
      ASSERT_EQ(named ? dropped.OpenNamed(At("new.bin")) : dropped.Open(At("new.bin")), 0);
      WriteThrough(dropped.WritePath(), "half");
    }
    EXPECT_EQ(Names(), std::vector<std::string>{"kept.bin"});
    EXPECT_EQ(Content(At("kept.bin")), "old data");
  }
}

TEST_F(AtomicFile, FailuresGiveTheSystemsReason)
{
  fs::create_directory(dir / "folder");
  struct Case {
    const char* what;
    std::string target;
    int reason;
  };
  const Case cases[] = {
      {"missing folder", At("missing/out.bin"), ENOENT},
      {"target is a folder", At("folder"), EISDIR},
      {"empty name", "", ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PYXAtomicFile file;
    EXPECT_EQ(file.Open(c.target), c.reason);
    // The same object is opened again after a refused Open, so a failure must leave it usable.
    EXPECT_EQ(file.OpenNamed(c.target), c.reason);
    EXPECT_EQ(file.Descriptor(), -1);
  }
  PYXAtomicFile unopened;
  EXPECT_EQ(unopened.Commit(), EBADF);
  EXPECT_EQ(Names(), std::vector<std::string>{"folder"});
}

// SIGINT, SIGTERM and SIGHUP during a write under a hidden name remove the
// name, and the process still ends by the signal.
TEST_F(AtomicFile, SignalsRemoveTheHiddenName)
{
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signalNumber));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      PYXAtomicFile file;
      // Checks that the hidden name exists before the signal, as otherwise an empty folder would
      // prove nothing. The child leaves with _exit, which skips the destructors and exit handlers
      // it shares with the parent.
      if (file.OpenNamed(At("out.bin")) != 0 || access(file.WritePath().c_str(), F_OK) != 0) _exit(3);
      raise(signalNumber);
      _exit(4);  // not reached: the signal ends the process
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Status 3 means the hidden file was never there, and 4 that the process outlived the signal.
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), signalNumber);
    EXPECT_TRUE(Names().empty()) << Names()[0];
  }
}

// WriteToFile writes through the atomic file: on failure nothing is left
// and an existing file keeps its content.
TEST_F(AtomicFile, WriteToFileLeavesNothingOnFailure)
{
  ImagePtr image(new PYXPixelImage(3, 2, RGB));
  std::ofstream(At("old.tif")) << "old data";
  ASSERT_EQ(image->WriteToFile("TIFF", At("old.tif").c_str()), PYXWriteToFileSuccess);
  EXPECT_NE(Content(At("old.tif")), "old data");
  // Cleared so that the ENOENT below must come from the failed write.
  errno = 0;
  EXPECT_EQ(image->WriteToFile("TIFF", At("missing/out.tif").c_str()), PYXWriteToFileCannotCreate);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(Names(), std::vector<std::string>{"old.tif"});
}

}  // namespace
