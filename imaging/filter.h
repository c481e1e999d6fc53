// 3 x 3 convolution of an 8-bit grey image, in place.
#pragma once
#include <array>
#include <cstdint>
#include <span>

#include "imaging/ibitmap.h"

using FilterKernel3x3 = std::array<std::int8_t, 9>;

// The edge kernel of the quality mode: it sums to 0, so a flat area becomes
// 0 and a dark pixel among light ones becomes bright.
inline constexpr FilterKernel3x3 kQualityEdgeKernel = {2, 1, 2, 1, -12, 1, 2, 1, 2};

// Filters `lines` lines of `width` bytes. Each pixel becomes the kernel's
// weighted sum of its neighbourhood (first kernel row on the line above,
// middle entry on the pixel) divided by the kernel's sum taken as a signed
// 8-bit value (at least 1), truncated toward zero and clamped to 0..255.
// Beyond the image's edges the edge pixels stand in for their missing
// neighbours. Returns the number of lines filtered; 0 on failure.
int iBitmap_ApplyFilter3x3(iBitmap& bitmap, std::span<std::uint8_t> image, int width, int lines,
                           const FilterKernel3x3& kernel);
