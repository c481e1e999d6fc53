/*
 * Computes the driver's decisions from plain arguments, leaving the caller to gather the inputs
 * and store the results. Sizes use integer arithmetic that rounds down at each division, so the
 * order of multiplying and dividing is part of the result. Out-of-range input is mostly answered
 * with a default or a clamped value instead of an error.
 */
#include "render/driver_rules.h"

#include <algorithm>
#include <cmath>
#include <utility>

// A refusal leaves enable false and max at its default of 30. With 500 MB available, 24-bit
// drawing gets 300 / 100 = 3 pages, while 1-bit drawing gets 300 / 4 = 75, clamped to 30.
ThreadBudget ThreadJBIGBudget(bool threadsWanted, long availableMB, bool oneBitDrawing) {
  ThreadBudget budget;
  if (!threadsWanted) return budget;
  if (availableMB <= kThreadMemoryReserveMB) return budget;
  const long perPage = oneBitDrawing ? kPageMemory1BitMB : kPageMemoryGreyMB;
  const long pages = std::min(availableMB - kThreadMemoryReserveMB, kThreadMemoryCapMB) / perPage;
  budget.enable = true;
  // The lower limit matters just above the reserve: 250 MB leaves 50 / 100 = 0 pages, raised to 1.
  budget.max = static_cast<DWORD>(std::clamp<long>(pages, 1, kThreadJBIGMaxPages));
  return budget;
}

DWORD CompressModeFromFeatures(DWORD featureBits) {
  constexpr DWORD kFeatureMode3 = 0x10;
  constexpr DWORD kFeatureMode0 = 0x40;
  DWORD mode = 1;
  if (featureBits & kFeatureMode3) mode = 3;
  if (featureBits & kFeatureMode0) mode = 0;  // wins over 0x10
  return mode;
}

std::int16_t UserImgScale(int dmScale, int scaleRatio) {
  const auto inRange = [](int v) { return v >= kUserScaleMin && v <= kUserScaleMax; };
  if (!inRange(dmScale) || !inRange(scaleRatio)) return kImgScaleUnity;
  // The percentage is cut to a whole number before the factor 10: 50 and 75 give 37, hence 370.
  // The largest result, 16000, fits the 16-bit type.
  return static_cast<std::int16_t>(dmScale * scaleRatio / 100 * 10);
}

BandGeometry CalBandGeometry(DWORD width, DWORD height, DWORD bits, int imgScale,
                             DWORD resolutionCode) {
  BandGeometry g;
  // Rounds up only from a remainder of 15 pixels: 4974 gives 155 units, 4975 gives 156.
  const DWORD units = (width + kBandRound) / kBandAlign;  // 32-pixel units of a line
  DWORD bytesPerUnit = 4;
  switch (bits) {
    case 4: bytesPerUnit = 16; break;
    case 8: bytesPerUnit = 32; break;
    case 16: bytesPerUnit = 64; break;
    case 24: bytesPerUnit = 96; break;
    default: bytesPerUnit = 4; break;
  }
  g.PG_Cross = units * kBandAlign;
  g.stripeBytes = units * bytesPerUnit;
  if (g.stripeBytes == 0 || height == 0) {
    g.PG_Down = height;
    g.noBanding = true;
    g.totalBands = height ? 1 : 0;
    return g;
  }
  g.PG_Down = static_cast<DWORD>(kBandBufferBudget / g.stripeBytes);
  if (g.PG_Down < height) {
    // Equal bands: the fewest that divide the page, even if one then
    // exceeds the budget a little.
    const DWORD least = std::max<DWORD>(height / std::max<DWORD>(g.PG_Down, 1), 1);
    // For 4960 x 7016 at 24 bits the budget allows 1127 lines; 6 and 7 do not divide 7016, 8 does,
    // giving 877 lines. If no count divides the height, the budget height stays and the last band
    // is shorter.
    for (DWORD i = least; i < height; ++i) {
      if (height % i == 0) {
        g.PG_Down = height / i;
        break;
      }
    }
    // A line larger than the whole budget gives 0 above; one line per band avoids dividing by zero
    // below.
    if (g.PG_Down == 0) g.PG_Down = 1;
  } else {
    g.noBanding = true;
    g.PG_Down = height;
  }
  g.totalBands = (height + g.PG_Down - 1) / g.PG_Down;
  g.bandBufSz = std::size_t{g.stripeBytes} * g.PG_Down;
  if (bits == 24) g.bandBufSz *= static_cast<std::size_t>(std::max(1, (imgScale + 1000) / 1000));
  if (resolutionCode == kResolution1200) g.bandBufSz += kBandSlack1200;
  return g;
}

PAPERFORMAT ResetPaperFormat(PAPERFORMAT f, int imgScale, bool oneBitDrawing, bool landscape) {
  const auto scale = [imgScale](std::int32_t v) {
    return static_cast<std::int32_t>(std::int64_t{v} * imgScale / kImgScaleUnity);
  };
  const auto align = [](std::int32_t v) { return v / 32 * 32; };
  if (oneBitDrawing) {
    f.XPaperSize = scale(f.XPaperSize);
    f.YPaperSize = scale(f.YPaperSize);
    f.xPhy = scale(f.xPhy);
    f.yPhy = scale(f.yPhy);
    f.XPrintingOffset = scale(f.XPrintingOffset);
    f.YPrintingOffset = scale(f.YPrintingOffset);
    f.XPhyScaled = align(f.XPhyScaled);
    f.YPhyScaled = align(f.YPhyScaled);
    f.xPhy = align(f.xPhy);
    f.yPhy = align(f.yPhy);
  } else {
    // The 64-bit product cannot overflow; dividing by 32000 scales and aligns in one step, so 4961
    // at scale 1000 becomes 4960.
    f.xPhy = static_cast<std::int32_t>(std::int64_t{imgScale} * f.xPhy / 32000 * 32);
    f.yPhy = align(scale(f.yPhy));
  }
  if (landscape) {
    std::swap(f.XPhyScaled, f.YPhyScaled);
    std::swap(f.xPhy, f.yPhy);
    std::swap(f.XPaperSize, f.YPaperSize);
  }
  return f;
}

float DensityGamma(DWORD density, bool tonerSaving, bool halftoneOff) {
  if (tonerSaving || halftoneOff) return 1.0f;
  // Density 0 therefore uses the first entry, 0.4, and 9 the last, 3.5.
  const DWORD d = std::clamp<DWORD>(density, 1, kDensityGamma.size());
  return kDensityGamma[d - 1];
}

int CheckBrushColor(ULONG rgb, BYTE difference) {
  constexpr ULONG kWhite = 0xFFFFFF;
  if (rgb == kNoSolidColor) return kBrushClassPlain;
  if (rgb == kWhite) return kBrushClassWhite;
  const int r = static_cast<int>(rgb & 0xFF);
  const int g = static_cast<int>((rgb >> 8) & 0xFF);
  const int b = static_cast<int>((rgb >> 16) & 0xFF);
  // With difference 50, red 200 needs green and blue below 150. Red at or below the difference
  // gives 0, which nothing is below, so the brush is plain.
  const int e = r > difference ? r - difference : 0;
  return (g < e && b < e) ? kBrushClassRed : kBrushClassPlain;
}

bool IsRedPixel(BYTE blue, BYTE green, BYTE red, BYTE difference) {
  const int e = red > difference ? red - difference : 0;
  // Unlike the brush test, this also requires red of at least 151, so dark reds do not count.
  return e > blue && e > green && red > kRedMinimum;
}
