#include <cstdio>

#include "Commands.h"
#include "ToolError.h"

void CheckResult(HRESULT iResult, const std::string& iWhat)
{
  if (SUCCEEDED(iResult)) return;
  const char* reason = iResult == E_NOTIMPL ? "not implemented for this input" : "image or parameter not supported";
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(iResult));
  throw ToolError(iWhat + " failed: " + reason + " (" + code + ")");
}

int ParseChannels(const std::string& iText)
{
  if (iText == "all") return 1 | 2 | 4 | 8 | 16;
  int mask = 0;
  for (char c : iText) {
    switch (c) {
      case 'l': mask |= 1; break;
      case 'r': mask |= 2; break;
      case 'g': mask |= 4; break;
      case 'b': mask |= 8; break;
      case 'a': mask |= 16; break;
      default:
        throw ToolError("bad channel mask '" + iText + "': use the letters l, r, g, b, a or the word all");
    }
  }
  return mask;
}
