// Turning a 1-bit page image by 90 degrees.
#pragma once
#include <cstdint>
#include <span>

// Turns a 1-bit image (MSB leftmost, 1 = white) clockwise: target pixel
// (X, Y) is source pixel (Y, height - 1 - X), so the source's top left corner
// becomes the target's top right. The target is height pixels wide and width
// lines tall. Works 8 lines by 8 columns at a time through lookups, never bit
// by bit. Bits of the target beyond the image (a height that is not a
// multiple of 8, padding of a line) are white. `direction` is only logged.
// Returns false, writing nothing, when a buffer is smaller than its image.
bool Band_Rotate90(std::span<const std::uint8_t> source, std::span<std::uint8_t> target,
                   std::uint32_t sourceLineBytes, std::uint32_t targetLineBytes,
                   std::uint32_t width, std::uint32_t height, int direction);
