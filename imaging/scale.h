// Bilinear scaling of images too large to hold twice: the caller feeds the
// source in blocks of lines, one call per block, and receives the target
// lines each block completes. The imaging object keeps the source lines still
// needed from one block to the next.
#pragma once
#include <cstdint>
#include <span>

#include "imaging/ibitmap.h"

// Source lines carried from one block to the next, at most.
inline constexpr int kScaleCarryLines = 100;

// Scales one block of `lines` source lines by xRate and yRate (target size /
// source size) into `target`, and returns the number of target lines written
// there. The first call of a series sets the geometry; every call of the
// series passes the same. Pixels have bitDepth / 8 bytes from 8 bits up, else
// 1, each interpolated on its own. Lines start every srcLineBytes bytes in
// `source` and every trgLineBytes in `target`.
// The last target lines of a block may blend in the source line after the
// block: it is read from `source` when the span holds it, else the block's
// last line stands in. An empty `source` ends the series (returns 0).
// Returns 0 for geometry that does not fit the buffers.
int iBitmap_ScaleProcess(iBitmap& bitmap, std::span<const std::uint8_t> source, int srcWidth,
                         int srcHeight, int srcLineBytes, int lines, std::span<std::uint8_t> target,
                         int trgWidth, int trgLineBytes, float xRate, float yRate, int bitDepth);

// Ends the series: releases the scaling state. Returns 0.
int iBitmap_ScaleProcess(iBitmap& bitmap);
