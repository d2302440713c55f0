// An owning reference to a reference-counted object: gives its reference
// up with Release when it goes out of scope, so that no early return
// leaks one. Take over a reference the caller owns (a new object, or one
// returned by a creating operation); call release() to hand it on.
#pragma once

#include <memory>

#include "PYXBaseUnknown.h"

struct PYXRelease {
  void operator()(PYXBaseUnknown* iObject) const { iObject->Release(); }
};

template <typename T>
using PYXReference = std::unique_ptr<T, PYXRelease>;
