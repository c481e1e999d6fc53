// Brush objects behind BRUSHOBJ (internal): what the engine draws with. The
// driver's realisation is the driver's own and never read here; the engine
// draws a pattern brush from its own 8x8 cell.
#pragma once
#include <cstdint>
#include <memory>

#include "hosts/engine/eng_objects.h"

namespace rh5k::engine::detail {

inline constexpr int kBrushCell = 8;  // pattern side in pixels
inline constexpr ULONG kNoSolidColor = 0xFFFFFFFF;

// A brush in a destination format: one device value, an 8x8 cell of bits
// (rows top first, most significant bit leftmost) drawn as two device values,
// or a grey level halftoned with the device's cell.
struct BrushPattern {
  enum class Kind { kSolid, kCell, kHalftone };
  Kind kind = Kind::kSolid;
  bool solid() const { return kind == Kind::kSolid; }
  ULONG value = 0;
  BYTE rows[kBrushCell] = {};
  ULONG values[2] = {};  // for 0 bits and 1 bits
  BYTE grey = 0;         // white where above the cell's threshold
  std::shared_ptr<const EngHalftonePattern> halftone;
};

// The brush as drawn on dst. A solid colour other than black and white on a
// 1-bit surface is halftoned with the cell of the surface's device, or of the
// device of the surface the brush was bound to (a band bitmap the driver did
// not associate); without a cell it takes the nearer of black and white. The
// BRUSHOBJ itself keeps its colour, which drivers read to choose a surface.
// False for a brush the engine cannot draw: no brush, or a pattern brush
// the engine did not create.
bool PatternOfBrush(const BRUSHOBJ* pbo, const EngSurface& dst, BrushPattern& out);

}  // namespace rh5k::engine::detail
