// Reading a whole BMP file into memory. The reader is the one place outside
// input meets the BMP layout: every size and offset a header names is checked
// against the bytes actually there before anything is read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "imaging/bmp_format.h"

// Sides and depths the reader takes. The side limit keeps line and picture
// sizes far from overflow; no real overlay comes near it.
inline constexpr std::int32_t kBmpMaxSide = 1 << 20;
inline constexpr int kBmpMaxIndexedDepth = 8;
inline constexpr size_t kBmpMaxColorEntries = 256;
inline constexpr std::uint32_t kBmpCompressionNone = 0;

struct BmpImage {
  BmpHeaders headers;
  std::vector<std::uint8_t> colorTable;  // 4 bytes an entry, at most 256 entries
  size_t lineBytes = 0;                  // padded
  std::vector<std::uint8_t> pixels;      // height lines, file order (bottom line first)
  int dpi = 0;

  std::span<const std::uint8_t> Line(size_t fileLine) const {
    return std::span<const std::uint8_t>(pixels).subspan(fileLine * lineBytes, lineBytes);
  }
};

// Takes apart the bytes of a BMP file: uncompressed, depth 1, 4, 8, 16, 24 or
// 32, height positive (bottom line first). Returns 1, or -3 for a header it
// cannot take and -5 for data shorter than the headers say; `error` then
// holds the reason.
int ParseBmp(std::span<const std::uint8_t> bytes, BmpImage& image, std::string& error);

// Reads and parses a file, logging the reason of a failure. Returns 1; -7
// empty name, -4 the file cannot be opened, -1 no memory, or ParseBmp's code.
int ReadBmpFile(const std::string& path, BmpImage& image);

// Exchanges line k with line lines - 1 - k for every k below lines / 2, so a
// bottom-first picture becomes top-first and back. Does nothing when the
// buffer is shorter than lines x lineBytes or no scratch line is to be had.
void iBitmap_FlipVertical(std::span<std::uint8_t> buffer, size_t lines, size_t lineBytes);

// One pixel of a line at a depth of 1, 4, 8, 16, 24 or 32 bits: the colour
// table index, or the stored bytes as a little-endian number. The line must
// hold pixel x.
std::uint32_t BmpGetPixel(std::span<const std::uint8_t> line, int bitDepth, size_t x);
void BmpSetPixel(std::span<std::uint8_t> line, int bitDepth, size_t x, std::uint32_t value);

// A BMP file read line block by line block: its checked headers, and where
// its colour table and pixels lie in the file.
struct BmpSourceFile {
  BmpHeaders headers;
  size_t lineBytes = 0;  // padded
  std::uint64_t tableOffset = 0;
  std::uint64_t tableEntries = 0;
  std::uint64_t pixelOffset = 0;
};

// Reads the headers at the file's position and checks them: uncompressed,
// sides 1 to kBmpMaxSide, a depth with a line size, pixel lines that are all
// in the file. Returns 1, or -5 when the headers cannot be read or the file
// is shorter than they say and -3 for headers it cannot take (logged).
int ReadBmpSourceFile(std::FILE* file, BmpSourceFile& source);

// True when `lines` lines of `lineBytes` bytes from `pixelOffset` lie inside
// the open file, so a header cannot make its reader allocate or write more
// than the file holds.
bool BmpPixelsInFile(std::FILE* file, std::uint64_t pixelOffset, size_t lineBytes,
                     std::uint64_t lines);

// Checks a BMP file before any work is spent on it: readable headers whose
// pixel lines are all in the file, and at most `maxPixels` pixels. Returns 1,
// -4 when it cannot be opened, -5 or -3 as ReadBmpSourceFile, and -3 for a
// picture larger than the limit (logged with its size).
int CheckBmpFileSize(const std::string& path, std::uint64_t maxPixels);

