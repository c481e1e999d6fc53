/*
 * Works out the size and position of a text watermark and draws it into a rectangle of the canvas.
 * ovDrawWatermarkText takes a height in tenths of a point from WatermarkFontHeight, has
 * ovCreateFont turn it into a pixel-sized font, and measures the text. RotateTextBox then gives
 * the turned text's box and the point in it where drawing starts. The text is drawn once in the
 * centre or tiled over the area, under a clip that is put back afterwards.
 */
#include "imaging/text_watermark.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "foundation/log.h"
#include "imaging/wm_text.h"

namespace rh5k::imaging::text {

namespace {

constexpr int kPointsPerInch = 72;
constexpr double kMmPerInch = 25.4;
constexpr int kTenths = 10;
constexpr int kFullTurn = 3600;
constexpr int kQuarterTurn = 900;
constexpr double kTenthsPerHalfTurn = 1800.0;
constexpr int kDividedByNine = 9;
constexpr int kDivisorPerMille = 915;  // a positive divisor counts 9.15 times
constexpr int kPreviewMinSize = 18;
// Below this cosine the text counts as vertical, and the row step is no longer divided by it.
constexpr double kSmallestCosine = 0.001;

// The size factor of an N-up sheet's cell.
int NupFactor(int nup) {
  switch (nup) {
    case 2: return 8;
    case 4: return 5;
    case 9: return 3;
    case 16: return 2;
    // Other values, 1 included, use 10, which simply turns points into tenths: 48 becomes 480.
    default: return 10;
  }
}

int Dpi(int resolution, int sizeMm) { return static_cast<int>(resolution * kMmPerInch / sizeMm); }

}  // namespace

// The first rule that fits wins. A preview ignores minSize, divisor and sizeScale; a sizeScale of
// 1 or more ignores minSize, divisor and nup.
int WatermarkFontHeight(const TyWM& entry, int minSize, int divisor, int sizeScale, int nup,
                        WMTextCopy copy) {
  if (copy == WMTextCopy::Preview)
    return std::max<int>(entry.wFontSize, kPreviewMinSize) * NupFactor(nup) * 100 / kDivisorPerMille;
  // Only the low 16 bits are kept: 69 x 48 gives 3312, but a product of 65536 would give 0.
  if (sizeScale >= 1) return static_cast<std::uint16_t>(sizeScale * entry.wFontSize);
  int height = std::max<int>(entry.wFontSize, minSize) * NupFactor(nup);
  if (divisor < 0) height /= kDividedByNine;
  // Multiplying by 100 first saves precision in the integer division: 480 with divisor 1 gives
  // 48000 / 915 = 52, with divisor 2 it gives 26.
  if (divisor > 0) height = height * 100 / (divisor * kDivisorPerMille);
  return height;
}

// 45 degrees become 450 and 370 become 100. A negative angle stays negative.
int WatermarkEscapement(int angleDegree) { return angleDegree * kTenths % kFullTurn; }

// The first division drops its fraction, the second rounds: 52 at 96 dpi gives 69, then 6.9, then
// 7 pixels. The smallest heights come out as 0, for which ovCreateFont returns null.
int FontCellHeight(int tenthsOfPoint, int dpi) {
  const int y = tenthsOfPoint * dpi / kPointsPerInch;
  return static_cast<int>(std::abs(y) / static_cast<double>(kTenths) + 0.5);
}

RotatedText RotateTextBox(int cx, int cy, int escapement) {
  const double theta = escapement * std::numbers::pi / kTenthsPerHalfTurn;
  const double c = std::fabs(std::cos(theta)), s = std::fabs(std::sin(theta));
  // The text's height enters the box only at quarter turns. An extent of 200 x 40 gives 200 x 40
  // at 0, 40 x 200 at 900, but 141 x 141 at 450.
  const bool square = escapement % kQuarterTurn == 0;
  RotatedText r;
  r.width = static_cast<int>(cx * c) + (square ? static_cast<int>(s * cy) : 0);
  r.height = static_cast<int>(s * cx) + (square ? static_cast<int>(c * cy) : 0);
  const int sx = static_cast<int>(s * cx), cxc = static_cast<int>(c * cx);
  // The start point is where the text's top left corner lands. For 200 x 40 it is (0, 0) at 0, (0,
  // 200) at 900, (200, 40) at 1800 and (40, 0) at 2700.
  if (escapement <= kQuarterTurn) {
    r.startX = 0;
    r.startY = sx;
  } else if (escapement <= 2 * kQuarterTurn) {
    r.startX = cxc;
    r.startY = r.height;
  } else if (escapement <= 3 * kQuarterTurn) {
    r.startX = r.width;
    r.startY = r.height - sx;
  } else {
    r.startX = r.width - cxc;
    r.startY = 0;
  }
  return r;
}

int WatermarkShadeLevel(int wDensity) {
  static constexpr int kLevels[] = {30, 54, 84, 114, 150};
  constexpr int kStep = 20;
  // 20 gives index 0 and 100 gives 4; the division drops remainders, so 59 still counts as 40.
  // Values outside the range take the nearest end.
  const int index = std::clamp(wDensity / kStep - 1, 0, static_cast<int>(std::size(kLevels)) - 1);
  return kLevels[index];
}

}  // namespace rh5k::imaging::text

