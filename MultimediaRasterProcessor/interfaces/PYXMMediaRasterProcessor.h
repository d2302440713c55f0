// Everything the library exports, in one include, grouped by subsystem.
#pragma once

// Foundation: the pixel image library, export macros, the processing frame
// and the pixel-format helpers.
#include "PYXMMediaPixelImage.h"
#include "PYXMMediaRasterProcessorExport.h"
#include "PYXMMediaImagePixelFormat.h"
#include "PYXMMediaImageProcessor.h"

// Tone and colour: colour ramps, the 5 x 5 colour matrix (tone operations,
// grey conversion, masks and dithering are in PYXMMediaImageProcessor.h).
#include "PYXMMIColorRamp.h"
#include "PYX5X5ColorMatrix.h"

// Geometry: resampling kernels, weights tables, the resize engine, centre
// and fit (mirroring is in PYXMMediaImageProcessor.h).
#include "PYXMMGenericFilter.h"
#include "PYXMMWeightsTable.h"
#include "PYXMMResizeEngine.h"
#include "PYXMMIResize.h"

// Analysis: auto-crop and the image comparator.
#include "PYXMMICropping.h"
#include "PYXPixelImageComparator.h"

// Drawing: the RGBA helper, its shapes and triangles.
#include "PYXMMIHelperRGBA.h"
#include "PYXMMIRectangle2DP.h"
#include "PYXMMITriangle2DP.h"
#include "PYXMMICreateImage.h"

// Print streams: the image iterator, encoders and decoders.
#include "PYXPrtImageIterator.h"
#include "PYXPrintStreamEncoders.h"
#include "PYXPrintStreamDecoders.h"

// File formats and codecs: SGI files, Group 4, ICR rasters, bitmap handles.
#include "PYXRGBImageFile.h"
#include "PYXCCITTG4.h"
#include "PYXICRRaster.h"
#include "PYXBitmapHandle.h"
