// Shared pieces of the path, stroke and text tests: a white 1-bit canvas,
// a black brush, and reading ink back.
#pragma once
#include <string>

#include "engine/eng_test_util.h"

namespace rh5k::engine::test {

inline constexpr MIX kCopyMix = R2_COPYPEN | (R2_COPYPEN << 8);

inline Surface WhiteCanvas(LONG cx, LONG cy) {
  Surface s = MakeBitmap(cx, cy, BMF_1BPP);
  FillBytes(s, 0xFF);
  return s;
}

inline BRUSHOBJ SolidBrush(ULONG color) {
  BRUSHOBJ b;
  b.iSolidColor = color;
  return b;
}

inline bool Ink(const Surface& s, LONG x, LONG y) { return Bit(s, x, y) == 0; }

inline long InkCount(const Surface& s) {
  long n = 0;
  for (LONG y = 0; y < s.obj()->sizlBitmap.cy; ++y)
    for (LONG x = 0; x < s.obj()->sizlBitmap.cx; ++x) n += Ink(s, x, y);
  return n;
}

// True when the ink is exactly the pixels of [left, right) x [top, bottom).
inline bool InkIsBox(const Surface& s, LONG left, LONG top, LONG right, LONG bottom) {
  for (LONG y = 0; y < s.obj()->sizlBitmap.cy; ++y)
    for (LONG x = 0; x < s.obj()->sizlBitmap.cx; ++x)
      if (Ink(s, x, y) != (x >= left && x < right && y >= top && y < bottom)) return false;
  return true;
}

// One row as text: '#' ink, '.' paper.
inline std::string RowText(const Surface& s, LONG y, LONG x0, LONG x1) {
  std::string out;
  for (LONG x = x0; x < x1; ++x) out += Ink(s, x, y) ? '#' : '.';
  return out;
}

}  // namespace rh5k::engine::test
