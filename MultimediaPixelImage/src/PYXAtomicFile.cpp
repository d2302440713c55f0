#include "PYXAtomicFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace {

// The hidden names that exist at this moment, for the signal handler. A
// fixed table of plain characters and lock-free flags, because a handler
// may touch nothing else; a write beyond kSlots at once, or with a longer
// name, is still atomic but its hidden name is not removed on a signal.
constexpr int kSlots = 64;
constexpr size_t kNameBytes = 4096;
char gHiddenNames[kSlots][kNameBytes];
std::atomic<bool> gHiddenLive[kSlots];
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler reads these flags");

constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};

void RemoveHiddenNamesAndDie(int iSignal)
{
  const int saved = errno;
  for (int i = 0; i < kSlots; ++i)
    if (gHiddenLive[i].load()) unlink(gHiddenNames[i]);
  errno = saved;
  // The signal is blocked while this handler runs; once it returns, the
  // re-raised signal takes its default course and ends the process as it
  // would have without the handler.
  signal(iSignal, SIG_DFL);
  raise(iSignal);
}

void InstallHandlersOnce()
{
  static std::once_flag once;
  std::call_once(once, [] {
    for (int signalNumber : kCleanedSignals) {
      struct sigaction current {};
      if (sigaction(signalNumber, nullptr, &current) != 0) continue;
      if ((current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_DFL) continue;  // the program's own choice
      struct sigaction ours {};
      ours.sa_handler = RemoveHiddenNamesAndDie;
      sigemptyset(&ours.sa_mask);
      for (int other : kCleanedSignals) sigaddset(&ours.sa_mask, other);
      sigaction(signalNumber, &ours, nullptr);
    }
  });
}

// Blocks the cleaned signals for its lifetime, so that a name is never
// created without being in the table, nor left in it after removal.
class SignalBlock {
 public:
  SignalBlock()
  {
    sigset_t set;
    sigemptyset(&set);
    for (int signalNumber : kCleanedSignals) sigaddset(&set, signalNumber);
    pthread_sigmask(SIG_BLOCK, &set, &_previous);
  }
  ~SignalBlock() { pthread_sigmask(SIG_SETMASK, &_previous, nullptr); }
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;

 private:
  sigset_t _previous;
};

// Call with the signals blocked. -1 when the table is full or the name too long.
int RememberHiddenName(const std::string& iName)
{
  if (iName.size() >= kNameBytes) return -1;
  static std::mutex tableLock;  // between threads; the handler only reads
  std::lock_guard<std::mutex> lock(tableLock);
  for (int i = 0; i < kSlots; ++i) {
    if (gHiddenLive[i].load()) continue;
    std::memcpy(gHiddenNames[i], iName.c_str(), iName.size() + 1);
    gHiddenLive[i].store(true);
    return i;
  }
  return -1;
}

void ForgetHiddenName(int& ioSlot)
{
  if (ioSlot >= 0) gHiddenLive[ioSlot].store(false);
  ioSlot = -1;
}

std::string FolderOf(const std::string& iTarget)
{
  const size_t slash = iTarget.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return iTarget.substr(0, slash);
}

// ".NAME.PID-N.tmp" beside iTarget: hidden from a plain listing, and unique
// among the writers of this process.
std::string HiddenNameFor(const std::string& iTarget)
{
  static std::atomic<unsigned long> counter{0};
  const size_t slash = iTarget.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : iTarget.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? iTarget : iTarget.substr(slash + 1);
  return folder + "." + name + "." + std::to_string(static_cast<long>(getpid())) + "-" +
         std::to_string(counter.fetch_add(1)) + ".tmp";
}

bool IsFolder(const std::string& iPath)
{
  struct stat status {};
  return stat(iPath.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

PYXAtomicFile::~PYXAtomicFile() { Discard(); }

int PYXAtomicFile::Open(const std::string& iTarget)
{
  Discard();
  if (iTarget.empty()) return ENOENT;
  if (IsFolder(iTarget)) return EISDIR;
#if defined(O_TMPFILE)
  const int descriptor = open(FolderOf(iTarget).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (descriptor < 0) {
    // Kernels or file systems without unnamed files answer one of these;
    // anything else (no folder, no permission, no space) is the answer.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
    return OpenNamed(iTarget);
  }
  // Writers that take a path reach the file through /proc; without it the
  // unnamed file cannot be linked either.
  const std::string procPath = "/proc/self/fd/" + std::to_string(descriptor);
  struct stat opened {}, reached {};
  if (fstat(descriptor, &opened) != 0 || stat(procPath.c_str(), &reached) != 0 || opened.st_ino != reached.st_ino ||
      opened.st_dev != reached.st_dev) {
    close(descriptor);
    return OpenNamed(iTarget);
  }
  _target = iTarget;
  _writePath = procPath;
  _descriptor = descriptor;
  return 0;
#else
  return OpenNamed(iTarget);
#endif
}

int PYXAtomicFile::OpenNamed(const std::string& iTarget)
{
  Discard();
  if (iTarget.empty()) return ENOENT;
  if (IsFolder(iTarget)) return EISDIR;
  InstallHandlersOnce();
  for (;;) {
    const std::string hidden = HiddenNameFor(iTarget);
    SignalBlock block;
    const int descriptor = open(hidden.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) {
      if (errno == EEXIST) continue;  // left by an earlier process of the same id
      return errno;
    }
    _slot = RememberHiddenName(hidden);
    _target = iTarget;
    _writePath = hidden;
    _hiddenName = hidden;
    _descriptor = descriptor;
    return 0;
  }
}

int PYXAtomicFile::Commit()
{
  if (_descriptor < 0) return EBADF;
  // The data reaches the disk before the name does, so that a crash after
  // the commit never shows the name with missing data.
  if (fsync(_descriptor) != 0) {
    const int reason = errno;
    Discard();
    return reason;
  }
  int reason = 0;
  if (_hiddenName.empty()) {
    if (linkat(AT_FDCWD, _writePath.c_str(), AT_FDCWD, _target.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      reason = errno;
      // linkat never replaces a file: link under a hidden name and rename
      // that over the target, which does.
      while (reason == EEXIST) {
        const std::string hidden = HiddenNameFor(_target);
        SignalBlock block;
        if (linkat(AT_FDCWD, _writePath.c_str(), AT_FDCWD, hidden.c_str(), AT_SYMLINK_FOLLOW) != 0) {
          if (errno == EEXIST) continue;
          reason = errno;
          break;
        }
        InstallHandlersOnce();
        _slot = RememberHiddenName(hidden);
        _hiddenName = hidden;
        reason = 0;
      }
    }
  }
  if (reason == 0 && !_hiddenName.empty()) {
    SignalBlock block;
    if (rename(_hiddenName.c_str(), _target.c_str()) != 0) {
      reason = errno;
    } else {
      _hiddenName.clear();
      ForgetHiddenName(_slot);
    }
  }
  if (reason != 0) {
    Discard();
    return reason;
  }
  close(_descriptor);  // the data is on the disk already
  _descriptor = -1;
  _writePath.clear();
  return 0;
}

void PYXAtomicFile::Discard()
{
  const int saved = errno;
  if (_descriptor >= 0) close(_descriptor);
  _descriptor = -1;
  if (!_hiddenName.empty()) {
    SignalBlock block;
    unlink(_hiddenName.c_str());
    _hiddenName.clear();
    ForgetHiddenName(_slot);
  }
  _writePath.clear();
  errno = saved;
}
