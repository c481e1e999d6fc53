/*
 * Takes a drawn page to a placed 1-bit page or to its cell on an N-up sheet. Grey pages are scaled
 * and halftoned first; other types go straight to placement. All stages work on the same page
 * record, and each relies on the geometry the one before it left. The watermark goes on an N-up
 * page before it is composed and on a 1-up page after it is placed.
 */
#include <algorithm>

#include "foundation/bits.h"
#include "foundation/log.h"
#include "pipeline/band.h"
#include "pipeline/band_internal.h"

namespace {

bool IsRedImage(const PAGE_JOB& job) { return job.TwinPageIndex == 1; }
bool HasWatermark(const PAGE_JOB& job) { return job.wmType != kWatermarkNone; }

// Returns 0 so that a caller can log and fail in one statement.
int Fail(PAGE_JOB& job, const char* message) {
  LOG_Print(kLogLevelError, "%s", message);
  LOG_Print(1, "ContinueProc = %d", static_cast<int>(job.ContinueProc));
  return 0;
}

// Dumps the page when the debug level asks for it after each stage.
void DumpStage(PAGE_JOB& job) {
  if (job.SaveBmp >= 2 && !Band_SavePage(job)) LOG_Print(kLogLevelError, "Band_SavePage Fail!");
}

// The grey page to 1 bit: quality processing in render mode 2, else a halftone.
int GreyToBilevel(PAGE_JOB& job, DWORD outWidth, DWORD outHeight) {
  if (!rh5k::pipeline::band::HasImage(job)) return Fail(job, "page image missing or smaller than its size!");
  if (job.renderMode == kRenderQuality) {
    if (job.fmWidth > outWidth || job.fmHeight > outHeight) {
      // A grey pixel is one byte, so the cut width serves as the line length too.
      const DWORD width = std::min(job.fmWidth, outWidth);
      rh5k::pipeline::band::CropPage(job, width, std::min(job.fmHeight, outHeight), width);
    }
    if (!Band_BorderProc(job)) return Fail(job, "Band_BorderProc Fail!");
  }
  // Equal values mark one byte a pixel. A 1-bit page of 800 pixels has 100 bytes a line and skips
  // the halftone.
  if (job.fmWidth == job.fmWidthBytes) {
    // Has to come before the halftone, which works on the grey values changed here.
    if (IsRedImage(job)) rh5k::pipeline::band::RedToBlack(rh5k::pipeline::band::ImageSpan(job));
    if (!Band_Gray2Halftone(job)) return Fail(job, "Band_Gray2Halftone Fail!");
  }
  DumpStage(job);
  return 1;
}

// A 1-up page onto the printable area of its paper.
int PlaceSinglePage(PAGE_JOB& job, DWORD outWidth, DWORD outHeight) {
  if (rh5k::pipeline::band::HasImage(job) && (job.fmWidth > outWidth || job.fmHeight > outHeight)) {
    const DWORD width = std::min(job.fmWidth, outWidth);
    rh5k::pipeline::band::CropPage(job, width, std::min(job.fmHeight, outHeight), BytesPerLine1bpp(width));
  }
  LOG_Print(1, "before adjust");
  if (!Band_WholePageAdjust(job)) return Fail(job, "Band_WholePageOut fail!");
  rh5k::pipeline::band::PassPause();
  DumpStage(job);
  // In a two-colour pair the mark goes on the black image only.
  if (job.NUP == 1 && !IsRedImage(job) && HasWatermark(job)) {
    WM_ApplyImageWaterMark(job);
    rh5k::pipeline::band::PassPause();
  }
  return 1;
}

}  // namespace

int Band_PrintOneBandProc(PAGE_JOB& job) {
  LOG_FUNCTION();
  DWORD outWidth = job.outXPhys;
  DWORD outHeight = job.outYPhys;
  if (job.ScaleOption == kScaleUser) {
    // With user scaling the smaller size wins: XPhys 2000 and outXPhys 2400 give 2000.
    outWidth = std::min(job.XPhys, job.outXPhys);
    outHeight = std::min(job.YPhys, job.outYPhys);
  }
  // Switches of the optional enhancement library; only logged.
  LOG_Print(1, "mode = %d", rh5k::pipeline::band::DebugInt(job, "NewQualityMode", 0));
  LOG_Print(1, "CopyMode = %d", rh5k::pipeline::band::DebugInt(job, "CopyMode", 2));
  LOG_Print(1, "BackgroundRemove = %d", rh5k::pipeline::band::DebugInt(job, "BRM", 6));
  LOG_Print(1, "Sharpeness = %d", rh5k::pipeline::band::DebugInt(job, "Sharpen", 3));

  const bool grey = IsGreyPage(job.epType);
  if (grey) Band_ScalePage(job);
  if (job.SaveBmp >= 2 && !Band_SavePage(job)) return Fail(job, "Band_SavePage Fail!");
  // Cleared before the conversion and placement, so a failure there leaves it at 0.
  job.ContinueProc = 0;
  if (grey && !GreyToBilevel(job, outWidth, outHeight)) return 0;

  if (job.CurrentOri != job.dmOrientation) {
    LOG_Print(1, "CurrentOri = %d", job.CurrentOri);
    LOG_Print(1, "dmOrientation = %d", job.dmOrientation);
  }
  if (job.NUP >= 2) {
    // The mark must be on the page now, because composing copies its pixels into the sheet.
    if (HasWatermark(job)) {
      WM_ApplyImageWaterMark(job);
      rh5k::pipeline::band::PassPause();
    }
    if (!NUP_PrintOneBand(job)) return Fail(job, "NUP_PrintOneBand fail!");
  } else if (!PlaceSinglePage(job, outWidth, outHeight)) {
    return 0;
  }
  // An N-up page keeps the 0 set above even when it was composed successfully.
  if (job.NUP == 1) job.ContinueProc = 1;
  LOG_Print(1, "ContinueProc = %d", static_cast<int>(job.ContinueProc));
  return 1;
}
