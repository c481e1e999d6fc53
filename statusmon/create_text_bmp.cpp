/*
 * Builds a text-watermark bitmap from a request file in which a driver has left two binary blocks:
 * the parameters and a square table. The parameters are read, decoded and range-checked first,
 * because their table sides fix how many bytes the second read asks for. Everything then goes to
 * iBitmap_BMPCreateTextWM, together with a callback through which the fax cover is drawn on the
 * same surface.
 */
#include "statusmon/create_text_bmp.h"

#include <vector>

#include "foundation/log.h"
#include "foundation/storage.h"
#include "imaging/text_watermark.h"
#include "imaging/wm_request.h"
#include "statusmon/fax_cover.h"

namespace {

constexpr int kRejected = -11;
constexpr int kUnreadable = 0;
constexpr int kFaceBytes = 32;
constexpr int kMaxPathBytes = 260;

// Limits of a request's parameters.
constexpr int kShadeMin = 20;
constexpr int kShadeMax = 100;
constexpr int kFontSizeMin = 1;
constexpr int kFontSizeMax = 288;
constexpr int kStyleMax = 3;
constexpr int kAngleMax = 360;
constexpr int kSideMax = 19200;
constexpr int kDstScaleMax = 2;
constexpr int kDensityMax = 7;
constexpr int kTableSideMin = 16;
constexpr int kTableSideMax = 256;
constexpr int kTextScaleMin = 5;
constexpr int kTextScaleMax = 200;
constexpr int kPlacementMax = 1;
constexpr float kPerCent = 100.0f;

// Both ends are allowed.
bool In(int value, int low, int high) { return value >= low && value <= high; }

// The first check a request fails, logged; true when it passes them all.
bool CheckRequest(const OrvWM& r) {
  const TyWM& wm = r.wm;
  if (!In(wm.wDensity, kShadeMin, kShadeMax)) {
    LOG_Print(kLogLevelError, "wDensity error");
    return false;
  }
  if (!In(wm.wFontSize, kFontSizeMin, kFontSizeMax)) {
    LOG_Print(kLogLevelError, "wFontSize error, %d", wm.wFontSize);
    return false;
  }
  // All conditions are evaluated while the array is built, but the loop reports just the first
  // failure, so the order of the rows decides which message is logged.
  const struct {
    bool ok;
    const char* message;
  } checks[] = {
      {wm.wStyle <= kStyleMax, "wStyle error"},
      {wm.wAngleDegree <= kAngleMax, "wAngleDegree error"},
      {In(r.nWidth, 1, kSideMax), "nWidth error"},
      {In(r.nHeight, 1, kSideMax), "nHeight error"},
      {In(r.nDstScale, 1, kDstScaleMax), "nDstScale error"},
      {In(r.nPageDensity, 1, kDensityMax), "nPageDensity error"},
      {In(r.nMaxPageDensity, 1, kDensityMax), "nMaxPageDensity error"},
      {In(r.nTableW, kTableSideMin, kTableSideMax), "nTableW error"},
      {In(r.nTableH, kTableSideMin, kTableSideMax), "nTableH error"},
  };
  for (const auto& check : checks) {
    if (!check.ok) {
      LOG_Print(kLogLevelError, "%s", check.message);
      return false;
    }
  }
  // The scale is a whole number of hundredths: 5 to 200 stands for 0.05 to 2.00.
  if (!In(r.fTextScale, kTextScaleMin, kTextScaleMax)) {
    LOG_Print(kLogLevelError, "fTextScale = %d/100", r.fTextScale);
    return false;
  }
  if (wm.wPlacement > kPlacementMax) {
    LOG_Print(kLogLevelError, "wPlacement error");
    return false;
  }
  // Each side has already passed 16 to 256, so with equal sides the table holds between 256 and
  // 65536 bytes.
  if (r.nTableW != r.nTableH) {
    LOG_Print(kLogLevelError, "error nTableW != nTableH");
    return false;
  }
  return true;
}

}  // namespace

int SM_CreateTextBMPUsingIni_New(const std::string& requestFile) {
  LOG_FUNCTION();
  LOG_Print(1, "WM_FONTFACE_MAX_LEN %d bytes", kFaceBytes);
  LOG_Print(1, "MAX_PATH %d bytes", kMaxPathBytes);
  LOG_Print(1, "OrvWM %d bytes", static_cast<int>(kOrvWMBytes));
  LOG_Print(1, "TyWM %d bytes", static_cast<int>(kTyWMBytes));
  // The block has the fixed encoded size, and DecodeOrvWM turns it into the structure, so the
  // file's layout does not depend on how the compiler lays out OrvWM.
  std::array<std::uint8_t, kOrvWMBytes> block{};
  if (!MISC_GetPrivateProfileStruct(kJobInformationSection, kRequestKeyParam, block, requestFile)) {
    LOG_Print(kLogLevelError, "read watermark setting fail!");
    return kUnreadable;
  }
  const OrvWM request = DecodeOrvWM(block);
  // This has to stand before the table is allocated: until then the two sides are unchecked
  // numbers from a file.
  if (!CheckRequest(request)) return kRejected;
  LOG_Print(1, "wmOut->nWidth = %d", request.nWidth);
  LOG_Print(1, "wmOut->nHeight = %d", request.nHeight);
  LOG_Print(1, "wmOut->nDstScale = %d", request.nDstScale);
  LOG_Print(1, "wmOut->nPageDensity = %d", request.nPageDensity);
  LOG_Print(1, "wmOut->nMaxPageDensity = %d", request.nMaxPageDensity);
  LOG_Print(1, "wmOut->wmFileName = %s", request.wmFileName.c_str());
  LOG_Print(1, "wmOut->nTableW = %d", request.nTableW);
  LOG_Print(1, "wmOut->nTableH = %d", request.nTableH);

  // Sides of 64 and 64 ask for 4096 bytes, one for each table cell.
  std::vector<std::uint8_t> table(static_cast<std::size_t>(request.nTableW) *
                                  static_cast<std::size_t>(request.nTableH));
  if (!MISC_GetPrivateProfileStruct(kJobInformationSection, kRequestKeyTable, table, requestFile)) {
    LOG_Print(kLogLevelError, "read DEVMODE setting fail!");
    return kUnreadable;
  }
  LOG_Print(1, "iBitmap_BMPCreateTextWM start");
  iBitmap bitmap;
  // The stored hundredths become a factor here, 150 giving 1.5. The callback receives the drawing
  // surface and a rectangle, which WmForFax uses as its clip. The routine's code is returned
  // unchanged.
  const int rc = iBitmap_BMPCreateTextWM(
      bitmap, request.wmFileName, &request.wm, request.nWidth, request.nHeight, request.nDstScale,
      request.nPageDensity, request.nMaxPageDensity, static_cast<float>(request.fTextScale) / kPerCent,
      table, request.nTableW, request.nTableH, kTextWMFlagsStatusMonitor,
      [](rh5k::imaging::text::MemoryDC& dc, const RECTL& rect) { WmForFax(dc, rect); });
  // These two lines only log; the table and the request are released by their destructors on
  // return.
  LOG_Print(1, "free HTTable");
  LOG_Print(1, "free wmOut");
  return rc;
}
