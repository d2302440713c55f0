/*
 * Draws a step's progress over and over on one terminal line, using a carriage return to go back
 * to its start. Bars are drawn by DrawBar when the library calls it, seconds by Tick on its own
 * thread; both read the one ProgressState under its lock. Begin resets that state, and EndProgress
 * clears active, joins the thread and ends the line.
 */
#include "Progress.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

constexpr int kBarWidth = 30;
constexpr std::chrono::milliseconds kRedrawInterval{250};

struct ProgressState {
  std::mutex lock;
  std::condition_variable stop;
  std::string label;
  // -1 matches no real percentage or second, so the first value of a new step is drawn.
  int shownPercent = -1;
  int shownSeconds = -1;
  bool active = false;
  bool ticking = false;  // an activity's seconds, drawn by the ticker
  bool drawn = false;
  std::thread ticker;
};

ProgressState& State()
{
  static ProgressState state;
  return state;
}

bool OnTerminal() { return isatty(fileno(stderr)) != 0; }

void DrawBar(float iFraction)
{
  ProgressState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (!state.active) return;
  const float fraction = iFraction > 1.0f ? 1.0f : iFraction >= 0.0f ? iFraction : 0.0f;  // NaN gives 0
  // Rounds to the nearest percent: 0.456 gives 46, which fills 46 * 30 / 100 = 13 of the 30
  // places. Calls that leave the percentage unchanged draw nothing.
  const int percent = static_cast<int>(fraction * 100.0f + 0.5f);
  if (percent == state.shownPercent) return;
  state.shownPercent = percent;
  const int filled = percent * kBarWidth / 100;
  // The precision cuts the row of marks to the filled part and the width pads the rest with
  // blanks, so the literal must be at least kBarWidth long.
  std::fprintf(stderr, "\r%-12s [%.*s%*s] %3d%%", state.label.c_str(), filled, "##############################",
               kBarWidth - filled, "", percent);
  std::fflush(stderr);
  state.drawn = true;
}

void Tick()
{
  ProgressState& state = State();
  const auto start = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> guard(state.lock);
  while (state.active) {
    const int seconds =
        static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count());
    // Nothing is drawn for a step that ends within its first second.
    if (seconds >= 1 && seconds != state.shownSeconds) {
      state.shownSeconds = seconds;
      std::fprintf(stderr, "\r%s ... %d s", state.label.c_str(), seconds);
      std::fflush(stderr);
      state.drawn = true;
    }
    // Waiting releases the lock, which lets EndProgress clear active; its notification then ends
    // the wait early. A spurious wake-up only runs the checks again.
    state.stop.wait_for(guard, kRedrawInterval);
  }
}

void Begin(const std::string& iLabel, bool iTicking)
{
  ProgressState& state = State();
  {
    // A bar that follows a bar goes on in the same line.
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.active && !state.ticking && !iTicking) {
      state.label = iLabel;
      state.shownPercent = -1;
      return;
    }
  }
  // EndProgress takes the same non-recursive lock, so the guard above must be gone by now.
  EndProgress();
  std::lock_guard<std::mutex> guard(state.lock);
  state.ticking = iTicking;
  state.label = iLabel;
  state.shownPercent = -1;
  state.shownSeconds = -1;
  state.drawn = false;
  state.active = true;
}

}  // namespace

PYXMMIProgress StartProgress(const std::string& iLabel)
{
  if (!OnTerminal()) return nullptr;
  Begin(iLabel, false);
  return &DrawBar;
}

bool StartActivity(const std::string& iLabel)
{
  if (!OnTerminal()) return false;
  ProgressState& state = State();
  {
    // Inside a longer step (the demo's bar) that step stays on show.
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.active) return false;
  }
  Begin(iLabel, true);
  // Begin has to set active first, or Tick would find it false and return at once.
  state.ticker = std::thread(Tick);
  return true;
}

void EndProgress()
{
  ProgressState& state = State();
  std::thread ticker;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    if (!state.active) return;
    state.active = false;
    // The thread is moved out under the lock but joined outside it, because Tick needs the lock to
    // leave its loop. Joining before the newline keeps a last redraw from landing after it.
    ticker = std::move(state.ticker);
  }
  state.stop.notify_all();
  if (ticker.joinable()) ticker.join();
  std::lock_guard<std::mutex> guard(state.lock);
  if (state.drawn) std::fputc('\n', stderr);
  state.drawn = false;
}
