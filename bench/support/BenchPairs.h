// Cases of ours timed against their peers in pairs.
//
// A pair is one Google Benchmark entry (one iteration, manual time) that
// runs its two sides alternately, round after round, and reports the
// median of each side and the median of the per-round ratios ours / peer as
// counters ours_ms, peer_ms and ratio. Interleaving makes both sides of a
// round see the same machine: on a shared machine memory bandwidth and
// clock speed drift within seconds, and a ratio of medians taken minutes
// apart drifts with them. The side that goes first alternates too.
//
// Both sides are timed in steady state: each runs once untimed before the
// rounds, so that the buffers it keeps are allocated and mapped, and a
// side's prepare step (copying a fresh input, say) runs untimed before each
// timed call.
//
// Environment: PYX_BENCH_ROUNDS (default 9) rounds per pair;
// PYX_BENCH_PEER_THREADS=default lets the peers use their default thread
// count (the informational table), otherwise they are held to one thread,
// as the library starts no threads.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

struct PYXBenchSide {
  /// Seconds of one timed call.
  std::function<double()> time;
};

/// A side from a call timed here; iPrepare (may be empty) runs untimed
/// before every call.
PYXBenchSide PYXTimedCall(std::function<void()> iRun, std::function<void()> iPrepare = {});

/// A side timed by bench/peers.py (Pillow, scikit-image), which runs the
/// named case and reports its own time, so that starting Python and moving
/// data through the pipe are not counted.
PYXBenchSide PYXPythonPeer(const std::string& iCase);

/// Runs the pair in a benchmark registered with PYX_BENCH_PAIR.
void PYXTimePair(benchmark::State& ioState, const PYXBenchSide& iOurs, const PYXBenchSide& iPeer);

/// True when the peers may use their default thread count.
bool PYXBenchPeersAtDefaultThreads();

/// OpenCV's setting for the peers: 0 (no threads of its own) or -1 (its
/// default).
inline int PYXBenchOpenCVThreads() { return PYXBenchPeersAtDefaultThreads() ? -1 : 0; }

#define PYX_BENCH_PAIR(function, name) \
  BENCHMARK(function)->Name(name)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond)
