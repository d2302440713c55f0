// Everything the library exports, in one include.
#pragma once

#include "PYXMMediaPixelImage.h"
#include "PYXMMediaImagePixelFormat.h"
#include "PYXMMediaImageProcessor.h"
#include "PYXMMediaRasterProcessorExport.h"
