/*
 * Turns a paper and a resolution into pixel geometry. Both public calculations go through Compute,
 * which finds the paper's size and feed edge, picks the dpi of each axis, and derives margins and
 * full sheet size in pixels. Printable then takes the margins off, applies a scale and aligns to
 * 32 pixels. Lres_CalPaperSize returns just that printable size at the caller's scale, while
 * Lres_CalPaperFormat fills a whole PAPERFORMAT at scale 1000. Nothing is kept between calls.
 */
#include "settings/paper_geometry.h"

#include <cstdint>
#include <utility>

#include "foundation/log.h"

namespace {

constexpr std::int64_t kMicronsPerInch = 25400;
constexpr std::int64_t kMicronsPerTenthMm = 100;
constexpr std::int64_t kTenthsPerUnit = 10;    // the paper formula yields tenths of a pixel
constexpr std::int64_t kUserSizeToTable = 10;  // 0.1 mm -> 0.01 mm
// 17 = 32 - 15: added before the division by 32, it carries a remainder of 15 to the next
// multiple, while 14 + 17 = 31 still falls back.
constexpr int kPhyRound = 17;

// Division truncates toward zero, so a negative quotient is its own ceiling and just a positive
// one with a remainder gains 1: 7 / 2 gives 4, -7 / 2 gives -3. b must be positive.
std::int64_t CeilDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && a > 0) ? q + 1 : q;
}
// The mirror of CeilDiv: truncation already floors positive values, so -7 / 2 is lowered to -4. b
// must be positive.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

// These codes bypass the table; the size then comes from the caller's width and length.
bool IsUserPaper(int code) { return code == kPaperUser || code == 0; }

// Paper size (0.01 mm) to pixels: floor(ceiling(size x dpi x 100 / 25400) / 10).
std::int32_t PaperPixels(std::int64_t size, int dpi) {
  // A size in 0.01 mm times 100 gives tenths of a pixel, hence the last division by 10. 21000 at
  // 600 dpi: 1260000000 / 25400 rounds up to 49607, then down to 4960. The product needs 64 bits:
  // 42000 at 600 dpi already exceeds the 32-bit range.
  return static_cast<std::int32_t>(
      FloorDiv(CeilDiv(size * dpi * kMicronsPerTenthMm, kMicronsPerInch), kTenthsPerUnit));
}

// The printable extent: remainders of 15 and more round up to the next 32.
std::int32_t Printable(std::int64_t paperPixels, std::int64_t margin, std::int64_t scale) {
  // Margins come off before scaling, so they scale with the content. 4960 pixels with margins of
  // 102 leave 4756; plus 17 is 4773, which aligns to 4768, slightly more than the unaligned
  // extent.
  const std::int64_t v = ((paperPixels - 2 * margin) * scale / kScaleUnity + kPhyRound) /
                         kPrintableAlign * kPrintableAlign;
  return static_cast<std::int32_t>(v);
}

// What both public calculations share. The dpi values are those after any swap for the feed edge,
// margins and paper sizes are in pixels, and row points into the caller's table, so it must not
// outlive it.
struct PaperPixelsResult {
  const PAPERFORMAT* row = nullptr;  // null for a user-defined size
  std::int64_t width = 0;            // 0.01 mm
  std::int64_t length = 0;
  std::int16_t feeding = kFeedShortEdge;
  int hdpi = 0, vdpi = 0;
  int hMargin = 0, vMargin = 0;
  std::int32_t xPaper = 0, yPaper = 0;
};

PaperPixelsResult Compute(int code, int width, int length, int resolution, int margin,
                          std::span<const PAPERFORMAT> table) {
  PaperPixelsResult r;
  if (IsUserPaper(code)) {
    r.width = std::int64_t{width} * kUserSizeToTable;
    r.length = std::int64_t{length} * kUserSizeToTable;
    // A square sheet counts as short-edge feed.
    r.feeding = length >= width ? kFeedShortEdge : kFeedLongEdge;
  } else {
    const int index = Lib_LocatePaperFormatIdx(code, table);
    // An index outside the table leaves row null and the size 0, and callers then treat the result
    // like a user-defined paper.
    if (index >= 0 && static_cast<std::size_t>(index) < table.size()) r.row = &table[index];
    if (r.row) {
      r.width = r.row->PaperWidth;
      r.length = r.row->PaperLength;
      r.feeding = r.row->feeding;
    }
  }
  const ResolutionRow& res = ResolutionTable()[LocateResTblInx(resolution)];
  r.hdpi = res.xdpi;
  r.vdpi = res.ydpi;
  // Long-edge feed turns the sheet, so the axes trade resolutions; a 1200 x 600 row would become
  // 600 x 1200. This has to precede the margin and size lines, which use the swapped values.
  if (r.feeding == kFeedLongEdge) std::swap(r.hdpi, r.vdpi);
  r.hMargin = Lres_GetPageMargin(r.hdpi, margin);
  r.vMargin = Lres_GetPageMargin(r.vdpi, margin);
  r.xPaper = PaperPixels(r.width, r.hdpi);
  r.yPaper = PaperPixels(r.length, r.vdpi);
  return r;
}

}  // namespace

