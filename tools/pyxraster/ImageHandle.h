// Owning handle for reference-counted images: releases its reference when
// it goes out of scope, so that no early return or error leaks an image.
#pragma once

#include <memory>

#include "PYXPixelImage.h"
#include "PYXReference.h"

using ImageHandle = PYXReference<PYXPixelImage>;
