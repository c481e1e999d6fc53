// Raster operations (internal): any ternary operation of pattern (brush),
// source and destination, applied to runs of a row of any bitmap format.
// The operation works on the stored bits, so on colour bitmaps it acts on
// each channel's bits.
#pragma once
#include <cstdint>
#include <vector>

#include "hosts/engine/eng_brush.h"
#include "hosts/engine/eng_pixels.h"

namespace rh5k::engine::detail {

inline constexpr ULONG kRop3Mask = 0xFF;
inline constexpr ULONG kRop3Blackness = 0x00;
inline constexpr ULONG kRop3Whiteness = 0xFF;
inline constexpr ULONG kRop3PatCopy = 0xF0;
inline constexpr ULONG kRop3SrcCopy = 0xCC;
inline constexpr ULONG kRop3Nop = 0xAA;  // D: the destination stays

// Which operands an operation reads: its result changes with P or S.
inline bool UsesPattern(ULONG rop3) { return ((rop3 >> 4) ^ rop3) & 0x0F; }
inline bool UsesSource(ULONG rop3) { return ((rop3 >> 2) ^ rop3) & 0x33; }

// The ternary operation of a mix's foreground R2 code (1..16, an operation of
// pen and destination); false for a code outside that range.
bool Rop3OfMix(MIX mix, ULONG& rop3);

// A source for an operation: destination pixel (x, y) takes source pixel
// (x - offX, y - offY), translated to the destination's format.
struct RopSource {
  EngBits bits;
  std::int64_t offX = 0;
  std::int64_t offY = 0;
  Translator xlate;
};

// Applies one operation to runs of a destination. The source, when the
// operation reads one, must not share memory with the destination (see
// Detach). The pattern's cell (0, 0) lies on brushOrg.
class RopPainter {
 public:
  RopPainter(const EngBits& dst, ULONG rop3, const BrushPattern* pattern, POINTL brushOrg,
             const RopSource* source);
  // Pixels [x0, x1) of row y, already clipped.
  void Run(std::int64_t y, std::int64_t x0, std::int64_t x1);
  void Fill(const Box& box) {
    for (std::int64_t y = box.top; y < box.bottom; ++y) Run(y, box.left, box.right);
  }

 private:
  void PatternRow(std::int64_t y, std::int64_t x0, std::int64_t x1, std::int64_t dx, std::size_t n);
  // The halftoned grey's bits along destination row y: eight periods of the
  // cell, starting at the cell's column 0; made when first needed.
  const std::uint8_t* HalftoneRow(std::int64_t y);

  const EngBits& dst_;
  ULONG rop3_;
  const BrushPattern* pattern_;
  POINTL org_;
  const RopSource* source_;
  ULONG bpp_;
  std::vector<std::uint8_t> p_, s_;
  std::vector<std::vector<std::uint8_t>> halftoneRows_;
};

// Copies the source rows an operation reads into owned memory and aims
// source at the copy, for a source that is the destination itself. False
// when memory is lacking.
bool Detach(RopSource& source, const Box& destArea, std::vector<std::uint8_t>& storage);

}  // namespace rh5k::engine::detail
