// A narrow (UTF-8) string, used for file names.
#pragma once

#include <string>

class PYXString {
 public:
  PYXString() = default;
  /// Copies iText; null gives the empty string.
  PYXString(const char* iText) : _text(iText ? iText : "") {}
  operator const char*() const { return _text.c_str(); }

 private:
  std::string _text;
};
