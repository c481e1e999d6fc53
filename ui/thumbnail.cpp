/*
 * Builds the preview bitmap of an image watermark and remembers in the TyWM which settings it was
 * made for. A call first discards a thumbnail whose settings no longer match, then reuses an
 * existing file, and only otherwise renders a new one under a temporary name. The TyWM takes the
 * name after a successful render only, so a failure leaves it without a thumbnail.
 */
#include "ui/thumbnail.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "foundation/log.h"
#include "foundation/paths.h"
#include "imaging/halftone_tables.h"
#include "imaging/overlay.h"
#include "settings/tables.h"

namespace rh5k::ui {

namespace {
constexpr double kMinScale = 0.25;
constexpr double kMinScaleActualSize = 0.5;
constexpr int kPreviewDensity600 = 128;
constexpr int kPreviewDensityOther = 32;
constexpr int kUnusedOverlayArgument = 0;
}  // namespace

void DiscardThumbnail(TyWM& wm) {
  if (!wm.thumbnail.empty()) std::remove(wm.thumbnail.c_str());
  wm.thumbnail.clear();
}

}  // namespace rh5k::ui

int Util_CreateThumbnail(int cellWidth, int cellHeight, int resolution, TyWM& wm, double scale) {
  LOG_FUNCTION();
  using namespace rh5k::ui;
  const bool tiled = wm.wResize() == kWMResizeTiled;
  const bool wasTiled = wm.wThumbnailResize == kWMResizeTiled;
  // Only tiled against not tiled counts here: a change between two untiled modes keeps the file,
  // while a change of density discards it.
  if (!wm.thumbnail.empty() && (wm.wDensity != wm.wThumbnailDensity || tiled != wasTiled)) {
    LOG_Print(1, "thumbnail %s made for other settings", wm.thumbnail.c_str());
    DiscardThumbnail(wm);
  }
  if (!wm.thumbnail.empty() && MISC_FileExists(wm.thumbnail)) return 1;
  std::string name;
  if (!MISC_GetPathName(name, kMaxPathChars, kBaseTemp | kTempExtBmp)) {
    wm.thumbnail.clear();
    return 0;
  }
  double s = std::max(scale, wm.wResize() == kWMResizeOwn ? kMinScaleActualSize : kMinScale);
  if (resolution != kResolution600) s /= 2;
  // The cell at this scale, as a page of that many dots.
  const int width = std::max(1, static_cast<int>(cellWidth / std::max(scale, 1e-6) * s));
  const int height = std::max(1, static_cast<int>(cellHeight / std::max(scale, 1e-6) * s));
  const HalftoneTableView table = BuiltInHalftoneTable(resolution);
  const int dstScale = resolution == kResolution600 ? 1 : 2;
  const int rc = MISC_CreateOverlayWM(
      wm.szString, name, width, height, dstScale, kUnusedOverlayArgument,
      resolution == kResolution600 ? kPreviewDensity600 : kPreviewDensityOther, table.entries,
      table.width, table.height, wm.wDensity, wm.wResize(),
      tiled ? kOverlayMethodTile : kOverlayMethodFit, kOverlayDriverOptions);
  if (rc != 1) {
    LOG_Print(kLogLevelError, "MISC_CreateOverlayWM fail, %d", rc);
    // A failed render may leave a partial file, which the existence test above would later accept
    // if its name were kept.
    std::remove(name.c_str());
    wm.thumbnail.clear();
    return 0;
  }
  wm.thumbnail = name;
  wm.wThumbnailDensity = wm.wDensity;
  wm.wThumbnailResize = wm.wResize();
  return 1;
}
