// Pat_EnumClipLines and the direct 32-bit-word pattern fill.
#include "render/pattern_fill.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr LONG kWordBits = 32;
constexpr std::size_t kWordBytes = 4;
constexpr LONG kMaxCellWords = 3;   // cells up to 96 pixels wide
constexpr LONG kMaxCellHeight = 96;
constexpr ROP4 kRopMask = 0xFFFF;

// C++ gives % the sign of the dividend, so the second step lifts negative values into 0..m-1:
// Mod(-5, 32) goes -5, 27, 27. An origin left of or above the band therefore still finds its cell
// pixel. m must be positive, which the checks in Shift ensure for the cell's width and height.
LONG Mod(LONG v, LONG m) { return ((v % m) + m) % m; }

// Up to four bytes of a band line as one word, the first byte highest; bytes
// past the line's end read as 0 and are never written back.
std::uint32_t LoadWord(const std::uint8_t* p, std::size_t avail) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < kWordBytes; ++i)
    v = (v << 8) | (i < avail ? p[i] : 0u);
  return v;
}
void StoreWord(std::uint8_t* p, std::size_t avail, std::uint32_t v) {
  // Stopping at avail keeps a last word that sticks out of the line from spilling into the next
  // line's bytes.
  for (std::size_t i = 0; i < kWordBytes && i < avail; ++i)
    p[i] = static_cast<std::uint8_t>(v >> (8 * (kWordBytes - 1 - i)));
}

// The cell's rows turned so that entry [row][k] is the pattern word for band
// words k, k + n, k + 2n ... of a band line (n = words per cell line).
struct ShiftedCell {
  std::array<std::array<std::uint32_t, kMaxCellWords>, kMaxCellHeight> rows{};
  LONG words = 0;
};

// Applies the horizontal origin once per cell row, so Fill can combine ready words without
// shifting for each band word. Returns false before writing to out when the cell is missing, too
// large for the arrays, not a multiple of 32 wide, or has rows shorter than its width.
bool Shift(const PatCell& cell, LONG originX, ShiftedCell& out) {
  if (!cell.bits || cell.width <= 0 || cell.width % kWordBits != 0 || cell.height <= 0 ||
      cell.width / kWordBits > kMaxCellWords || cell.height > kMaxCellHeight ||
      cell.rowBytes < static_cast<std::size_t>(cell.width / 8))
    return false;
  out.words = cell.width / kWordBits;
  for (LONG r = 0; r < cell.height; ++r) {
    const std::uint8_t* row = cell.bits + cell.rowBytes * static_cast<std::size_t>(r);
    std::array<std::uint32_t, kMaxCellWords> words{};
    for (LONG k = 0; k < out.words; ++k) words[k] = LoadWord(row + kWordBytes * k, kWordBytes);
    for (LONG k = 0; k < out.words; ++k) {
      // p is the cell pixel under the leftmost pixel of band word k. With width 64 and originX 40,
      // word 0 gives p = 40, so q = 1 and s = 8: the last 24 bits of words[1] followed by the
      // first 8 of words[0].
      const LONG p = Mod(kWordBits * k + originX, cell.width);
      const LONG q = p / kWordBits;
      const LONG s = p % kWordBits;
      std::uint32_t v = words[q] << s;
      // Skipped for s = 0, because shifting a 32-bit value by 32 is undefined. In a cell one word
      // wide the next word is the same word, so the two shifts amount to a rotation.
      if (s) v |= words[(q + 1) % out.words] >> (kWordBits - s);
      out.rows[r][k] = v;
    }
  }
  return true;
}

// A word as LoadWord gives it, turned into the order its bytes lie in memory,
// so whole words inside a line are combined without reordering their bytes
// (the raster operations work bit by bit, so the order does not matter).
std::uint32_t InMemoryOrder(std::uint32_t word) {
  std::array<std::uint8_t, kWordBytes> bytes{};
  StoreWord(bytes.data(), kWordBytes, word);
  std::uint32_t v;
  std::memcpy(&v, bytes.data(), kWordBytes);
  return v;
}

