// Everything the library exports, in one include.
#pragma once

#include "PYXMMediaPixelImage.h"
#include "PYXMMGenericFilter.h"
#include "PYXMMIResize.h"
#include "PYXMMResizeEngine.h"
#include "PYXMMWeightsTable.h"
#include "PYXMMediaImagePixelFormat.h"
#include "PYXMMediaImageProcessor.h"
#include "PYXMMediaRasterProcessorExport.h"
#include "PYXPrintStreamDecoders.h"
#include "PYXPrintStreamEncoders.h"
#include "PYXPrtImageIterator.h"
