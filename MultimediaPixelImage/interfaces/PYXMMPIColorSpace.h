// A colour space description handed to the colour transforms.
#pragma once

class PYXMMPIColorSpace {
 public:
  /// Mode values understood by PYXMMColorTransform.
  enum : int {
    ModeUndefined = 0,
    /// CIE XYZ relative to a D65 white of Y = 1.
    ModeXYZ_D65 = 10,
  };

  /// A new colour space of mode ModeUndefined; the caller deletes it.
  static PYXMMPIColorSpace* CreateColorSpaceW();

  int GetMode() const { return _mode; }
  void SetMode(int iMode) { _mode = iMode; }

 private:
  int _mode = ModeUndefined;
};