// Rop is a template parameter so that each raster operation gets its own loop, with no choice made
// per word. The rectangle must already be cut to the band and must not be empty.
template <typename Rop>
void Fill(const PatBand& band, const ShiftedCell& cell, LONG cellHeight, LONG left, LONG top,
          LONG right, LONG bottom, LONG originY, Rop rop) {
  const std::size_t lineBytes = static_cast<std::size_t>(band.delta < 0 ? -band.delta : band.delta);
  const LONG firstWord = left / kWordBits;
  const LONG lastWord = (right - 1) / kWordBits;
  // Bits to change in the first and last word. For left = 40 and right = 100 the words are 1 and
  // 3, with masks 0x00FFFFFF (from bit 8 on) and 0xF0000000 (pixels 96 to 99). Working from right
  // - 1 keeps the shift within 0..31 when right is a multiple of 32.
  const std::uint32_t firstMask = ~std::uint32_t{0} >> (left % kWordBits);
  const std::uint32_t lastMask = ~std::uint32_t{0} << (kWordBits - 1 - (right - 1) % kWordBits);
  const auto words = static_cast<std::size_t>(cell.words);
  for (LONG y = top; y < bottom; ++y) {
    std::uint8_t* line = band.scan0 + band.delta * y;
    const auto& pattern = cell.rows[static_cast<std::size_t>(Mod(y + originY, cellHeight))];
    // The partial words at the ends keep the bits outside the rectangle.
    const auto edge = [&](LONG w, std::uint32_t mask) {
      const std::size_t at = kWordBytes * static_cast<std::size_t>(w);
      std::uint8_t* p = line + at;
      // Only the end words can reach past the line. With 10-byte lines, word 2 starts at byte 8,
      // so two bytes are read, two are filled with 0 and just two are written back.
      const std::uint32_t d = LoadWord(p, lineBytes - at);
      const std::uint32_t result = rop(d, pattern[static_cast<std::size_t>(w) % words]);
      StoreWord(p, lineBytes - at, (d & ~mask) | (result & mask));
    };
    // A rectangle inside one word needs both masks at once; two separate edge calls would change
    // pixels outside it and apply the operation twice where the masks overlap.
    if (firstWord == lastWord) {
      edge(firstWord, firstMask & lastMask);
      continue;
    }
    edge(firstWord, firstMask);
    // Words between the ends lie wholly inside the line.
    std::array<std::uint32_t, kMaxCellWords> inMemory{};
    for (std::size_t k = 0; k < words; ++k) inMemory[k] = InMemoryOrder(pattern[k]);
    std::uint8_t* p = line + kWordBytes * static_cast<std::size_t>(firstWord + 1);
    // A one-word cell has the same pattern for each word, which saves the remainder in the inner
    // loop.
    if (words == 1) {
      const std::uint32_t pat = inMemory[0];
      for (LONG w = firstWord + 1; w < lastWord; ++w, p += kWordBytes) {
        std::uint32_t d;
        std::memcpy(&d, p, kWordBytes);
        d = rop(d, pat);
        std::memcpy(p, &d, kWordBytes);
      }
    } else {
      for (LONG w = firstWord + 1; w < lastWord; ++w, p += kWordBytes) {
        std::uint32_t d;
        std::memcpy(&d, p, kWordBytes);
        // The index counts words from the start of the band line, not from the rectangle, so
        // neighbouring rectangles of a clip join without a seam.
        d = rop(d, inMemory[static_cast<std::size_t>(w) % words]);
        std::memcpy(p, &d, kWordBytes);
      }
    }
    edge(lastWord, lastMask);
  }
}

}  // namespace

bool Pat_EnumEngineClip(CLIPOBJ* pco, std::vector<RECTL>& rects) {
  rects.clear();
  CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, CD_RIGHTDOWN, 0);
  ENUMRECTS batch;
  BOOL more = TRUE;
  while (more) {
    // Cleared so that a call that fills in nothing adds no rectangles left from the previous
    // batch.
    batch.c = 0;
    // The batch is stored before more is tested again, since the last batch arrives together with
    // FALSE.
    more = CLIPOBJ_bEnum(pco, sizeof(batch), reinterpret_cast<ULONG*>(&batch));
    const ULONG n = std::min(batch.c, kEnumRectsBatch);
    rects.insert(rects.end(), batch.arcl, batch.arcl + n);
  }
  return true;
}

