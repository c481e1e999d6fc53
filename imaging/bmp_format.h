// The Windows BMP layout the imaging operations write and read: a 14-byte
// file header, a 40-byte information header, a colour table, then the pixel
// lines bottom line first, each padded to a multiple of 4 bytes.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "imaging/ibitmap.h"

inline constexpr std::uint16_t kBmpSignature = 0x4D42;  // "BM"
inline constexpr size_t kBmpFileHeaderBytes = 14;
inline constexpr size_t kBmpInfoHeaderBytes = 40;
inline constexpr size_t kBmpHeadersBytes = kBmpFileHeaderBytes + kBmpInfoHeaderBytes;
inline constexpr size_t kBmpColorEntryBytes = 4;  // blue, green, red, 0
// File operations move pixel lines in blocks of at most this many bytes.
inline constexpr size_t kBmpBlockBytes = 6'451'200;
// The largest file the 32-bit size fields can describe.
inline constexpr std::uint64_t kBmpMaxFileBytes = 0xFFFFFFFFu;

// Line bytes padded to 4 for depths 1, 4, 8, 16 and 24, 4 x width for 32;
// 0 for any other depth.
size_t BmpLineBytes(int bitDepth, int width);
// Line bytes without padding; 0 for a depth without pixels.
size_t BmpUnpaddedLineBytes(int bitDepth, int width);
// Entries of the colour table a created file carries: 2, 16, 256 or none.
size_t BmpPaletteEntries(int bitDepth);
// Offset of the pixel lines in a created file.
size_t BmpPixelDataOffset(int bitDepth);

std::int32_t BmpPelsPerMeterFromDpi(int dpi);
int BmpDpiFromPelsPerMeter(std::int32_t pelsPerMeter);  // rounded

struct BmpHeaders {
  std::uint16_t signature = kBmpSignature;
  std::uint32_t fileSize = 0;
  std::uint32_t pixelDataOffset = 0;
  std::uint32_t infoSize = kBmpInfoHeaderBytes;
  std::int32_t width = 0;
  std::int32_t height = 0;  // positive: bottom line first
  std::uint16_t planes = 1;
  std::uint16_t bitCount = 0;
  std::uint32_t compression = 0;
  std::uint32_t imageSize = 0;
  std::int32_t xPelsPerMeter = 0;
  std::int32_t yPelsPerMeter = 0;
  std::uint32_t colorsUsed = 0;
  std::uint32_t colorsImportant = 0;
};

std::array<std::uint8_t, kBmpHeadersBytes> EncodeBmpHeaders(const BmpHeaders& headers);
BmpHeaders DecodeBmpHeaders(std::span<const std::uint8_t, kBmpHeadersBytes> bytes);

// Creates `path` (truncating it) as a BMP of the depth (1, 4, 8, 16 or 24),
// resolution and size with zero pixels; callers then overwrite the lines.
// Returns 1; -1 no memory, -3 a depth without a colour table or a size
// below 1, -4 the file cannot be created, -5 a write failed.
int iBitmap_CreateBMP(iBitmap& bitmap, const std::string& path, int bitDepth, int dpi, int width,
                      int height);
// The same with the pixel lines to write (file order, bottom line first,
// each padded: height x BmpLineBytes bytes, else -3) and optionally a colour
// table of its own (4 bytes an entry, at most the depth's entries; empty for
// the grey ramp).
int iBitmap_CreateBMPWithData(iBitmap& bitmap, const std::string& path, int bitDepth, int dpi,
                              int width, int height, std::span<const std::uint8_t> lines,
                              std::span<const std::uint8_t> colorTable = {});
