/*
 * Works out how pages sit on a sheet: which page each cell gets, whether the image is turned, and
 * how much source pages must shrink. The three public functions do not call one another and keep
 * no state, so they can be used in any order. The page orders are constant tables handed out as
 * spans, which stay valid for the whole run. The scale is computed in 64-bit integers of 0.01 mm,
 * with user-defined sizes converted from 0.1 mm on entry.
 */
#include "settings/layout.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "foundation/log.h"
#include "foundation/paths.h"
#include "platform/profile.h"
#include "settings/paper_geometry.h"
#include "settings/tables.h"

namespace {

constexpr int kStyles = 4;

// One row per style, indexed by style - 1. Each row must be a permutation of 0..N-1, or a page
// would be lost or printed twice.
template <std::size_t N>
using Layouts = std::array<std::array<int, N>, kStyles>;

constexpr Layouts<2> kNup2Portrait = {{{0, 1}, {0, 1}, {1, 0}, {1, 0}}};
// Outside portrait the style makes no difference for two pages.
constexpr Layouts<2> kNup2Other = {{{0, 1}, {0, 1}, {0, 1}, {0, 1}}};
// In the second row, cells 0 and 2 (the left column) get pages 0 and 1: the order runs down the
// columns from the left.
constexpr Layouts<4> kNup4 = {{{0, 1, 2, 3}, {0, 2, 1, 3}, {1, 0, 3, 2}, {2, 0, 3, 1}}};
// Read as two rows of three cells, while kNup6Other is three rows of two; swapping the tables
// would scramble the column orders.
constexpr Layouts<6> kNup6Portrait = {
    {{0, 1, 2, 3, 4, 5}, {0, 2, 4, 1, 3, 5}, {2, 1, 0, 5, 4, 3}, {4, 2, 0, 5, 3, 1}}};
constexpr Layouts<6> kNup6Other = {
    {{0, 1, 2, 3, 4, 5}, {0, 3, 1, 4, 2, 5}, {1, 0, 3, 2, 5, 4}, {3, 0, 4, 1, 5, 2}}};
constexpr Layouts<9> kNup9 = {{{0, 1, 2, 3, 4, 5, 6, 7, 8},
                               {0, 3, 6, 1, 4, 7, 2, 5, 8},
                               {2, 1, 0, 5, 4, 3, 8, 7, 6},
                               {6, 3, 0, 7, 4, 1, 8, 5, 2}}};
constexpr Layouts<16> kNup16 = {{{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
                                 {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15},
                                 {3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12},
                                 {12, 8, 4, 0, 13, 9, 5, 1, 14, 10, 6, 2, 15, 11, 7, 3}}};

constexpr int kPortrait = 1;
constexpr int kLandscape = 2;
constexpr int kFeedShort = 1;
constexpr int kFeedLong = 2;

constexpr std::int64_t kTenthsToHundredths = 10;  // 0.1 mm -> 0.01 mm
// The factor joins 2 sides with the 10 of the unit change: a margin of 40 (4 mm) takes 800 off a
// dimension.
constexpr std::int64_t kMarginBothSides = 20;     // PageMargin (0.1 mm) x 2 sides in 0.01 mm
constexpr std::int16_t kNoReduction = kScaleUnity;

bool IsUserPaper(int code) { return code == kPaperUser || code == 0; }

struct Size {
  std::int64_t w = 0, h = 0;
};

// Gives 0.01 mm for both kinds of paper: a user width of 2100 becomes 21000, while table rows are
// in that unit already.
Size PaperSize(int code, int width, int length) {
  if (IsUserPaper(code)) return {width * kTenthsToHundredths, length * kTenthsToHundredths};
  const PAPERFORMAT& row = PaperTable()[Lib_LocatePaperFormatIdx(code)];
  return {row.PaperWidth, row.PaperLength};
}

}  // namespace

// The style is checked first so that style - 1 stays within the four rows. Callers must test for
// an empty span before indexing it.
std::span<const int> Lib_GetNUPLayout(int orientation, int nup, int style) {
  LOG_FUNCTION();
  if (style < 1 || style > kStyles) {
    LOG_Print(kLogLevelError, "Invalid layout style %d", style);
    return {};
  }
  const auto inx = static_cast<std::size_t>(style - 1);
  LOG_Print(1, "using inx = %d", style - 1);
  switch (nup) {
    case 2:
      if (orientation == kPortrait) {
        LOG_Print(1, "using NUP2Layout_1");
        return kNup2Portrait[inx];
      }
      LOG_Print(1, "using NUP2Layout_2");
      return kNup2Other[inx];
    case 4:
      return kNup4[inx];
    case 6:
      return orientation == kPortrait ? std::span<const int>(kNup6Portrait[inx])
                                      : std::span<const int>(kNup6Other[inx]);
    case 9:
      return kNup9[inx];
    case 16:
      return kNup16[inx];
    default:
      LOG_Print(kLogLevelError, "Invalid NUP value");
      return {};
  }
}

// Where feeding and orientation carry the same code, 2-up and 6-up turn; where they differ, the
// square counts 1, 4, 9 and 16 turn. So feeding 1 with orientation 1 turns for 2 pages but not for
// 4. Other codes or counts give false.
bool Lib_IsNeedRotate(int feeding, int orientation, int nup) {
  LOG_FUNCTION();
  LOG_Print(1, "feeding = %d", feeding);
  LOG_Print(1, "ori = %d", orientation);
  LOG_Print(1, "nup = %d", nup);
  const bool twoOrSix = nup == 2 || nup == 6;
  const bool square = nup == 1 || nup == 4 || nup == 9 || nup == 16;
  bool rotate = false;
  if ((feeding == kFeedShort && orientation == kPortrait) ||
      (feeding == kFeedLong && orientation == kLandscape))
    rotate = twoOrSix;
  else if ((feeding == kFeedShort && orientation == kLandscape) ||
           (feeding == kFeedLong && orientation == kPortrait))
    rotate = square;
  LOG_Print(1, "rotate 90 = %d", rotate ? 1 : 0);
  return rotate;
}

// Finds the space one page may take on the output sheet, compares it with the source page on both
// axes and returns the smaller ratio, so the page fits both ways. The result is not capped at
// 1000: a larger output paper can enlarge.
std::int16_t Lib_CalculatePaperResizeScale(int /*option*/, int nup, int sourcePaper,
                                           int outputPaper, int width, int length,
                                           const std::string& settingsFile) {
  LOG_FUNCTION();
  std::int64_t pageMargin = kDefaultPageMargin;
  if (LOG_IsEnabled()) {
    const std::string file = settingsFile.empty() ? MISC_SharedSettingsPath() : settingsFile;
    pageMargin = static_cast<int>(
        rh5k::platform::GetPrivateProfileInt("Debug", "PageMargin", kDefaultPageMargin, file));
  }
  const std::int64_t totalMargin = pageMargin * kMarginBothSides;

  const Size src = PaperSize(sourcePaper, width, length);
  const Size dst = PaperSize(outputPaper, width, length);
  const std::int64_t srcW = src.w - totalMargin;
  const std::int64_t srcH = src.h - totalMargin;
  std::int64_t dstW = dst.w - totalMargin;
  const std::int64_t dstH = dst.h - totalMargin;
  if (nup >= 2) {
    // One margin between adjacent columns.
    const auto gaps =
        static_cast<std::int64_t>(std::max(std::sqrt(static_cast<double>(nup)), 2.0) - 1.0);
    // The truncated gap count is 1 for 2, 4 and 6 pages, 2 for 9 and 3 for 16.
    dstW -= gaps * pageMargin * kTenthsToHundredths;
  }
  LOG_Print(1, "nSrcW = %d", static_cast<int>(srcW));
  LOG_Print(1, "nSrcH = %d", static_cast<int>(srcH));
  LOG_Print(1, "nDstW = %d", static_cast<int>(dstW));
  LOG_Print(1, "nDstH = %d", static_cast<int>(dstH));
  LOG_Print(1, "nup = %d", nup);
  // Must come before the divisions below, which use these four sizes as divisors.
  if (srcW <= 0 || srcH <= 0 || dstW <= 0 || dstH <= 0) {
    LOG_Print(kLogLevelError, "paper smaller than its margins");
    return kNoReduction;
  }

  std::int64_t newW = 0, newH = 0;
  if (nup == 2) {
    // The page lies turned in half the sheet, dstH / 2 by dstW, and keeps the sheet's proportions;
    // the test tells which side limits it. For 20000 x 28000 it gets 14000 x 19600; for 20000 x
    // 30000 the full 20000 is the height and the width is 13333.
    if (dstH * dstH < 2 * dstW * dstW) {
      newW = dstH / 2;
      newH = dstH * dstH / (2 * dstW);
    } else {
      newW = dstW * dstW / dstH;
      newH = dstW;
    }
  } else if (nup == 6) {
    // Pages are turned here too: three widths along the sheet's height, two heights across its
    // width.
    newW = dstH / 3;
    newH = dstW / 2;
  } else {
    // The lower bound of 1 keeps a count of 0 from causing a division by zero.
    const auto rows = static_cast<std::int64_t>(std::sqrt(static_cast<double>(std::max(nup, 1))));
    newH = dstH / rows;
    newW = newH * dstW / dstH;
  }
  // With newW 14000 over srcW 20400 this gives 686, with newH 19600 over srcH 28000 it gives 700;
  // the scale is then 686.
  const std::int64_t tmpW = newW * kScaleUnity / srcW;
  const std::int64_t tmpH = newH * kScaleUnity / srcH;
  const auto scale = static_cast<std::int16_t>(std::min(tmpW, tmpH));
  LOG_Print(1, "newW = %d", static_cast<int>(newW));
  LOG_Print(1, "newH = %d", static_cast<int>(newH));
  LOG_Print(1, "tmpW = %d", static_cast<int>(tmpW));
  LOG_Print(1, "tmpH = %d", static_cast<int>(tmpH));
  LOG_Print(1, "scale = %d", static_cast<int>(scale));
  return scale;
}