// The rectangles of a non-trivial clip are returned as they are, not cut to target, so the caller
// must intersect them itself.
std::span<const RECTL> Pat_EnumClipLines(PatClipList& list, CLIPOBJ* pco, const RECTL& target,
                                         PatClipEnumerator enumerate) {
  list.scratch.clear();
  if (!pco || pco->iDComplexity == DC_TRIVIAL) {
    list.scratch.push_back(target);
    return list.scratch;
  }
  if (pco->iDComplexity == DC_RECT) {
    list.scratch.push_back(pco->rclBounds);
    return list.scratch;
  }
  if (pco->iUniq != 0 && pco->iUniq == list.id) return list.rects;
  // A clip without an id goes through scratch, which leaves the kept list valid for the clip it
  // belongs to.
  if (pco->iUniq == 0) {
    if (!enumerate(pco, list.scratch)) list.scratch.clear();
    return list.scratch;
  }
  // The id is dropped before the list is overwritten and set again only after success; otherwise a
  // failed enumeration would be reused as that clip's list. On failure the caller gets an empty
  // span.
  list.id = 0;
  if (!enumerate(pco, list.rects)) {
    list.rects.clear();
    return list.rects;
  }
  list.id = pco->iUniq;
  return list.rects;
}

// These cases must match the switch in Pat_FillRect, which returns false for a code it lacks.
bool Pat_IsDirectRop(ROP4 rop4) {
  switch (rop4 & kRopMask) {
    case 0xF0F0: case 0x0F0F: case 0xA0A0: case 0x0A0A: case 0xFAFA: case 0xAFAF:
    case 0x5A5A: case 0xA5A5: case 0x0505: case 0x5050: case 0x5F5F: case 0xF5F5:
      return true;
    default:
      return false;
  }
}

bool Pat_FillRect(const PatBand& band, const PatCell& cell, const RECTL& rect, POINTL origin,
                  ROP4 rop4) {
  if (!Pat_IsDirectRop(rop4) || !band.scan0) return false;
  ShiftedCell shifted;
  if (!Shift(cell, origin.x, shifted)) return false;
  const LONG left = std::max<LONG>(rect.left, 0);
  const LONG top = std::max<LONG>(rect.top, 0);
  const std::size_t lineBytes = static_cast<std::size_t>(band.delta < 0 ? -band.delta : band.delta);
  // The line length in bits is capped to what a LONG can hold before it takes part in the cut
  // below.
  const LONG lineBits = static_cast<LONG>(std::min<std::size_t>(lineBytes * 8, 0x7FFFFFFF));
  const LONG right = std::min({rect.right, band.width, lineBits});
  const LONG bottom = std::min(rect.bottom, band.height);
  // Nothing left after the cut counts as done, not as refused. Fill relies on this test, as it
  // computes its last word from right - 1.
  if (left >= right || top >= bottom) return true;
  const auto run = [&](auto rop) {
    Fill(band, shifted, cell.height, left, top, right, bottom, origin.y, rop);
  };
  using W = std::uint32_t;
  // The code's byte is the operation's result with p as 0xF0 and d as 0xAA: 0xF0 ^ 0xAA = 0x5A,
  // hence d ^ p for 0x5A5A.
  switch (rop4 & kRopMask) {
    case 0xF0F0: run([](W, W p) { return p; }); break;
    case 0x0F0F: run([](W, W p) { return ~p; }); break;
    case 0xA0A0: run([](W d, W p) { return d & p; }); break;
    case 0x0A0A: run([](W d, W p) { return d & ~p; }); break;
    case 0xFAFA: run([](W d, W p) { return d | p; }); break;
    case 0xAFAF: run([](W d, W p) { return d | ~p; }); break;
    case 0x5A5A: run([](W d, W p) { return d ^ p; }); break;
    case 0xA5A5: run([](W d, W p) { return ~(d ^ p); }); break;
    case 0x0505: run([](W d, W p) { return ~(d | p); }); break;
    case 0x5050: run([](W d, W p) { return p & ~d; }); break;
    case 0x5F5F: run([](W d, W p) { return ~(d & p); }); break;
    case 0xF5F5: run([](W d, W p) { return p | ~d; }); break;
    default: return false;
  }
  return true;
}
