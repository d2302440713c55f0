// Planes of samples to interleaved pixels and back, for the codecs that
// store an image plane by plane (internal to the library). Vector code for
// the best instruction set the processor has is chosen at run time; every
// target moves the same bytes.
#pragma once

#include <cstddef>

/// Interleaves iChannels (1 to 4) planes, each of iCount samples and
/// iStride bytes after the one before, into iCount pixels of iChannels
/// bytes at oPixels.
void PYXInterleavePlanes(const unsigned char* iPlanes, std::size_t iStride, std::size_t iChannels,
                         std::size_t iCount, unsigned char* oPixels);

/// Splits iCount pixels of iChannels (3 or 4) bytes into iChannels planes
/// of iCount samples, iStride bytes apart, at oPlanes.
void PYXDeinterleavePixels(const unsigned char* iPixels, std::size_t iChannels, std::size_t iCount,
                           unsigned char* oPlanes, std::size_t iStride);
