/*
 * Routes both kinds of failed check through one replaceable function pointer, which starts out as
 * the standard error writer.
 */
#include "PYXCheck.h"

#include <atomic>
#include <cstdio>

namespace {

void WriteToStandardError(const char* iKind, const char* iExpression, const char* iFile, int iLine)
{
  std::fprintf(stderr, "check %s failed: %s (%s:%d)\n", iKind ? iKind : "?", iExpression ? iExpression : "",
               iFile ? iFile : "", iLine);
}

// The one process-wide reporter; atomic so that reporting and replacing it
// from different threads is well defined.
std::atomic<PYXCheckReporter> gReporter{&WriteToStandardError};

void Report(const char* iKind, const char* iExpression, const char* iFile, int iLine)
{
  // The pointer is loaded once and can be called without a null test, because PYXSetCheckReporter
  // never stores null.
  gReporter.load()(iKind, iExpression, iFile, iLine);
}

}  // namespace

PYXCheckReporter PYXSetCheckReporter(PYXCheckReporter iReporter)
{
  // A single exchange ensures that two threads replacing the reporter each get back the one they
  // actually displaced.
  return gReporter.exchange(iReporter ? iReporter : &WriteToStandardError);
}

void Check_TRUE_Failed__(const char* iExpression, const char* iFile, int iLine, const char*)
{
  Report("TRUE", iExpression, iFile, iLine);
}

void Check_Pointer_Failed__(const char* iExpression, const char* iFile, int iLine, const char*)
{
  Report("Pointer", iExpression, iFile, iLine);
}
