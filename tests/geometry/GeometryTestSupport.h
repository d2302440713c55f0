// Small helpers shared by the geometry tests.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "PYXCheck.h"
#include "PYXMMGenericFilter.h"
#include "PYXPixelImage.h"

// A kernel given as a function, for kernels made up for one test.
class FunctionFilter : public PYXMMGenericFilter {
 public:
  FunctionFilter(double iWidth, std::function<double(double)> iFunction)
      : PYXMMGenericFilter(iWidth), _function(std::move(iFunction))
  {
  }
  double Evaluate(double iX) override { return _function(iX); }

 private:
  std::function<double(double)> _function;
};

// Holds one reference to an image and gives it up at the end of the scope.
class ImageHolder {
 public:
  explicit ImageHolder(PYXPixelImage* iImage = nullptr) : _image(iImage) {}
  ~ImageHolder()
  {
    if (_image) _image->Release();
  }
  ImageHolder(const ImageHolder&) = delete;
  ImageHolder& operator=(const ImageHolder&) = delete;
  PYXPixelImage* get() const { return _image; }
  PYXPixelImage* operator->() const { return _image; }
  explicit operator bool() const { return _image != nullptr; }

 private:
  PYXPixelImage* _image;
};

// Every check report made while it lives, in order.
struct CheckReport {
  std::string kind;
  std::string expression;
  std::string file;
  int line;
  bool operator==(const CheckReport&) const = default;
};

class CheckRecorder {
 public:
  CheckRecorder() : _previous(PYXSetCheckReporter(&Record)) { Reports().clear(); }
  ~CheckRecorder() { PYXSetCheckReporter(_previous); }
  CheckRecorder(const CheckRecorder&) = delete;
  CheckRecorder& operator=(const CheckRecorder&) = delete;
  static std::vector<CheckReport>& Reports()
  {
    static std::vector<CheckReport> reports;
    return reports;
  }

 private:
  static void Record(const char* iKind, const char* iExpression, const char* iFile, int iLine)
  {
    Reports().push_back(CheckReport{iKind, iExpression, iFile, iLine});
  }
  PYXCheckReporter _previous;
};

// The raw bytes of an image's pixels (byte or float formats).
inline std::vector<unsigned char> PixelBytes(const PYXPixelImage& iImage)
{
  int width = 0;
  int height = 0;
  iImage.GetSize(width, height);
  const size_t count = static_cast<size_t>(width) * height * iImage.GetbytesPerPixel();
  const unsigned char* bytes = iImage.GetPixelsToRead();
  if (!bytes) bytes = reinterpret_cast<const unsigned char*>(iImage.GetFloatingPixelsToRead());
  if (!bytes) return {};
  return std::vector<unsigned char>(bytes, bytes + count);
}
