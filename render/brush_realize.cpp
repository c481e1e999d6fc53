// DrvRealizeBrush: hatch tables, pattern classes, the ordered-dither tiles.
#include "render/brush_realize.h"

#include <algorithm>
#include <new>

#include "foundation/log.h"
#include "render/brush_class.h"
#include "render/entry_points.h"
#include "render/pdev.h"

namespace {

// Turns a hatch or an 8-pixel-wide pattern brush into a 1-bit cell that can be tiled over a band.
// DrvRealizeBrush checks the target, has Pat_BrushSource reduce the engine's surfaces to a
// BrushSource, has Pat_RealizeBrushBits build the cell, and copies the result into storage the
// engine keeps with the brush. The cell starts as a 32 x 32 black and white base chosen by
// resolution and pattern class; if the brush has colours other than black and white, each base bit
// then picks one of two greys, which is compared with a threshold matrix. Apart from that engine
// storage no state is kept: the tables are constant.
constexpr LONG kHatchSmall = 8;
constexpr LONG kHatchLarge = 16;
// Both hatch tables are indexed directly by the engine's hatch style, so their row order must
// follow the style numbers.
constexpr std::size_t kHatchStyles = HS_DDI_MAX;
constexpr LONG kMatrix16 = 16;
constexpr LONG kMatrix24 = 24;
constexpr int kGreyWhite = 255;
constexpr ULONG kRgbBlack = 0x000000;
constexpr ULONG kRgbWhite = 0xFFFFFF;

// 8 x 8 hatches for 300 dpi and below: one byte a row, 0 bits draw.
constexpr std::array<std::array<BYTE, kHatchSmall>, kHatchStyles> kHatch8 = {{
    {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF},
    {0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7},
    {0x7F, 0xBF, 0xDF, 0xEF, 0xF7, 0xFB, 0xFD, 0xFE},
    {0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xDF, 0xBF, 0x7F},
    {0xF7, 0xF7, 0xF7, 0xF7, 0x00, 0xF7, 0xF7, 0xF7},
    {0x7E, 0xBD, 0xDB, 0xE7, 0xE7, 0xDB, 0xBD, 0x7E},
}};

// 16 x 16 hatches above 300 dpi: two bytes a row.
constexpr std::array<std::array<std::uint16_t, kHatchLarge>, kHatchStyles> kHatch16 = {{
    {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0x0000, 0xFFFF, 0xFFFF,
     0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
    {0xFF7F, 0xFF7F, 0xFF7F, 0xFF7F, 0xFF7F, 0xFF7F, 0xFF7F, 0xFF7F, 0xFF7F, 0xFF7F, 0xFF7F,
     0xFF7F, 0xFF7F, 0xFF7F, 0xFF7F, 0xFF7F},
    {0x7FFF, 0xBFFF, 0xDFFF, 0xEFFF, 0xF7FF, 0xFBFF, 0xFDFF, 0xFEFF, 0xFF7F, 0xFFBF, 0xFFDF,
     0xFFEF, 0xFFF7, 0xFFFB, 0xFFFD, 0xFFFE},
    {0xFFFE, 0xFFFD, 0xFFFB, 0xFFF7, 0xFFEF, 0xFFDF, 0xFFBF, 0xFF7F, 0xFEFF, 0xFDFF, 0xFBFF,
     0xF7FF, 0xEFFF, 0xDFFF, 0xBFFF, 0x7FFF},
    {0xFF7F, 0xFF7F, 0xFF7F, 0xFF7F, 0xFF7F, 0xFF7F, 0xFF7F, 0xFF7F, 0x0000, 0xFF7F, 0xFF7F,
     0xFF7F, 0xFF7F, 0xFF7F, 0xFF7F, 0xFF7F},
    {0x7FFE, 0xBFFD, 0xDFFB, 0xEFF7, 0xF7EF, 0xFBDF, 0xFDBF, 0xFE7F, 0xFE7F, 0xFDBF, 0xFBDF,
     0xF7EF, 0xEFF7, 0xDFFB, 0xBFFD, 0x7FFE},
}};

constexpr int kLastBuiltInClass = 2;  // classes 0..2 have their own 1200 dpi cell

constexpr std::array<std::array<BYTE, kMatrix16>, kMatrix16> kThreshold16 = {{
    {28, 93, 221, 253, 245, 213, 85, 21, 27, 95, 223, 254, 247, 215, 87, 23},
    {76, 125, 157, 205, 197, 149, 117, 67, 75, 127, 159, 207, 199, 151, 119, 68},
    {188, 140, 109, 61, 53, 101, 131, 179, 187, 139, 111, 63, 55, 103, 132, 180},
    {236, 172, 44, 13, 3, 35, 163, 227, 235, 171, 43, 15, 4, 36, 164, 228},
    {244, 212, 84, 20, 32, 91, 219, 251, 243, 211, 83, 19, 30, 92, 220, 252},
    {196, 148, 116, 72, 80, 123, 155, 203, 195, 147, 115, 70, 78, 124, 156, 204},
    {52, 100, 136, 184, 192, 144, 107, 59, 51, 99, 134, 182, 190, 142, 108, 60},
    {8, 40, 168, 232, 240, 176, 48, 11, 6, 38, 166, 230, 238, 174, 46, 12},
    {25, 96, 224, 254, 248, 216, 88, 24, 26, 94, 222, 254, 246, 214, 86, 22},
    {73, 128, 160, 208, 200, 152, 120, 66, 74, 126, 158, 206, 198, 150, 118, 65},
    {185, 137, 112, 64, 56, 104, 130, 178, 186, 138, 110, 62, 54, 102, 129, 177},
    {233, 169, 41, 16, 2, 34, 162, 226, 234, 170, 42, 14, 1, 33, 161, 225},
    {241, 209, 81, 17, 29, 90, 218, 250, 242, 210, 82, 18, 31, 89, 217, 249},
    {193, 145, 113, 69, 77, 122, 154, 202, 194, 146, 114, 71, 79, 121, 153, 201},
    {49, 97, 133, 181, 189, 141, 106, 58, 50, 98, 135, 183, 191, 143, 105, 57},
    {5, 37, 165, 229, 237, 173, 45, 10, 7, 39, 167, 231, 239, 175, 47, 9},
}};

// The fine 1200 dpi matrix: an 8 x 8 Bayer order inside a 3 x 3 order, 576
// ranks spread over 1..255.
constexpr std::array<std::array<BYTE, kMatrix24>, kMatrix24> MakeThreshold24() {
  // A permutation of 0..8, so that no two pixels of the 24 x 24 matrix share a rank.
  constexpr std::array<std::array<int, 3>, 3> kOrder3 = {{{0, 7, 3}, {6, 5, 2}, {4, 1, 8}}};
  std::array<std::array<BYTE, kMatrix24>, kMatrix24> m{};
  for (int y = 0; y < kMatrix24; ++y)
    for (int x = 0; x < kMatrix24; ++x) {
      // Each pass appends a base-4 digit, so the lowest coordinate bits weigh most. For x = 1, y =
      // 0 the digits are 2, 0, 0 and bayer is 32.
      int bayer = 0;
      for (int bit = 0; bit < 3; ++bit) {  // low bits order the coarsest steps
        const int xb = (x % 8 >> bit) & 1;
        const int yb = (y % 8 >> bit) & 1;
        bayer = bayer * 4 + ((xb ^ yb) << 1 | yb);
      }
      const int rank = bayer * 9 + kOrder3[y / 8][x / 8];
      // Ranks 0..575 map to 1..255: rank 288 gives 1 + 127 = 128. As no threshold is 0, grey 0
      // never sets a bit, and grey 255 always does.
      m[y][x] = static_cast<BYTE>(1 + rank * 254 / 575);
    }
  return m;
}
constexpr auto kThreshold24 = MakeThreshold24();

// Row words (most significant bit leftmost) of a 32 x 32 cell.
using Cell32 = std::array<std::uint32_t, kBrushCell>;

constexpr std::uint32_t RepeatByte(BYTE b) { return std::uint32_t{b} * 0x01010101u; }
constexpr std::uint32_t RepeatHalf(std::uint16_t h) { return std::uint32_t{h} << 16 | h; }
// Each bit of b `times` times over, leftmost first.
constexpr std::uint32_t Widen(BYTE b, int times) {
  // Only the low 8 * times bits are filled: 0x81 doubled gives 0xC003, and four times over it
  // fills the whole word.
  std::uint32_t v = 0;
  for (int bit = 7; bit >= 0; --bit)
    for (int t = 0; t < times; ++t) v = v << 1 | ((b >> bit) & 1u);
  return v;
}

// The 1200 dpi cells of classes 0..2: thin lines of the same greys as the
// 8 x 8 patterns they stand for.
Cell32 BuiltIn1200(int patternClass) {
  Cell32 cell{};
  for (LONG y = 0; y < kBrushCell; ++y) {
    std::uint32_t row = 0;
    for (LONG x = 0; x < kBrushCell; ++x) {
      // Adding kBrushCell keeps the left side positive, as % would give negative remainders for x
      // < y. Row 0 becomes 0x7F7F7F7F for forward lines and 0xFEFEFEFE for backward ones. The two
      // never share a pixel, so together they ink exactly two pixels in eight.
      const bool forward = (x - y + kBrushCell) % 8 == 0;
      const bool backward = (x + y) % 8 == 7;
      const bool ink = patternClass == 0 ? forward : patternClass == 1 ? backward
                                                                          : forward || backward;
      row = row << 1 | (ink ? 0u : 1u);
    }
    cell[y] = row;
  }
  return cell;
}

// Pattern rows are enlarged once, twice or four times as the resolution rises, giving periods of
// 8, 16 or 32 pixels. Each divides 32, so the cell tiles without a seam. Hatches are not enlarged:
// above 300 they use the 16 x 16 table, at 1200 too.
Cell32 BaseCell(const BrushSource& source, int patternClass, DWORD res) {
  Cell32 cell{};
  for (LONG y = 0; y < kBrushCell; ++y) {
    if (source.hatch) {
      cell[y] = res <= kResolutionCode300
                    ? RepeatByte(kHatch8[source.hatchStyle][y % kHatchSmall])
                    : RepeatHalf(kHatch16[source.hatchStyle][y % kHatchLarge]);
    } else if (res <= kResolutionCode300) {
      cell[y] = RepeatByte(source.rows[y % kBrushPatternRows]);
    } else if (res < kResolutionCode1200) {
      cell[y] = RepeatHalf(static_cast<std::uint16_t>(Widen(source.rows[(y / 2) % 8], 2)));
    } else {
      cell[y] = Widen(source.rows[(y / 4) % 8], 4);
    }
  }
  // Replaces the enlarged pattern built above; hatches keep theirs.
  if (!source.hatch && res >= kResolutionCode1200 && patternClass <= kLastBuiltInClass)
    cell = BuiltIn1200(patternClass);
  return cell;
}

// From 1200 up the first sparse class no longer counts as sparse. Pat_ClassGrey and the choice of
// matrix both ask here, so a darkened grey is always paired with the 16 x 16 matrix.
bool IsSparse(int patternClass, DWORD res) {
  const int first = res >= kResolutionCode1200 ? kPatternClassSparseFirst + 1
                                               : kPatternClassSparseFirst;
  return patternClass >= first && patternClass <= kPatternClassSparseLast;
}

}  // namespace

// Coordinates must not be negative: the remainder would be negative too and index outside the
// table.
BYTE Pat_Threshold16(LONG x, LONG y) { return kThreshold16[y % kMatrix16][x % kMatrix16]; }

int Pat_PatternClass(std::span<const BYTE, kBrushPatternRows> rows) {
  // The rows must match an entry exactly, and the first match wins.
  for (const PatternClassRows& c : kPatternClasses)
    if (std::equal(c.rows.begin(), c.rows.end(), rows.begin())) return c.patternClass;
  return kPatternClassOther;
}

int Pat_GreyLevel(ULONG rgb) {
  const int r = static_cast<int>((rgb >> 16) & 0xFF);
  const int g = static_cast<int>((rgb >> 8) & 0xFF);
  const int b = static_cast<int>(rgb & 0xFF);
  // The weights add up to 256, so a neutral grey keeps its level and pure red gives 76. Only full
  // white reaches 255, the value Pat_ClassGrey leaves alone.
  return (77 * r + 151 * g + 28 * b) / 256;
}

int Pat_ClassGrey(int grey, int patternClass, DWORD resolutionCode) {
  if (grey == kGreyWhite || !IsSparse(patternClass, resolutionCode)) return grey;
  // 0.4, 0.5, 0.6 or 0.7 of the grey, truncated.
  return grey * (4 + patternClass - kPatternClassSparseFirst) / 10;
}

bool Pat_RealizeBrushBits(const BrushSource& source, DWORD res, RealizedBrush& out) {
  // Must come before BaseCell, which uses the style as a table index unchecked.
  if (source.hatch && source.hatchStyle >= kHatchStyles) return false;
  const int patternClass = source.hatch ? kPatternClassOther : Pat_PatternClass(source.rows);
  const Cell32 base = BaseCell(source, patternClass, res);
  // 96 is a multiple of the 32-pixel base cell and of both the 16 and 24-pixel matrices, so all of
  // them end together at the cell's edge.
  const LONG size = res >= kResolutionCode1200 ? kBrushCell1200 : kBrushCell;
  // Clears every bit; the loop below only sets the white ones.
  out = RealizedBrush{};
  out.width = out.height = static_cast<ULONG>(size);
  out.rowBytes = static_cast<ULONG>(size / 8);
  out.patternClass = patternClass;

  // Black for bit 0 and white for bit 1 is what the base cell already shows, so it is used
  // undithered, as it is without colours. The swapped pair does go through the dither, which
  // inverts it.
  const bool dither = source.hasColours &&
                      !(source.colours[0] == kRgbBlack && source.colours[1] == kRgbWhite);
  std::array<int, 2> grey{};
  for (std::size_t i = 0; i < grey.size(); ++i)
    grey[i] = Pat_ClassGrey(Pat_GreyLevel(source.colours[i]), patternClass, res);
  const bool fine = res >= kResolutionCode1200 && !IsSparse(patternClass, res);
  const auto threshold = [fine](LONG x, LONG y) {
    return fine ? kThreshold24[y % kMatrix24][x % kMatrix24] : Pat_Threshold16(x, y);
  };

  for (LONG y = 0; y < size; ++y) {
    for (LONG x = 0; x < size; ++x) {
      // The leftmost pixel is the top bit: x = 0 shifts by 31. In a 96-pixel cell the base repeats
      // three times each way.
      bool bit = (base[y % kBrushCell] >> (kBrushCell - 1 - x % kBrushCell)) & 1u;
      // The base bit picks the colour and the threshold decides its pixel. With the 16 x 16
      // matrix, grey 128 turns white at (0, 0), where the threshold is 28, and black at (2, 0),
      // where it is 221.
      if (dither) bit = grey[bit ? 1 : 0] >= threshold(x, y);
      if (bit)
        out.bits[out.rowBytes * static_cast<std::size_t>(y) + static_cast<std::size_t>(x / 8)] |=
            static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
  }
  return true;
}

bool Pat_BrushSource(const SURFOBJ* psoPattern, const SURFOBJ* psoMask, const XLATEOBJ* pxlo,
                     ULONG iHatch, BrushSource& out) {
  // A hatch needs a valid pattern surface as well, though its cell is drawn from the tables. A
  // refusal leaves out untouched.
  if (!psoPattern || psoMask) return false;
  // Only eight rows are read, so a shorter pattern is refused too.
  if (psoPattern->iBitmapFormat != BMF_1BPP || psoPattern->sizlBitmap.cx != kBrushPatternWidth ||
      psoPattern->sizlBitmap.cy < static_cast<LONG>(kBrushPatternRows) || !psoPattern->pvScan0)
    return false;
  out = BrushSource{};
  // A number at or above HS_DDI_MAX means a pattern brush, not an error.
  out.hatch = iHatch < HS_DDI_MAX;
  out.hatchStyle = out.hatch ? iHatch : 0;
  // lDelta is negative for a bottom-up pattern: rows still come top first.
  const auto* scan0 = static_cast<const std::uint8_t*>(psoPattern->pvScan0);
  // At 8 pixels a row and 1 bit a pixel, the first byte of each scan line is the whole row.
  for (std::size_t y = 0; y < kBrushPatternRows; ++y)
    out.rows[y] = scan0[psoPattern->lDelta * static_cast<std::ptrdiff_t>(y)];
  // Without a table of at least two entries hasColours stays false, and the pattern's bits are
  // taken as black and white.
  if (pxlo && (pxlo->flXlate & XO_TABLE) && pxlo->pulXlate && pxlo->cEntries >= 2) {
    out.hasColours = true;
    out.colours = {pxlo->pulXlate[0], pxlo->pulXlate[1]};
  }
  return true;
}

extern "C" BOOL DrvRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern,
                                SURFOBJ* psoMask, XLATEOBJ* pxlo, ULONG iHatch) {
  // The target must carry a live instance, since its resolution and colour depth decide the cell.
  PDEV* pdev = Hook_Instance(psoTarget);
  if (!pdev || !pbo) return FALSE;
  // Only 1-bit bands are filled by the driver; the engine realises the rest.
  if (!pdev->is1Bit()) return FALSE;
  BrushSource source;
  if (!Pat_BrushSource(psoPattern, psoMask, pxlo, iHatch, source)) return FALSE;

  // Built on the stack first, so that engine storage is requested only once nothing can refuse the
  // brush any more.
  RealizedBrush brush;
  if (!Pat_RealizeBrushBits(source, pdev->resolutionCode, brush)) return FALSE;
  void* storage = BRUSHOBJ_pvAllocRbrush(pbo, sizeof(RealizedBrush));
  if (!storage) {
    LOG_Print(kLogLevelError, "BRUSHOBJ_pvAllocRbrush fail!");
    return FALSE;
  }
  // The engine owns the storage and frees it with the brush; the record is
  // trivially destructible.
  ::new (storage) RealizedBrush(brush);
  return TRUE;
}
