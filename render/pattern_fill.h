// Pattern fills done by the driver itself on 1-bit bands, a 32-bit word at a
// time: office documents fill large areas with hatches, which is far faster
// this way than pixel by pixel through the engine.
//
// Bits are as in the band: most significant bit leftmost, 1 = white.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/ddi.h"

// The rectangles of a clip, kept in the instance with the clip's id: the
// engine hands the same complex clip to many calls in a row.
struct PatClipList {
  ULONG id = 0;                // clip id the list belongs to; 0: nothing kept
  std::vector<RECTL> rects;    // the kept list
  std::vector<RECTL> scratch;  // lists used once (simple clips, clips without id)
};

// Enumerates a complex clip into rects; false when the clip cannot be read.
using PatClipEnumerator = bool (*)(CLIPOBJ* pco, std::vector<RECTL>& rects);
// Through the engine's CLIPOBJ_cEnumStart / CLIPOBJ_bEnum.
bool Pat_EnumEngineClip(CLIPOBJ* pco, std::vector<RECTL>& rects);

// The rectangles to draw in for a clip (null or trivial: the target itself;
// a single rectangle: its bounds). A complex clip's list is enumerated once
// and reused while its id stays the same; a clip with id 0 is enumerated
// every time. The span lives until the next call on the same list.
std::span<const RECTL> Pat_EnumClipLines(PatClipList& list, CLIPOBJ* pco, const RECTL& target,
                                         PatClipEnumerator enumerate = &Pat_EnumEngineClip);

// A 1-bit pattern cell: rows of width / 8 bytes, width a multiple of 32.
struct PatCell {
  const std::uint8_t* bits = nullptr;
  std::size_t rowBytes = 0;
  LONG width = 0;
  LONG height = 0;
};

// A 1-bit band as the engine lays it out.
struct PatBand {
  std::uint8_t* scan0 = nullptr;
  std::ptrdiff_t delta = 0;
  LONG width = 0;
  LONG height = 0;
};

// True for the raster operations the direct fill does: the twelve that use
// the pattern and the destination only, with equal foreground and background.
bool Pat_IsDirectRop(ROP4 rop4);

// Combines the pattern into rect of the band (cut to the band). Band pixel
// (x, y) meets cell pixel ((x + origin.x) mod width, (y + origin.y) mod
// height). False, drawing nothing, for a raster operation the fill does not do
// or an unusable cell.
bool Pat_FillRect(const PatBand& band, const PatCell& cell, const RECTL& rect, POINTL origin,
                  ROP4 rop4);
