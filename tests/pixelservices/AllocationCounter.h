// Counts the allocations of the test program, so that a test can check
// that a stretch of code allocates nothing.
#pragma once

/// The number of calls of the global operator new so far.
long AllocationCount();
