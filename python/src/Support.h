// What every function of the module shares: running work without the GIL
// with the tool's errors turned into Python ones, parameters given as Python
// values, and the frame of the operations that change an image in place.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "PYXPixelImage.h"
#include "ToolError.h"

namespace pyxraster {

namespace py = pybind11;

enum class Failure { Value, File };

// Runs iWork with the GIL released and turns the tool's errors into Python
// ones: ValueError, or OSError for the file functions. std::bad_alloc
// becomes MemoryError through pybind11.
template <typename Work>
auto WithoutGil(Failure iKind, Work&& iWork) -> decltype(iWork())
{
  try {
    py::gil_scoped_release release;
    return iWork();
  } catch (const ToolError& e) {
    if (iKind == Failure::File) {
      PyErr_SetString(PyExc_OSError, e.what());
      throw py::error_already_set();
    }
    throw py::value_error(e.what());
  }
}

// Parameter checks that run before any work, with the GIL.
template <typename Check>
void Checked(Check&& iCheck)
{
  try {
    iCheck();
  } catch (const ToolError& e) {
    throw py::value_error(e.what());
  }
}

// iValue as a T, or TypeError saying what was expected (pybind11's own
// message names C++ types).
template <typename T>
T Cast(const py::handle& iValue, const std::string& iExpected)
{
  try {
    return iValue.cast<T>();
  } catch (const py::cast_error&) {
    throw py::type_error(iExpected + ", not " + py::str(py::type::of(iValue).attr("__name__")).cast<std::string>());
  }
}

template <typename Map>
typename Map::mapped_type Lookup(const Map& iMap, const std::string& iName, const std::string& iWhat)
{
  auto found = iMap.find(iName);
  if (found != iMap.end()) return found->second;
  std::string names;
  for (const auto& entry : iMap) names += (names.empty() ? "" : ", ") + entry.first;
  throw py::value_error("bad " + iWhat + " '" + iName + "': use " + names);
}

/// A size as the tool reads it: "WxH", or a (width, height) pair written out
/// that way, so that both go through one rule.
void SizeOf(const py::handle& iSize, int& oWidth, int& oHeight);

/// A colour as the tool reads it: a string, or channels (0-255) written out
/// as "R,G,B[,A]" or "G[,A]".
std::string ColourText(const py::handle& iColour);

/// Runs iOperation on a copy of iImage, or on iImage itself (inplace=True),
/// or on out=. The library works on the array's own buffer when its layout
/// allows; otherwise on a contiguous copy that is copied back. An operation
/// that changes the format (filters that make the image grey, grey, dither)
/// gives a new array; with out= it must have the result's shape and dtype,
/// and in place is then refused, the image left as it was.
py::array InPlace(const std::string& iName, const py::handle& iImage, const py::object& iOut, bool iInPlace,
                  const std::function<void(PYXPixelImage&)>& iOperation);

}  // namespace pyxraster
