// Records the check reports of the library while a test runs.
#pragma once

#include <string>
#include <vector>

#include "PYXCheck.h"

/// One report of Check_TRUE_Failed__ or Check_Pointer_Failed__.
struct CheckReport {
  std::string kind;
  std::string expression;
  std::string file;
  int line;
  bool operator==(const CheckReport&) const = default;
};

/// Takes every check report made while it lives, in order.
class CheckRecorder {
 public:
  CheckRecorder() : _previous(PYXSetCheckReporter(&Record)) { Reports().clear(); }
  ~CheckRecorder() { PYXSetCheckReporter(_previous); }
  CheckRecorder(const CheckRecorder&) = delete;
  CheckRecorder& operator=(const CheckRecorder&) = delete;
  const std::vector<CheckReport>& reports() const { return Reports(); }

 private:
  static std::vector<CheckReport>& Reports()
  {
    static std::vector<CheckReport> reports;
    return reports;
  }

  static void Record(const char* iKind, const char* iExpression, const char* iFile, int iLine)
  {
    Reports().push_back(CheckReport{iKind, iExpression, iFile, iLine});
  }
  PYXCheckReporter _previous;
};
