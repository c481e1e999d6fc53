// Conversions of BMP files, source file to target file: to 8-bit grey, the
// density curve, and grey to 1-bit by a threshold table or a fixed threshold.
// Each reads the source in blocks of at most kBmpBlockBytes and returns 1 or
// a negative code: -7 an empty name, -4 a file that cannot be opened, -5 a
// read or write failure, -3 a width, height or depth it cannot take, -1 no
// memory.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "imaging/ibitmap.h"

// Grey values from this level up print white in line art from a file.
inline constexpr int kBmpLineartThreshold = 128;
// Threshold tables a file halftone takes: 16..128 entries each way.
inline constexpr int kBmpHalftoneTableMinSide = 16;
inline constexpr int kBmpHalftoneTableMaxSide = 128;

// Any depth (1, 4, 8, 16, 24, 32) to an 8-bit grey BMP of the same size and
// resolution.
int iBitmap_ConvertToGray(iBitmap& bitmap, const std::string& source, const std::string& target);

// Copies the BMP with its depth, size and resolution; with `apply`, every
// byte of an 8-bit picture and every colour byte of a 24-bit one goes
// through the density curve of wDensity. Other depths are copied unchanged.
int iBitmap_BMPApplyDensity(iBitmap& bitmap, const std::string& source, const std::string& target,
                            unsigned wDensity, bool apply);

// 8-bit grey to 1-bit: file line k (bottom line first) uses table row
// k mod tableHeight; a pixel is white when at least its entry.
int iBitmap_BMPGrayToHalftone(iBitmap& bitmap, const std::string& source,
                              const std::string& target, std::span<const std::uint8_t> table,
                              int tableWidth, int tableHeight);

// 8-bit grey to 1-bit: a pixel is white from kBmpLineartThreshold up.
int iBitmap_BMPGrayToLineart(iBitmap& bitmap, const std::string& source,
                             const std::string& target);

// A user's picture (BMP, PNG, JPEG or TIFF, told apart by its first bytes)
// to an uncompressed BMP of the picture's own depth: a BMP keeps its depth
// (16 bits becomes 24), a PNG the depth its header names, other pictures 1
// bit when they are bi-level, 8 when grey or indexed, else 24. Returns 1,
// -7 an empty name, -1 any other failure (unreadable or unknown picture,
// decoding or writing failed).
int iBitmap_ConvertToBmp(iBitmap& bitmap, const std::string& source, const std::string& target);
