// Counts the allocations of the test program, so that a test can check
// that a stretch of code allocates nothing.
#pragma once

#include <cstddef>

/// The number of calls of the global operator new so far.
long AllocationCount();

/// The largest size asked of the global operator new since the last call
/// of ResetLargestAllocation (or the start).
size_t LargestAllocation();
void ResetLargestAllocation();
