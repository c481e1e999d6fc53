// Halftoning a stretched source into a 1-bit bitmap. One grey row per source
// row, one threshold row per pattern row, then a branch-free compare that packs
// eight pixels a byte: a full 600-dpi colour page goes through in a fraction
// of a second.
#include <cstddef>

#include "foundation/bits.h"
#include "hosts/engine/eng_stretch.h"

namespace rh5k::engine::detail {

namespace {

constexpr BYTE kPlainThreshold = 128;
constexpr ULONG kGreyPerNibble = 17;

std::int64_t Mod(std::int64_t v, std::int64_t m) {
  const std::int64_t r = v % m;
  return r < 0 ? r + m : r;
}

// Grey levels of the mapped pixels of one source row; offsets are bit
// indexes for 1 and 4 bits, byte offsets otherwise.
void GreyRow(const std::uint8_t* row, ULONG format, const std::vector<std::size_t>& offsets, BYTE* out) {
  const std::size_t n = offsets.size();
  const std::size_t* off = offsets.data();
  switch (format) {
    case BMF_1BPP:
      for (std::size_t i = 0; i < n; ++i) out[i] = ((row[off[i] >> 3] >> (7 - (off[i] & 7))) & 1) ? 0xFF : 0x00;
      return;
    case BMF_4BPP:
      for (std::size_t i = 0; i < n; ++i) {
        const BYTE b = row[off[i] >> 1];
        out[i] = BYTE(((off[i] & 1) ? (b & 0x0F) : (b >> 4)) * kGreyPerNibble);
      }
      return;
    case BMF_8BPP:
      for (std::size_t i = 0; i < n; ++i) out[i] = row[off[i]];
      return;
    case BMF_16BPP:
      for (std::size_t i = 0; i < n; ++i) {
        const ULONG rgb = RgbOf(BMF_16BPP, ULONG(row[off[i]]) | ULONG(row[off[i] + 1]) << 8);
        out[i] = GreyOf(rgb);
      }
      return;
    default:  // 24 and 32 bits: blue, green, red in memory
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* p = row + off[i];
        out[i] = GreyOfComponents(p[2], p[1], p[0]);
      }
      return;
  }
}

std::vector<std::size_t> SourceOffsets(const AxisMap& xs, ULONG format) {
  const std::size_t perPixel = format == BMF_1BPP || format == BMF_4BPP ? 1 : BitsPerPixelOfFormat(format) / kBitsPerByte;
  std::vector<std::size_t> offsets(xs.source.size());
  for (std::size_t i = 0; i < offsets.size(); ++i) offsets[i] = std::size_t(xs.source[i]) * perPixel;
  return offsets;
}

void SetBit(std::uint8_t* row, std::int64_t x, bool white) {
  const BYTE bit = BYTE(0x80 >> (x & 7));
  row[x >> 3] = white ? BYTE(row[x >> 3] | bit) : BYTE(row[x >> 3] & ~bit);
}

// Writes pixels [first, last) of a 1-bit row: white where grey > threshold.
void PackRow(std::uint8_t* row, std::int64_t first, std::int64_t last, const BYTE* grey, const BYTE* thr) {
  std::int64_t x = first;
  std::size_t i = 0;
  for (; x < last && (x & 7); ++x, ++i) SetBit(row, x, grey[i] > thr[i]);
  for (; last - x >= kBitsPerByte; x += kBitsPerByte, i += kBitsPerByte) {
    unsigned byte = 0;
    for (int k = 0; k < kBitsPerByte; ++k) byte = (byte << 1) | unsigned(grey[i + k] > thr[i + k]);
    row[x >> 3] = BYTE(byte);
  }
  for (; x < last; ++x, ++i) SetBit(row, x, grey[i] > thr[i]);
}

}  // namespace

void HalftoneInto(const EngBits& dst, const EngBits& src, const AxisMap& xs, const AxisMap& ys,
                  const EngHalftonePattern* pattern, POINTL org) {
  static const EngHalftonePattern kPlain{1, 1, {kPlainThreshold}};
  const EngHalftonePattern& pat = pattern ? *pattern : kPlain;
  const std::size_t n = std::size_t(xs.last - xs.first);
  const std::vector<std::size_t> offsets = SourceOffsets(xs, src.format);
  std::vector<BYTE> grey(n);
  // Threshold rows along the destination row, made when a pattern row is first needed.
  std::vector<std::vector<BYTE>> thresholdRows(pat.cy);
  std::int64_t lastSource = -1;
  for (std::int64_t y = ys.first; y < ys.last; ++y) {
    const LONG sy = ys.source[std::size_t(y - ys.first)];
    if (sy != lastSource) {
      GreyRow(src.Row(sy), src.format, offsets, grey.data());
      lastSource = sy;
    }
    const std::size_t py = std::size_t(Mod(y - org.y, pat.cy));
    std::vector<BYTE>& thr = thresholdRows[py];
    if (thr.empty()) {
      thr.resize(n);
      const BYTE* cells = pat.thresholds.data() + py * pat.cx;
      std::size_t px = std::size_t(Mod(xs.first - org.x, pat.cx));
      for (std::size_t i = 0; i < n; ++i) {
        thr[i] = cells[px];
        if (++px == pat.cx) px = 0;
      }
    }
    PackRow(dst.Row(LONG(y)), xs.first, xs.last, grey.data(), thr.data());
  }
}

}  // namespace rh5k::engine::detail
