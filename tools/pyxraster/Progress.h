// Progress on standard error, shown only when it is a terminal: a bar for
// work that reports its fraction done, and a line with the seconds spent for
// work that reports nothing until it ends (reading and writing a file, the
// comparator), so that every long step shows a sign of life.
//
// One step is shown at a time: a bar replaces the step before it, and an
// activity started while another step is on show is not shown. The
// library's progress callback is a plain function pointer, so the step
// being drawn is one process-wide state, guarded by a lock because the
// seconds are redrawn by a thread of the tool while the library works.
#pragma once

#include <string>

#include "PYXMMediaRasterProcessor.h"

/// Starts a bar labelled iLabel and returns the callback to hand to the
/// library as iProgress (null when standard error is not a terminal).
PYXMMIProgress StartProgress(const std::string& iLabel);

/// Shows iLabel followed by the seconds spent (from the first second on),
/// redrawn until EndProgress; false, and nothing shown, when standard error
/// is not a terminal or another step is on show.
bool StartActivity(const std::string& iLabel);

/// Ends the step started last (a no-op when none is shown).
void EndProgress();

/// A step shown for the lifetime of the object.
class ProgressActivity {
 public:
  explicit ProgressActivity(const std::string& iLabel) : _shown(StartActivity(iLabel)) {}
  ~ProgressActivity()
  {
    if (_shown) EndProgress();
  }
  ProgressActivity(const ProgressActivity&) = delete;
  ProgressActivity& operator=(const ProgressActivity&) = delete;

 private:
  bool _shown;
};
