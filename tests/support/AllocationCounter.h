// Counts the allocations of the test program, so that a test can check
// that a stretch of code allocates nothing, or how much it allocates.
// Calls of the library resolve to the same counting operator new.
#pragma once

#include <cstddef>

/// The number of calls of the global operator new (and new[]) so far.
long AllocationCount();

/// The largest size asked of the global operator new since the last call
/// of ResetLargestAllocation (or the start).
size_t LargestAllocation();
void ResetLargestAllocation();
