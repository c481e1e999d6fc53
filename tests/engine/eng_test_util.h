// Small helpers for the engine-service tests: bitmaps owned for one test,
// pixel access through the SURFOBJ the engine hands out, clip and translation
// objects.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hosts/engine/eng.h"

namespace rh5k::engine::test {

// A locked engine bitmap, deleted at the end of the scope.
inline Surface MakeBitmap(LONG cx, LONG cy, ULONG format, LONG stride = 0, void* bits = nullptr) {
  return Surface(EngCreateBitmap(SIZEL{cx, cy}, stride, format, BMF_TOPDOWN, bits));
}

inline std::uint8_t* Row(const Surface& s, LONG y) {
  return static_cast<std::uint8_t*>(s.obj()->pvScan0) + std::ptrdiff_t(s.obj()->lDelta) * y;
}

inline int Bit(const Surface& s, LONG x, LONG y) { return (Row(s, y)[x >> 3] >> (7 - (x & 7))) & 1; }
inline void SetBit(const Surface& s, LONG x, LONG y, int v) {
  std::uint8_t& b = Row(s, y)[x >> 3];
  const std::uint8_t mask = std::uint8_t(0x80 >> (x & 7));
  b = v ? std::uint8_t(b | mask) : std::uint8_t(b & ~mask);
}

// 24-bit pixels as 0x00RRGGBB (bytes blue, green, red).
inline std::uint32_t Rgb(const Surface& s, LONG x, LONG y) {
  const std::uint8_t* p = Row(s, y) + 3 * x;
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16;
}
inline void SetRgb(const Surface& s, LONG x, LONG y, std::uint32_t rgb) {
  std::uint8_t* p = Row(s, y) + 3 * x;
  p[0] = std::uint8_t(rgb);
  p[1] = std::uint8_t(rgb >> 8);
  p[2] = std::uint8_t(rgb >> 16);
}

inline void FillBytes(const Surface& s, std::uint8_t value) {
  for (LONG y = 0; y < s.obj()->sizlBitmap.cy; ++y)
    std::fill(Row(s, y), Row(s, y) + s.obj()->lDelta, value);
}

// A deterministic pseudo-random byte sequence.
inline std::uint8_t Noise(std::uint32_t i) {
  i = (i ^ 61u) ^ (i >> 16);
  i *= 9u;
  i ^= i >> 4;
  i *= 0x27d4eb2du;
  i ^= i >> 15;
  return std::uint8_t(i);
}

// Any format's stored pixel value, read the plain way.
inline std::uint32_t Pixel(const Surface& s, LONG x, LONG y) {
  const std::uint8_t* r = Row(s, y);
  switch (s.obj()->iBitmapFormat) {
    case BMF_1BPP: return Bit(s, x, y);
    case BMF_4BPP: return x % 2 ? r[x / 2] & 0xF : r[x / 2] >> 4;
    case BMF_8BPP: return r[x];
    case BMF_16BPP: return r[2 * x] | r[2 * x + 1] << 8;
    case BMF_24BPP: return Rgb(s, x, y);
    default: return r[4 * x] | r[4 * x + 1] << 8 | r[4 * x + 2] << 16 | std::uint32_t(r[4 * x + 3]) << 24;
  }
}

// Fills every byte of every row with noise.
inline void FillNoise(const Surface& s, std::uint32_t seed) {
  for (LONG y = 0; y < s.obj()->sizlBitmap.cy; ++y)
    for (LONG i = 0; i < s.obj()->lDelta; ++i) Row(s, y)[i] = Noise(seed + std::uint32_t(y * 7919 + i));
}

// A 1-bit bitmap as text, one line per row: '#' black (0), '.' white (1).
inline std::string Picture(const Surface& s) {
  std::string out;
  for (LONG y = 0; y < s.obj()->sizlBitmap.cy; ++y) {
    for (LONG x = 0; x < s.obj()->sizlBitmap.cx; ++x) out += Bit(s, x, y) ? '.' : '#';
    out += '\n';
  }
  return out;
}

inline CLIPOBJ RectClip(RECTL bounds) {
  CLIPOBJ clip;
  clip.iDComplexity = DC_RECT;
  clip.rclBounds = bounds;
  return clip;
}

}  // namespace rh5k::engine::test
