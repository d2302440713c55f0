// The module's functions, one registration per family, as the tool has one
// file per command family.
#pragma once

#include <pybind11/pybind11.h>

namespace pyxraster {

namespace py = pybind11;

void BindFileFunctions(py::module_& m);      // read, write
void BindToneFunctions(py::module_& m);      // tone, grey, dither, mask
void BindFilterFunctions(py::module_& m);    // filter, convolve
void BindGeometryFunctions(py::module_& m);  // resize, fit, mirror, crop
void BindCompareFunction(py::module_& m);    // compare, CompareResult
void BindCodecFunctions(py::module_& m);     // draw, g4_encode, g4_decode, eps, bmp, ascii85_*, rle_*

}  // namespace pyxraster
