// Owning handle for reference-counted images: releases its reference when
// it goes out of scope, so that no early return or error leaks an image.
#pragma once

#include <memory>

#include "PYXPixelImage.h"

struct ImageRelease {
  void operator()(PYXPixelImage* iImage) const
  {
    if (iImage) iImage->Release();
  }
};

using ImageHandle = std::unique_ptr<PYXPixelImage, ImageRelease>;
