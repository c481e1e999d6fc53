// Grey conversion: lines of a BMP pixel array of any depth become 8-bit grey
// lines (255 white).
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "imaging/ibitmap.h"

// Luminance weights in hundredths, applied to 8-bit channels.
inline constexpr int kGrayWeightRed = 30;
inline constexpr int kGrayWeightGreen = 53;
inline constexpr int kGrayWeightBlue = 17;
// The same for the 5-bit channels of 16-bit pixels, which scale 31 to 248.
inline constexpr int kGray555WeightRed = 240;
inline constexpr int kGray555WeightGreen = 424;
inline constexpr int kGray555WeightBlue = 136;

// Converts `lines` lines of `width` pixels. Source lines start every
// srcLineBytes bytes, target lines every trgLineBytes; target bytes past the
// width are left alone. By bit depth: 1 (bit 1 white, 0 black, first pixel in
// the high bit), 4 and 8 (colour table entries of blue, green, red, reserved;
// 4-bit lines start with the high nibble; an index past the table is black),
// 16 (little-endian 5-5-5, red in the high bits), 24 and 32 (blue, green, red
// and for 32 bits an ignored byte). Any other depth leaves the target alone.
// Returns 1; 0 when the buffers are smaller than the lines stated.
int iBitmap_ImageToGray(iBitmap& bitmap, std::span<const std::uint8_t> source,
                        std::span<std::uint8_t> target, std::span<const std::uint8_t> colorTable,
                        int width, int lines, int srcLineBytes, int trgLineBytes, int bitDepth);

// The first of `width` 24-bit pixels (blue, green, red) whose red is above
// `minimum` and, less `difference` (not below 0), above both blue and green;
// `width` when there is none. Lines of text pages have none: this only finds
// where a closer look is worth it.
std::size_t iBitmap_FindRedPixel(const std::uint8_t* line, std::size_t width, std::uint8_t difference,
                                 std::uint8_t minimum);
