/*
 * Turns the grey page into 1 bit a pixel by choosing a threshold table and handing both to
 * iBitmap_GrayToHalftone. The built-in table for the print resolution comes first, a flat one
 * replaces it when the halftone is switched off, and a table from the settings file wins over
 * both. Afterwards the line length and data length are updated, while the width and height in
 * pixels stay.
 */
#include <vector>

#include "foundation/bits.h"
#include "foundation/log.h"
#include "imaging/halftone.h"
#include "imaging/halftone_file.h"
#include "imaging/halftone_tables.h"
#include "pipeline/band.h"
#include "pipeline/band_internal.h"

namespace {

constexpr std::string_view kApplyHalftoneKey = "ApplyHalftone";
constexpr int kApplyHalftoneDefault = 1;

}  // namespace

bool Band_Gray2Halftone(PAGE_JOB& job) {
  LOG_FUNCTION();
  const bool applyHalftone = rh5k::pipeline::band::DebugInt(job, kApplyHalftoneKey, kApplyHalftoneDefault) != 0;
  const auto resolution = static_cast<int>(job.dmPrintQuality);

  const HalftoneTableView builtIn = BuiltInHalftoneTable(resolution);
  // Holds the entries when the table is not built in. The table itself is only a view, so this has
  // to live until the conversion is done.
  std::vector<std::uint8_t> own;
  std::span<const std::uint8_t> table = builtIn.entries;
  int tableWidth = builtIn.width;
  int tableHeight = builtIn.height;
  if (!applyHalftone) {
    // Keeps the built-in size, so the built-in width and height still fit the flat table.
    own.assign(table.size(), kPlainThresholdEntry);
    table = own;
  }
  LOG_Print(1, "nTableW * nTableH = %d", tableWidth * tableHeight);
  const std::string settings = rh5k::pipeline::band::SettingsFile(job);
  int fileWidth = 0, fileHeight = 0;
  // An empty result keeps the table chosen so far. Otherwise the old contents go, so the view must
  // be set again.
  if (auto fromFile = MISC_ReadHalftoneFile(settings, fileWidth, fileHeight); !fromFile.empty()) {
    own = std::move(fromFile);
    table = own;
    tableWidth = fileWidth;
    tableHeight = fileHeight;
  }

  const auto width = static_cast<int>(job.fmWidth);
  const auto lines = static_cast<int>(job.fmHeight);
  LOG_Print(1, "Width = %d, writeLines = %d", width, lines);
  LOG_Print(1, "res = %d", resolution);
  LOG_Print(1, "nTableW = %d", tableWidth);
  LOG_Print(1, "nTableH = %d", tableHeight);
  iBitmap bitmap;
  const int ok = iBitmap_GrayToHalftone(bitmap, {job.lpRawData.data(), job.lpRawData.size()},
                                        resolution, static_cast<int>(job.density), table,
                                        tableWidth, tableHeight, lines % tableHeight, width, lines);
  LOG_Print(1, "iBitmap_GrayToHalftone finish");
  if (!ok) {
    LOG_Print(kLogLevelError, "iBitmap_GrayToHalftone fail!");
    return false;
  }
  // 800 pixels shrink from 800 bytes a line to 100. A failure returns earlier and leaves the grey
  // geometry.
  job.fmWidthBytes = BytesPerLine1bpp(job.fmWidth);
  job.CurPageDataLen = job.fmWidthBytes * job.fmHeight;
  LOG_Print(1, "iBitmap_GrayToHalftone succ");
  return true;
}
