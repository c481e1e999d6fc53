// Pixels of engine bitmaps (internal): reading and writing one pixel of any
// format, colour conversion between formats, clipping boxes, and the runs
// that copy and convert a stretch of a row.
//
// A pixel value is what the bitmap stores: a palette index for 1, 4 and 8 bits
// (1 bit: 0 black, 1 white; 4 and 8 bits: grey levels), 5-5-5 for 16 bits and
// 0x00RRGGBB (blue in the low byte, as the bytes lie in memory) for 24 and 32.
#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "hosts/engine/eng_objects.h"

namespace rh5k::engine::detail {

inline constexpr ULONG kRgbBlack = 0x000000;
inline constexpr ULONG kRgbWhite = 0xFFFFFF;

// ---- Boxes -----------------------------------------------------------------------------------

// A rectangle in 64 bits, so no sum of two LONG coordinates can overflow.
struct Box {
  std::int64_t left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return right <= left || bottom <= top; }
  std::int64_t Width() const { return right - left; }
  std::int64_t Height() const { return bottom - top; }
};

inline Box BoxOf(const RECTL& r) { return {r.left, r.top, r.right, r.bottom}; }
inline Box Intersect(const Box& a, const Box& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}
inline Box Shift(const Box& b, std::int64_t dx, std::int64_t dy) {
  return {b.left + dx, b.top + dy, b.right + dx, b.bottom + dy};
}
inline Box SurfaceBox(const EngBits& bits) { return {0, 0, bits.width, bits.height}; }
// The clip's bounds (a complex clip is taken as its bounds); no clip, or a
// trivial one, is the whole plane.
Box ClipBox(const CLIPOBJ* pco);

// ---- Pixels ----------------------------------------------------------------------------------

bool IsIndexed(ULONG format);
ULONG ReadPixel(const std::uint8_t* row, std::int64_t x, ULONG format);
void WritePixel(std::uint8_t* row, std::int64_t x, ULONG format, ULONG value);
// 0x00RRGGBB of a pixel value, and the value nearest to a colour (1 bit: white
// from grey 128 up).
ULONG RgbOf(ULONG format, ULONG value);
ULONG ValueOf(ULONG format, ULONG rgb);
// Grey level of a colour: (299 R + 587 G + 114 B) / 1000.
inline BYTE GreyOfComponents(ULONG r, ULONG g, ULONG b) {
  constexpr ULONG kR = 299, kG = 587, kB = 114, kScale = 1000;
  return static_cast<BYTE>((kR * r + kG * g + kB * b) / kScale);
}
inline BYTE GreyOf(ULONG rgb) { return GreyOfComponents((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// Source pixel values to destination pixel values: through the translation
// table for an indexed source, else through the colour of the value.
class Translator {
 public:
  // False for a translation object that announces a table it does not have.
  bool Init(ULONG srcFormat, ULONG dstFormat, const XLATEOBJ* pxlo);
  // The values pass unchanged (same format, no table).
  bool Identity() const { return identity_; }
  ULONG operator()(ULONG value) const {
    if (!lut_.empty()) return lut_[value];
    if (identity_) return value;
    return ValueOf(dst_, RgbOf(src_, value));
  }

 private:
  ULONG src_ = 0, dst_ = 0;
  bool identity_ = false;
  std::vector<ULONG> lut_;  // every value of an indexed source
};

// Copies n 1-bit pixels from bit sx of src to bit dx of dst, leaving the
// other bits of dst as they were.
void CopyBitRun(const std::uint8_t* src, std::int64_t sx, std::uint8_t* dst, std::int64_t dx,
                std::int64_t n);
// Copies n pixels of a row, converting them: src pixels sx.. to dst pixels dx...
void ConvertRun(const std::uint8_t* src, ULONG srcFormat, std::int64_t sx, std::uint8_t* dst,
                ULONG dstFormat, std::int64_t dx, std::int64_t n, const Translator& xlate);
// Sets pixels [x0, x1) of a row to one value.
void FillRun(std::uint8_t* row, ULONG format, std::int64_t x0, std::int64_t x1, ULONG value);

// ---- Helpers of the blending and mapping services --------------------------------------------

// Points bits at a copy of the whole bitmap, for drawing onto one's own
// source; false when memory is lacking.
bool DetachBits(EngBits& bits, std::vector<std::uint8_t>& storage);

// Grey levels to 1-bit pixels: white when above the threshold of the cell
// at ((x - org.x) mod cx, (y - org.y) mod cy), the cell's (0, 0) lying on
// org as a brush's does, or above 128 without a cell.
class Dither {
 public:
  Dither(std::shared_ptr<const EngHalftonePattern> pattern, POINTL org)
      : pattern_(std::move(pattern)), org_(org) {}
  bool White(std::int64_t x, std::int64_t y, BYTE grey) const;

 private:
  std::shared_ptr<const EngHalftonePattern> pattern_;
  POINTL org_;
};

}  // namespace rh5k::engine::detail
