// Writes that are interrupted, killed or run out of room leave nothing
// behind: no partial output, no temporary file, an older output unchanged.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <regex>
#include <thread>

#include "ToolRunner.h"

namespace tooltest {
namespace {

// Whether process iPid has a file open in iFolder: the unnamed file being
// written shows as "FOLDER/#INODE (deleted)", a named one by its name.
bool IsWritingInto(pid_t iPid, const fs::path& iFolder)
{
  // With the error code passed in, a folder that cannot be opened gives an empty range, so a
  // process that has already gone counts as not writing.
  std::error_code error;
  const std::string prefix = iFolder.string() + "/";
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(iPid) + "/fd", error)) {
    // A descriptor can close between the listing and this call; the read then sets error and the
    // entry is passed over.
    const fs::path target = fs::read_symlink(entry.path(), error);
    if (!error && target.string().rfind(prefix, 0) == 0) return true;
  }
  return false;
}

class Interrupts : public ToolTest {};

TEST_F(Interrupts, NoNewFileAfterASignalDuringTheWrite)
{
#ifdef PYXRASTER_PATH
  // Noise compresses badly, so the PNG writer works long enough to be caught.
  Save(*MakeNoise(2400, 2400), At("big.tif"));
  fs::create_directory(dir / "out");
  WriteText(dir / "out" / "old.png", "an older output");
  // SIGKILL cannot be caught, so in that round no handler of the tool can tidy up: whatever it was
  // writing must vanish by itself.
  for (const int signalNumber : {SIGINT, SIGTERM, SIGKILL}) {
    SCOPED_TRACE(strsignal(signalNumber));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      // _exit keeps the child from running the test process's exit handlers or flushing its copied
      // buffers. A failed chdir or execl ends the child normally, so the loop below sees ended
      // without writing and the test fails.
      if (chdir(dir.c_str()) != 0) _exit(126);
      execl(PYXRASTER_PATH, "pyxraster", "mirror", "big.tif", "out/old.png", "both", static_cast<char*>(nullptr));
      _exit(127);
    }
    bool writing = false;
    int status = 0;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!writing && !ended && std::chrono::steady_clock::now() < deadline) {
      writing = IsWritingInto(child, dir / "out");
      // waitpid gives 0 while the child runs. Once it returns the child, the process is reaped and
      // its number may be reused, so ended must keep the kill below from running.
      ended = !writing && waitpid(child, &status, WNOHANG) == child;
      if (!writing && !ended) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // A child that outlasted the deadline is killed here too, before the assertion on writing can
    // leave the test and abandon it.
    if (!ended) {
      kill(child, signalNumber);
      ASSERT_EQ(waitpid(child, &status, 0), child);
    }
    ASSERT_TRUE(writing) << "the write ended before it could be interrupted";
    // The signal itself must end the process: a tool that caught SIGINT and exited with 130 would
    // fail here, and so would one that finished before the signal arrived.
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), signalNumber);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir / "out")) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"old.png"}) << "no new file at all";
    EXPECT_EQ(ReadText(dir / "out" / "old.png"), "an older output");
  }
#endif
}

// A small file system of its own, made full by the writes; only root can
// mount one.
class FullDisk : public ToolTest {
 protected:
  void SetUp() override
  {
    ToolTest::SetUp();
    if (dir.empty()) return;
    if (geteuid() != 0) {
      GTEST_SKIP() << "not root: no small file system to fill";
    }
    fs::create_directory(dir / "small");
    const std::string mount = "mount -t tmpfs -o size=64k tmpfs '" + (dir / "small").string() + "' 2>/dev/null";
    if (std::system(mount.c_str()) != 0) {
      GTEST_SKIP() << "tmpfs cannot be mounted here";
    }
    // Set only after a successful mount, because TearDown also runs when SetUp skips the test.
    mounted = true;
  }
  void TearDown() override
  {
    if (mounted) {
      EXPECT_EQ(std::system(("umount '" + (dir / "small").string() + "'").c_str()), 0);
    }
    ToolTest::TearDown();
  }
  bool mounted = false;
};

TEST_F(FullDisk, EveryWriterGivesTheSystemsReasonAndLeavesNothing)
{
  // Even at one bit a pixel, 1000 x 1000 pixels take 125,000 bytes uncompressed, nearly twice the
  // 65,536 the file system holds.
  Save(*MakeNoise(1000, 1000), At("in.tif"));
  const std::vector<std::vector<std::string>> commands = {
      {"mirror", "in.tif", "small/out.png", "both"},  {"mirror", "in.tif", "small/out.tif", "both"},
      {"mirror", "in.tif", "small/out.rgb", "both"},  {"ps", "in.tif", "small/out.eps"},
      {"bmp", "in.tif", "small/out.bmp"},             {"g4", "encode", "in.tif", "small/out.g4"},
      {"dither", "in.tif", "small/out.tif", "jarvis", "--bilevel"},
  };
  for (const std::vector<std::string>& command : commands) {
    // g4 has a subcommand before its file names, which moves the output from index 2 to 3.
    const std::string output = command[command[0] == "g4" ? 3 : 2];
    SCOPED_TRACE(command[0] + " " + output);
    const RunResult run = Run(command);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(std::regex_match(run.err, std::regex("pyxraster: [a-z0-9 ]+: cannot write '" + output +
                                                     "': No space left on device\n")))
        << run.err;
    // A leftover would also take room from the commands that follow, since they share one mount.
    EXPECT_TRUE(fs::is_empty(dir / "small")) << "nothing left behind";
  }
}

}  // namespace
}  // namespace tooltest
