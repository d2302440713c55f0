/*
 * Times two callables against each other and reports the median time of each and the median of
 * their ratios. A side is a function returning seconds: either a local call measured with the
 * steady clock, or a request to one Python child process shared by all callers, which measures
 * itself and answers over a pipe. Exceptions thrown by a side end the pair as a skipped benchmark.
 */
#include "BenchPairs.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <hwy/targets.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The best instruction set the library's vector loops were compiled for
// and this processor runs, recorded in every program's output, so that a
// table says which code it timed.
const bool kTargetRecorded = [] {
  // Highway gives better targets lower bits, so the lowest set bit is the best one: 0b1100 &
  // -0b1100 leaves 0b0100.
  const int64_t usable = hwy::SupportedTargets() & HWY_TARGETS;
  benchmark::AddCustomContext("vector_target", hwy::TargetName(usable & -usable));
  return true;
}();

int Rounds()
{
  const char* text = std::getenv("PYX_BENCH_ROUNDS");
  // Text that is not a number reads as 0 and is raised to 1 below.
  const int rounds = text ? std::atoi(text) : 9;
  return std::max(rounds, 1);
}

double Median(std::vector<double> iValues)
{
  std::sort(iValues.begin(), iValues.end());
  const size_t n = iValues.size();
  return n % 2 ? iValues[n / 2] : (iValues[n / 2 - 1] + iValues[n / 2]) / 2;
}

// bench/peers.py in serving mode: a case name per line in, the nanoseconds
// of one run per line out. Started on first use, ended with the program.
class PythonPeers {
 public:
  static PythonPeers& Get()
  {
    static PythonPeers sPeers;
    return sPeers;
  }

  double Time(const std::string& iCase)
  {
    if (!_in || !_out) throw std::runtime_error("bench/peers.py did not start");
    std::fprintf(_in, "%s\n", iCase.c_str());
    // Without the flush the name could stay in the buffer while both processes wait for each
    // other.
    std::fflush(_in);
    char line[128];
    if (!std::fgets(line, sizeof line, _out)) throw std::runtime_error("bench/peers.py ended: " + iCase);
    return std::strtod(line, nullptr) * 1e-9;
  }

 private:
  PythonPeers()
  {
    int toPeer[2];
    int fromPeer[2];
    if (pipe(toPeer) != 0 || pipe(fromPeer) != 0) return;
    _child = fork();
    if (_child == 0) {
      dup2(toPeer[0], 0);
      dup2(fromPeer[1], 1);
      // If the child kept this write end, its own input would never reach end of file.
      close(toPeer[1]);
      close(fromPeer[0]);
      // Debian's interpreter, where Debian's Pillow and scikit-image are.
      execl("/usr/bin/python3", "python3", PYX_BENCH_DIR "/peers.py", "--serve", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(toPeer[0]);
    // With this end still open here, fgets could not see the end of file when the child exits.
    close(fromPeer[1]);
    _in = fdopen(toPeer[1], "w");
    _out = fdopen(fromPeer[0], "r");
  }

  ~PythonPeers()
  {
    // Must precede waitpid: closing the pipe ends the child's input.
    if (_in) std::fclose(_in);
    if (_out) std::fclose(_out);
    if (_child > 0) waitpid(_child, nullptr, 0);
  }

  pid_t _child = -1;
  std::FILE* _in = nullptr;
  std::FILE* _out = nullptr;
};

}  // namespace

PYXBenchSide PYXTimedCall(std::function<void()> iRun, std::function<void()> iPrepare)
{
  return {[run = std::move(iRun), prepare = std::move(iPrepare)] {
    if (prepare) prepare();
    const auto start = std::chrono::steady_clock::now();
    run();
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }};
}

PYXBenchSide PYXPythonPeer(const std::string& iCase)
{
  return {[iCase] { return PythonPeers::Get().Time(iCase); }};
}

bool PYXBenchPeersAtDefaultThreads()
{
  const char* text = std::getenv("PYX_BENCH_PEER_THREADS");
  return text && std::strcmp(text, "default") == 0;
}

void PYXTimePair(benchmark::State& ioState, const PYXBenchSide& iOurs, const PYXBenchSide& iPeer)
{
  const int rounds = Rounds();
  std::vector<double> ours, peer, ratios;
  for (auto _ : ioState) {
    try {
      // One discarded run of each side, so first-call costs such as starting Python stay out of
      // the figures.
      iOurs.time();
      iPeer.time();
      for (int round = 0; round < rounds; ++round) {
        double a = 0;
        double b = 0;
        if (round % 2 == 0) {
          a = iOurs.time();
          b = iPeer.time();
        } else {
          b = iPeer.time();
          a = iOurs.time();
        }
        ours.push_back(a);
        peer.push_back(b);
        // Paired per round: ours 2, 4, 9 against 1, 4, 3 gives ratios 2, 1, 3 and median 2,
        // whereas the medians' ratio is 4/3.
        ratios.push_back(a / b);
      }
    } catch (const std::exception& iError) {
      ioState.SkipWithError(iError.what());
      return;
    }
    ioState.SetIterationTime(Median(ours));
  }
  ioState.counters["ours_ms"] = Median(ours) * 1e3;
  ioState.counters["peer_ms"] = Median(peer) * 1e3;
  ioState.counters["ratio"] = Median(ratios);
}
