// The filtering loops of the two resize passes (internal to the engine).
//
// Every destination channel is the sum, in double precision and in tap
// order, of source samples times the weights of a PYXMMWeightsTable,
// starting from 0.0. Byte channels store trunc(sum + 0.5) clamped to
// 0..255; float channels store the sum narrowed to float.
//
// The byte loops run vector code for the best instruction set the
// processor has, chosen at run time (the plain loops where there is none).
// It keeps each channel's sequence of multiplications and additions
// exactly as above (vector lanes are independent channels or pixels, and
// nothing is fused), so its bytes are those of the plain loops.
// It leaves out taps of weight zero, pads spans to a common tap count with
// such taps, and sums two destination rows over the union of their source
// rows with weight zero where a row does not read one: a byte times a zero
// weight is a zero, and adding a zero to a sum that started at +0.0
// changes no bit of it, so none of this shows.
#pragma once

#include <cstddef>

#include "PYXMMWeightsTable.h"

namespace PYXInternal {

/// Resizes iRows rows of iSrcWidth pixels of iChannels (3 or 4) channels
/// into rows of iDstWidth pixels; iTable maps destination to source
/// columns. Rows are contiguous in both buffers.
void PYXMMFilterRows(const unsigned char* iSrc, unsigned int iSrcWidth, unsigned char* oDst,
                     unsigned int iDstWidth, unsigned int iRows, int iChannels, const PYXMMWeightsTable& iTable);
void PYXMMFilterRows(const float* iSrc, unsigned int iSrcWidth, float* oDst, unsigned int iDstWidth,
                     unsigned int iRows, int iChannels, const PYXMMWeightsTable& iTable);

/// Resizes along columns: destination row y is the weighted sum of the
/// source rows that iTable gives for y. Both images have rows of
/// iRowLength samples (width times channels), contiguous; the source has
/// iSrcHeight rows (the byte loop's cache blocking depends on whether it
/// enlarges), the destination iDstHeight.
void PYXMMFilterColumns(const unsigned char* iSrc, unsigned char* oDst, size_t iRowLength, unsigned int iSrcHeight,
                        unsigned int iDstHeight, const PYXMMWeightsTable& iTable);
void PYXMMFilterColumns(const float* iSrc, float* oDst, size_t iRowLength, unsigned int iDstHeight,
                        const PYXMMWeightsTable& iTable);

/// Both passes, along rows and then along columns, of byte rows of
/// iChannels (3 or 4) channels: the bytes of PYXMMFilterRows into an image
/// of iDstWidth x iSrcHeight pixels followed by PYXMMFilterColumns.
/// iRowTable maps destination to source columns, iColumnTable destination
/// to source rows. The vector loops of fixed width do without that image:
/// rows filtered along rows are kept only while the destination rows that
/// read them are made, a few times the kernel's height (AVX2) or a band of
/// about the second-level cache's size (the other instruction sets);
/// elsewhere through a buffer of that image's size.
void PYXMMResizeRowsThenColumns(const unsigned char* iSrc, unsigned int iSrcWidth, unsigned int iSrcHeight,
                                unsigned char* oDst, unsigned int iDstWidth, unsigned int iDstHeight, int iChannels,
                                const PYXMMWeightsTable& iRowTable, const PYXMMWeightsTable& iColumnTable);

}  // namespace PYXInternal
