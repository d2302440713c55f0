// Everything the pixel image stand-in offers, in one include.
#pragma once

#include "CCITT.h"
#include "PYXAtomicFile.h"
#include "PYXFramework.h"
#include "PYXImageFile.h"
#include "PYXMMColorTransform.h"
#include "PYXMMPIColorSpace.h"
#include "PYXMMPIImagePixelIterator.h"
#include "PYXMMPIPixelColor.h"
#include "PYXMMPIPixelColorSpec.h"
#include "PYXMMPIPixelImageAccess.h"
#include "PYXPixelImage.h"
#include "PYXPixelImageFormat.h"
#include "PYXPixelLimit.h"
#include "PYXT4Codes.h"
