// The creating frame and the library's start-up hook.
#include "PYXMMediaImageProcessor.h"

namespace {

bool IsCreatableSource(const PYXPixelImage& iImage)
{
  const PYXPixelImageFormat format = iImage.GetFormat();
  return format != Bilevel && format != Unsupported;
}

// Duplicates iImage, runs iOperation on the copy and hands the copy over,
// or releases it and gives null when the operation fails.
template <typename Operation>
PYXPixelImage* CreateByRunningInPlace(const PYXPixelImage& iImage, Operation iOperation)
{
  if (!IsCreatableSource(iImage)) return nullptr;
  PYXPixelImage* copy = iImage.Duplicate();
  if (!copy) return nullptr;
  if (FAILED(iOperation(*copy))) {
    copy->Release();
    return nullptr;
  }
  return copy;
}

}  // namespace

PYXPixelImage* PYXMMediaImageProcessor::CreateFiltered(const PYXPixelImage& iImage, PYXMMIFilterType iType,
                                                       int iCount, PYXMMIProgress iProgress)
{
  return CreateByRunningInPlace(
      iImage, [&](PYXPixelImage& ioCopy) { return Filter(ioCopy, iType, iCount, iProgress, 1); });
}

PYXPixelImage* PYXMMediaImageProcessor::CreateAntialiased(const PYXPixelImage& iImage, int iLevel,
                                                          PYXMMIProgress iProgress)
{
  return CreateByRunningInPlace(iImage,
                                [&](PYXPixelImage& ioCopy) { return Antialiase(ioCopy, iLevel, iProgress, 1); });
}

PYXPixelImage* PYXMMediaImageProcessor::CreateResampled(const PYXPixelImage&, int, int, PYXMMIResampleType,
                                                        PYXMMIProgress)
{
  return nullptr;
}

#if defined(_WIN32)
#include <windows.h>

// The library keeps no per-thread state, so thread notifications are only cost.
BOOL WINAPI DllMain(HINSTANCE iInstance, DWORD iReason, LPVOID)
{
  if (iReason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(iInstance);
  return TRUE;
}
#endif
