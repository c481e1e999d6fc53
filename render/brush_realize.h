// Brush realisation for the 1-bit device: hatches and 8 x 8 pattern brushes
// become a 32 x 32 cell (96 x 96 at 1200 dpi) in device bits, coloured
// patterns ordered-dithered, so that the direct pattern fill can use them.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "platform/ddi.h"
#include "render/pattern_classes.h"
#include "render/pattern_fill.h"

inline constexpr LONG kBrushCell = 32;
inline constexpr LONG kBrushCell1200 = 96;
inline constexpr LONG kBrushPatternWidth = 8;         // pixels of a pattern brush row
inline constexpr DWORD kResolutionCode300 = 300;
inline constexpr DWORD kResolutionCode1200 = 1200;

// The realisation kept with the brush (BRUSHOBJ_pvAllocRbrush): a 1-bit cell,
// rows top first, most significant bit leftmost, 1 = white.
struct RealizedBrush {
  ULONG width = 0;     // kBrushCell or kBrushCell1200
  ULONG height = 0;
  ULONG rowBytes = 0;  // width / 8
  int patternClass = kPatternClassOther;
  std::array<std::uint8_t, kBrushCell1200 * kBrushCell1200 / 8> bits{};

  PatCell cell() const {
    return PatCell{bits.data(), rowBytes, static_cast<LONG>(width), static_cast<LONG>(height)};
  }
  bool Bit(LONG x, LONG y) const {
    return (bits[rowBytes * static_cast<std::size_t>(y) + static_cast<std::size_t>(x / 8)] >>
            (7 - x % 8)) & 1;
  }
};
static_assert(std::is_trivially_copyable_v<RealizedBrush>);

// What a brush is made of.
struct BrushSource {
  bool hatch = false;
  ULONG hatchStyle = 0;  // HS_HORIZONTAL .. HS_DIAGCROSS
  std::array<BYTE, kBrushPatternRows> rows{};  // pattern brush rows, top first
  // The two colours of the pattern for bit 0 and bit 1, when the colour
  // translation names them: 0x00RRGGBB, as the engine's colour tables hold
  // them (blue in the low byte, as 24-bit pixels lie in memory).
  bool hasColours = false;
  std::array<ULONG, 2> colours{};
};

// Class of an 8 x 8 pattern from the first byte of its rows.
int Pat_PatternClass(std::span<const BYTE, kBrushPatternRows> rows);
// Grey level of a colour, 0x00RRGGBB.
int Pat_GreyLevel(ULONG rgb);
// The grey level a sparse-dot pattern class dithers from (darker, since only
// a few dots carry the colour); other classes and white are unchanged.
int Pat_ClassGrey(int grey, int patternClass, DWORD resolutionCode);
// What DrvRealizeBrush realises: a hatch style (below HS_DDI_MAX) or an
// 8-pixel-wide 1-bit pattern, without a mask; false (refused) otherwise.
bool Pat_BrushSource(const SURFOBJ* psoPattern, const SURFOBJ* psoMask, const XLATEOBJ* pxlo,
                     ULONG iHatch, BrushSource& out);
// The realisation of a brush at a resolution code; false for an unknown hatch style.
bool Pat_RealizeBrushBits(const BrushSource& source, DWORD resolutionCode, RealizedBrush& out);
// The 16 x 16 ordered-dither thresholds.
BYTE Pat_Threshold16(LONG x, LONG y);
