// pyxraster: the library's operations on NumPy arrays.
//
// Every function is named as the tool's command and takes the same
// parameters, with the same defaults and ranges; failures raise ValueError
// (bad parameter or image), OSError (a file), TypeError (a value of the
// wrong type) or MemoryError with the tool's words. Work on pixels runs with
// the GIL released, so calls from several threads run at once (two calls
// must not share an output array).
#include "Functions.h"

PYBIND11_MODULE(pyxraster, m)
{
  // Each docstring starts with its own signature, in Python's terms.
  pybind11::options options;
  options.disable_function_signatures();
  m.doc() =
      "The raster-image library on NumPy arrays.\n\n"
      "Images are arrays: uint8 (h, w) L, (h, w, 2) LA, (h, w, 3) RGB, (h, w, 4) RGBA; float32 (h, w, 3|4)\n"
      "RGBFloat/RGBAFloat; bool (h, w) Bilevel with True black. Functions are named as the pyxraster tool's\n"
      "commands and take the same parameters; errors raise ValueError, OSError, TypeError or MemoryError\n"
      "with the tool's words. Results are new arrays; the in-place operations also take out= or inplace=True.";
  m.attr("__version__") = PYX_VERSION;

  pyxraster::BindFileFunctions(m);
  pyxraster::BindToneFunctions(m);
  pyxraster::BindFilterFunctions(m);
  pyxraster::BindGeometryFunctions(m);
  pyxraster::BindCompareFunction(m);
  pyxraster::BindCodecFunctions(m);
}
