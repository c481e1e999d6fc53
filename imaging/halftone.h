// Page halftone: an 8-bit grey image (one byte per pixel, 255 white) becomes
// a 1-bit image (first pixel in the most significant bit, 1 white) in place,
// by a threshold table adjusted to the job's density.
#pragma once
#include <cstdint>
#include <span>

#include "imaging/ibitmap.h"

// Converts `lines` grey lines of `width` bytes, stored one after the other in
// `image`, into 1-bit lines of (width + 7) / 8 bytes packed from the start of
// `image`; bits past the width are 0. Line k uses table row
// (firstTableRow + k) mod tableHeight, so a page cut into blocks continues
// the pattern. The table is read, never changed: every entry t is taken as
// 255 - g[t], g the density's gamma curve. A pixel prints white when it is
// 255, or not 0 and at least its entry.
// Returns 1; 0 when the image or the table is smaller than stated.
int iBitmap_GrayToHalftone(iBitmap& bitmap, std::span<std::uint8_t> image, int resolution,
                           int density, std::span<const std::uint8_t> table, int tableWidth,
                           int tableHeight, int firstTableRow, int width, int lines);
