// Line art: an 8-bit grey image becomes a 1-bit image by a fixed threshold,
// in place.
#pragma once
#include <cstdint>
#include <span>

#include "imaging/ibitmap.h"

// Grey values above this print white.
inline constexpr int kLineartThreshold = 220;

// Converts `lines` grey lines of `width` bytes into 1-bit lines of
// `outLineBytes` bytes packed from the start of `image`. Pixels past the
// width, and whole bytes past (width + 7) / 8, are 0; pixels beyond
// 8 x outLineBytes are dropped. `image` must hold the larger of the two
// layouts. Returns 1; 0 when it does not.
int iBitmap_GrayToLineart(iBitmap& bitmap, std::span<std::uint8_t> image, int outLineBytes,
                          int width, int lines);