using namespace rh5k::imaging::text;

std::unique_ptr<TextFont> ovCreateFont(MemoryDC&, const std::string& face, int height, int width,
                                       unsigned style, int escapement, bool useLogPixels,
                                       WMTextCopy copy) {
  LOG_FUNCTION();
  int cxDpi = kScreenLogPixels, cyDpi = kScreenLogPixels;
  if (!useLogPixels || copy == WMTextCopy::Preview) {
    LOG_Print(1, "HORZRES = %d", kScreenHorzRes);
    LOG_Print(1, "HORZSIZE = %d", kScreenHorzSizeMm);
    LOG_Print(1, "VERTRES = %d", kScreenVertRes);
    LOG_Print(1, "VERTSIZE = %d", kScreenVertSizeMm);
    cxDpi = Dpi(kScreenHorzRes, kScreenHorzSizeMm);
    cyDpi = Dpi(kScreenVertRes, kScreenVertSizeMm);
  }
  LOG_Print(1, "cxDpi = %d", cxDpi);
  LOG_Print(1, "cyDpi = %d", cyDpi);
  const int ptX = width * cxDpi / kPointsPerInch;
  const int ptY = height * cyDpi / kPointsPerInch;
  LOG_Print(1, "pt.x = %d", ptX);
  LOG_Print(1, "pt.y = %d", ptY);
  LogFont lf;
  lf.height = FontCellHeight(height, cyDpi);
  // A height that rounds to no pixels ends here quietly, without an error line in the log.
  if (lf.height == 0) return nullptr;
  lf.escapement = escapement;
  lf.weight = (style & kWMStyleBold) ? kWeightBold : kWeightNormal;
  lf.italic = style & kWMStyleItalic;
  lf.underline = style & kWMStyleUnderline;
  lf.strikeOut = style & kWMStyleStrikeOut;
  lf.face = face;
  std::string error;
  std::unique_ptr<TextFont> font = TextFont::Create(lf, error);
  // The face's natural average width is known only once it is open, so the font is made a second
  // time. Width counts relative to height: 240 against 480 halves an average of 28 pixels to 14,
  // and equal values leave it unchanged.
  if (font && width != 0 && copy == WMTextCopy::StatusMonitor && ptY != 0) {
    lf.width = static_cast<int>(std::abs(ptX) * font->metrics().aveCharWidth /
                                    static_cast<double>(std::abs(ptY)) + 0.5);
    font = TextFont::Create(lf, error);
  }
  if (!font) LOG_Print(kLogLevelError, "%s", error.c_str());
  LOG_Print(1, "lf.lfWidth = %d", lf.width);
  LOG_Print(1, "lf.lfWeight = %d", lf.weight);
  LOG_Print(1, "lf.lfHeight = %d", lf.height);
  return font;
}

