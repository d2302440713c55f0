/*
 * Builds joined strings and substrings as new objects and searches by byte position, leaving the
 * operands unchanged.
 */
#include "PYXUnicodeString.h"

PYXUnicodeString PYXUnicodeString::operator+(const char* iText) const
{
  PYXUnicodeString result(*this);
  if (iText) result._text += iText;
  return result;
}

PYXUnicodeString PYXUnicodeString::operator+(const PYXUnicodeString& iOther) const
{
  PYXUnicodeString result(*this);
  result._text += iOther._text;
  return result;
}

int PYXUnicodeString::SearchSubString(const PYXUnicodeString& iPattern, int iStart, PYXSearchMode iMode) const
{
  // A start equal to the length is accepted, so an empty pattern can still be found at the end.
  if (iStart < 0 || static_cast<size_t>(iStart) > _text.size()) return -1;
  // The backward search covers the whole string; the next test rejects a last match that begins
  // before iStart.
  const size_t found = iMode == PYXSearchBackward ? _text.rfind(iPattern._text) : _text.find(iPattern._text, iStart);
  if (found == std::string::npos || found < static_cast<size_t>(iStart)) return -1;
  return static_cast<int>(found);
}

PYXUnicodeString PYXUnicodeString::SubString(int iStart, int iLength) const
{
  PYXUnicodeString result;
  if (iStart < 0 || static_cast<size_t>(iStart) >= _text.size()) return result;
  // substr clips a length that runs past the end.
  result._text = iLength < 0 ? _text.substr(iStart) : _text.substr(iStart, static_cast<size_t>(iLength));
  return result;
}
