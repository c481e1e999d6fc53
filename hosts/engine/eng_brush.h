// Brush objects behind BRUSHOBJ (internal): what the engine draws with. The
// driver's realisation is the driver's own and never read here; the engine
// draws a pattern brush from its own 8x8 cell.
#pragma once
#include <cstdint>

#include "hosts/engine/eng_objects.h"

namespace rh5k::eng::detail {

inline constexpr int kBrushCell = 8;  // pattern side in pixels
inline constexpr ULONG kNoSolidColor = 0xFFFFFFFF;

// A brush in a destination format: one device value, or an 8x8 cell of bits
// (rows top first, most significant bit leftmost) drawn as two device values.
struct BrushPattern {
  bool solid = true;
  ULONG value = 0;
  BYTE rows[kBrushCell] = {};
  ULONG values[2] = {};  // for 0 bits and 1 bits
};

// False for a brush the engine cannot draw: no brush, or a pattern brush
// the engine did not create.
bool PatternOfBrush(const BRUSHOBJ* pbo, ULONG format, BrushPattern& out);

}  // namespace rh5k::eng::detail