void ovDrawWatermarkText(MemoryDC& dc, const RECTL& rect, const TyWM& entry, int minSize,
                         int divisor, int sizeScale, int nup, WMTextCopy copy) {
  LOG_FUNCTION();
  const int cx = rect.right - rect.left, cy = rect.bottom - rect.top;
  LOG_Print(1, "szDrawRect.cx = %d", cx);
  LOG_Print(1, "szDrawRect.cy = %d", cy);
  LOG_Print(1, "xShift = %d", entry.xShift);
  LOG_Print(1, "yShift = %d", entry.yShift);
  if (cx <= 0 || cy <= 0) return;
  if (sizeScale >= 1 && copy == WMTextCopy::StatusMonitor) {
    LOG_Print(1, "lpWmark->wFontSize = %d", entry.wFontSize);
    LOG_Print(1, "nFontSizeScale = %d", sizeScale);
  }
  const int fontHeight = WatermarkFontHeight(entry, minSize, divisor, sizeScale, nup, copy);
  LOG_Print(1, "iFontHeight = %d", fontHeight);
  const int escapement = WatermarkEscapement(entry.wAngleDegree);
  LOG_Print(1, "iEscapement = %d", escapement);
  std::unique_ptr<TextFont> font =
      ovCreateFont(dc, entry.face, fontHeight, 0, entry.wStyle, escapement, false, copy);
  if (!font) return;

  const std::string& text = entry.szString;
  const std::size_t length = rh5k::imaging::wm::Units(text);
  const SIZEL extent = font->Measure(text);
  LOG_Print(1, "OutString len = %zu", length);
  LOG_Print(1, "szText.cx = %d", static_cast<int>(extent.cx));
  LOG_Print(1, "szText.cy = %d", static_cast<int>(extent.cy));
  const RotatedText box = RotateTextBox(extent.cx, extent.cy, escapement);
  LOG_Print(1, "szRotateText.cx = %d", box.width);
  LOG_Print(1, "szRotateText.cy = %d", box.height);
  // The length is a divisor in the tiling below, so empty text must stop here.
  if (box.width == 0 || box.height == 0 || length == 0) return;
  LOG_Print(1, "iStartX = %d", box.startX);
  LOG_Print(1, "iStartY = %d", box.startY);
  const int centerH = (cy - box.height) / 2;
  LOG_Print(1, "CenterH = %d", centerH);

  const RECTL savedClip = dc.clip();
  dc.SetClip(rect);
  if (entry.wPlacement == 0) {
    font->Draw(dc, rect.left + box.startX + (cx - box.width) / 2, rect.top + box.startY + centerH,
               text);
  } else {
    // One average character's width separates the columns: a box 200 wide with 10 characters
    // repeats every 220 pixels.
    const int perChar = box.width / static_cast<int>(length);
    const int columnSpacing = box.width + perChar;
    const double cosVal = std::fabs(std::cos(escapement * std::numbers::pi / 1800.0));
    const int maxMoveH = extent.cx;
    // A slanted line of text needs its height divided by the cosine as vertical room, at most its
    // own length. For an extent of 200 x 40 at 450 tenths that is 41 / 0.707, a step of 57.
    const double moveH = cosVal >= kSmallestCosine
                             ? std::min<double>(extent.cx, (extent.cy + 1) / cosVal)
                             : static_cast<double>(extent.cx);
    LOG_Print(1, "cosVal = %f", cosVal);
    LOG_Print(1, "txtSpace = %d", 0);
    LOG_Print(1, "maxMoveH = %d", maxMoveH);
    LOG_Print(1, "fMoveH = %f", moveH);
    const int step = static_cast<int>(moveH);
    // The step divides below and also keeps the row loop advancing, so it must not be 0.
    if (step > 0) {
      // Goes up from the centred position by whole steps until at or above the top edge, then one
      // box height more, so that the upper edge is covered too. With centerH 400, step 41 and
      // height 40 this is 400 - 410 - 40 = -50.
      const int moveY = centerH - step * static_cast<int>(std::ceil(centerH / static_cast<double>(step))) -
                        box.height;
      LOG_Print(1, "MoveY = %d", moveY);
      for (int x = 0; x < cx; x += columnSpacing)
        for (int y = moveY; y < cy; y += step + perChar)
          font->Draw(dc, rect.left + x + box.startX, rect.top + y + box.startY, text);
    }
  }
  dc.SetClip(savedClip);
}
