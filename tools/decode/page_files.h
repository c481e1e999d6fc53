// Decoded pages as files: PBM for tools, and a 1-bit greyscale PNG for
// people who look at pages in an ordinary image viewer.
#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace rh5k::decode {

// bits: height lines of (width + 7) / 8 bytes, 1 = black (the printer's
// polarity). False with a message when the file cannot be written.
bool WritePngPage(const std::string& path, std::uint32_t width, std::uint32_t height,
                  std::span<const std::uint8_t> bits, std::string& error);

enum class PageFormat { kPbm, kPng };

// Writes the page next to `path` and renames it into place once complete, so
// a reader never sees half a page. False with a message.
bool WritePageFile(const std::string& path, PageFormat format, std::uint32_t width,
                   std::uint32_t height, std::span<const std::uint8_t> bits, std::string& error);

}  // namespace rh5k::decode
