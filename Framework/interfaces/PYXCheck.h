// Check reporters: how internal consistency checks are reported.
//
// Both reporters return to their caller, which then takes its own failure
// path. What a report does is process-wide and settable: by default it
// writes one line to standard error; tests install their own reporter to
// record reports.
#pragma once

/// Receives every report. iKind is "TRUE" or "Pointer"; iExpression the
/// checked expression as text; iFile and iLine where the check stands.
typedef void (*PYXCheckReporter)(const char* iKind, const char* iExpression, const char* iFile, int iLine);

/// Installs iReporter and returns the one it replaces. Null restores the
/// default reporter. Safe to call from any thread.
PYXCheckReporter PYXSetCheckReporter(PYXCheckReporter iReporter);

/// Reports a check that evaluated to false. iExtra is accepted and ignored.
void Check_TRUE_Failed__(const char* iExpression, const char* iFile, int iLine, const char* iExtra);

/// Reports a pointer that was null where it must not be. iExtra is ignored.
void Check_Pointer_Failed__(const char* iExpression, const char* iFile, int iLine, const char* iExtra);
