// A string of Unicode text held as UTF-8, with the few operations the
// library needs for building file names.
#pragma once

#include <string>

/// How SearchSubString walks: forward finds the first occurrence at or
/// after the start, backward the last occurrence that begins at or after it.
enum PYXSearchMode : int { PYXSearchForward = 0, PYXSearchBackward = 1 };

class PYXUnicodeString {
 public:
  PYXUnicodeString() = default;
  /// Copies iText (UTF-8); null gives the empty string.
  PYXUnicodeString(const char* iText) : _text(iText ? iText : "") {}
  PYXUnicodeString(const PYXUnicodeString&) = default;
  PYXUnicodeString& operator=(const PYXUnicodeString&) = default;

  PYXUnicodeString operator+(const char* iText) const;
  PYXUnicodeString operator+(const PYXUnicodeString& iOther) const;

  /// Position (in bytes) of iPattern, or -1 when absent or when iStart lies
  /// outside the string. Mode 1 (backward) finds the last occurrence, so
  /// that searching "." in "a.b.png" gives 3.
  int SearchSubString(const PYXUnicodeString& iPattern, int iStart, PYXSearchMode iMode) const;

  /// iLength bytes from iStart, clipped to the string; a negative length
  /// means "to the end", so SubString(0, SearchSubString(...)) keeps a whole
  /// name that has no match.
  PYXUnicodeString SubString(int iStart, int iLength) const;

  int GetLength() const { return static_cast<int>(_text.size()); }
  operator const char*() const { return _text.c_str(); }

 private:
  std::string _text;
};