int Lres_GetPageMargin(int dpi, int margin) {
  LOG_FUNCTION();
  // Rounded up so the margin is not thinner than asked: 600 dpi with 43 gives 2580000 / 25400 =
  // 101.57, so 102.
  const auto offset =
      static_cast<int>(CeilDiv(std::int64_t{dpi} * margin * kMicronsPerTenthMm, kMicronsPerInch));
  LOG_Print(1, "Offset = %d", offset);
  return offset;
}

BOOL Lres_CalPaperSize(int code, int width, int length, int /*orientation*/, int resolution,
                       int scale, int /*nup*/, int margin, int& xPhy, int& yPhy,
                       std::span<const PAPERFORMAT> table) {
  LOG_FUNCTION();
  const PaperPixelsResult r = Compute(code, width, length, resolution, margin, table);
  // Zero or a negative scale means 100 %, not an empty page.
  if (scale <= 0) scale = kScaleUnity;
  xPhy = Printable(r.xPaper, r.hMargin, scale);
  yPhy = Printable(r.yPaper, r.vMargin, scale);
  LOG_Print(1, "paper id = %d", code);
  LOG_Print(1, "xRes , yRes = %d , %d", r.hdpi, r.vdpi);
  LOG_Print(1, "paper code = %d", r.row ? r.row->paper_type : kPaperTypeUser);
  LOG_Print(1, "XPaperSize = %d", r.xPaper);
  LOG_Print(1, "YPaperSize = %d", r.yPaper);
  LOG_Print(1, "xPhy = %d", xPhy);
  LOG_Print(1, "yPhy = %d", yPhy);
  return TRUE;
}

BOOL Lres_CalPaperFormat(int code, int width, int length, int /*orientation*/, int resolution,
                         int /*scale*/, int /*nup*/, int margin, PAPERFORMAT& format,
                         std::span<const PAPERFORMAT> table) {
  LOG_FUNCTION();
  LOG_Print(1, "Print out dm paper id = %d", code);
  const PaperPixelsResult r = Compute(code, width, length, resolution, margin, table);
  if (r.row) {
    // Copies the complete row first; the pixel fields assigned below then replace whatever the row
    // held in them.
    format = *r.row;
  } else {
    LOG_Print(1, "customer paper");
    // Starts from a fresh value so nothing from the caller's earlier contents survives; code keeps
    // the number passed in, so 0 stays 0.
    format = PAPERFORMAT{};
    format.code = static_cast<std::int16_t>(code);
    format.PaperWidth = static_cast<std::int32_t>(r.width);
    format.PaperLength = static_cast<std::int32_t>(r.length);
    format.paper_type = kPaperTypeUser;
    format.feeding = r.feeding;
  }
  format.XPaperSize = r.xPaper;
  format.YPaperSize = r.yPaper;
  format.xPhy = Printable(r.xPaper, r.hMargin, kScaleUnity);
  format.yPhy = Printable(r.yPaper, r.vMargin, kScaleUnity);
  // The scale argument is ignored here, so the scaled extents equal the unscaled ones.
  format.XPhyScaled = format.xPhy;
  format.YPhyScaled = format.yPhy;
  // Centres the aligned area on the sheet, so the offset can differ from the margin: (4960 - 4768)
  // / 2 = 96, against a margin of 102.
  format.XPrintingOffset = (format.XPaperSize - format.xPhy) / 2;
  format.YPrintingOffset = (format.YPaperSize - format.yPhy) / 2;
  LOG_Print(1, "pOutPaperFmt->code = %d", format.code);
  LOG_Print(1, "pOutPaperFmt->PaperWidth = %d", format.PaperWidth);
  LOG_Print(1, "pOutPaperFmt->PaperLength = %d", format.PaperLength);
  LOG_Print(1, "pOutPaperFmt->XPrintingOffset = %d", format.XPrintingOffset);
  LOG_Print(1, "pOutPaperFmt->YPrintingOffset = %d", format.YPrintingOffset);
  LOG_Print(1, "pOutPaperFmt->paper_type = %d", format.paper_type);
  return TRUE;
}
