#include "Progress.h"

#include <cstdio>

#include <unistd.h>

namespace {

// The library's progress callback is a plain function pointer, so the bar
// being drawn is this one process-wide state; the tool runs one operation
// at a time.
std::string gLabel;
int gShown = -1;
bool gActive = false;

void Draw(float iFraction)
{
  const float fraction = iFraction > 1.0f ? 1.0f : iFraction >= 0.0f ? iFraction : 0.0f;  // NaN gives 0
  const int percent = static_cast<int>(fraction * 100.0f + 0.5f);
  if (percent == gShown) return;
  gShown = percent;
  constexpr int kWidth = 30;
  const int filled = percent * kWidth / 100;
  std::fprintf(stderr, "\r%-12s [%.*s%*s] %3d%%", gLabel.c_str(), filled, "##############################",
               kWidth - filled, "", percent);
  std::fflush(stderr);
}

}  // namespace

void (*StartProgress(const std::string& iLabel))(float)
{
  if (!isatty(fileno(stderr))) return nullptr;
  gLabel = iLabel;
  gShown = -1;
  gActive = true;
  return &Draw;
}

void EndProgress()
{
  if (!gActive) return;
  if (gShown >= 0) std::fputc('\n', stderr);
  gActive = false;
}
