// A progress bar on standard error, shown only when it is a terminal.
#pragma once

#include <string>

/// Starts a bar labelled iLabel and returns the callback to hand to the
/// library as iProgress (null when standard error is not a terminal).
void (*StartProgress(const std::string& iLabel))(float);

/// Ends the bar started last (a no-op when none is shown).
void EndProgress();
