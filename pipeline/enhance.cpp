/*
 * Readies a 1-bit page for the printer: polarity, turns, dot count, then pairing of two-colour
 * images. The dots are counted on the turned bits, and pairing comes last so that both images
 * enter the sheet in their final form. The black image is only parked in the sheet; the red one
 * then takes the sheet over as its page, so black has to come first.
 */
#include <algorithm>
#include <cstring>

#include "foundation/log.h"
#include "output/stream.h"
#include "pipeline/band.h"
#include "pipeline/band_internal.h"
#include "settings/layout.h"

namespace {

// The turn for the feed direction is always clockwise; the value is only logged.
constexpr int kRotateClockwise = 1;
constexpr double kPercent = 100.0;

void DumpPage(PAGE_JOB& job, const char* what) {
  LOG_Print(1, "%s", what);
  if (!Band_SavePage(job)) LOG_Print(kLogLevelError, "Band_SavePage Fail!");
}

// Stacks the page in the two-colour sheet: black image first, red image
// second. After the red image the sheet is the page.
int PairTwoColour(PAGE_JOB& job) {
  SheetBuffer* sheet = job.twinBuf;
  const std::size_t pageBytes = rh5k::pipeline::band::ImageBytes(job);
  // Index 1 starts one page further on, at byte 100000 for pages of 100000 bytes, so both images
  // need the same size. A negative index gives a huge offset, but is refused below before the
  // offset is used.
  const std::size_t offset = std::size_t{static_cast<std::uint16_t>(job.TwinPageIndex)} * pageBytes;
  if (sheet == nullptr || !sheet->bits || job.TwinPageIndex < 0 || job.TwinPageIndex > 1 ||
      sheet->bits.size() < offset + pageBytes) {
    LOG_Print(kLogLevelError, "two-colour buffer missing or smaller than image %d!",
              static_cast<int>(job.TwinPageIndex));
    return 0;
  }
  std::memcpy(sheet->bits.data() + offset, job.lpRawData.data(), pageBytes);
  if (job.TwinPageIndex == 0) {
    // Success with the flag cleared: the page waits in the sheet for its red partner.
    job.ContinueProc = 0;
    LOG_Print(1, "not yet %d!", static_cast<int>(job.epPageIndex));
    return 1;
  }
  LOG_Print(1, "flush twin color image");
  job.lpRawData = std::move(sheet->bits);
  // The geometry must follow the new buffer. The width counts whole bytes, so padding bits at the
  // line end are included.
  job.fmHeight = sheet->height;
  job.fmWidthBytes = sheet->widthBytes;
  job.fmWidth = 8 * sheet->widthBytes;
  job.CurPageDataLen = job.fmWidthBytes * job.fmHeight;
  return 1;
}

}  // namespace

int Band_EnhanceProc(PAGE_JOB& job) {
  LOG_FUNCTION();
  if (!rh5k::pipeline::band::HasImage(job)) {
    LOG_Print(kLogLevelError, "page image missing or smaller than %u x %u!", job.fmWidthBytes,
              job.fmHeight);
    return 0;
  }
  if (job.negative == 0) {
    // The smaller length wins, so a CurPageDataLen beyond the buffer cannot carry the inversion
    // past its end.
    Band_Invert({job.lpRawData.data(), std::min<std::size_t>(job.CurPageDataLen, job.lpRawData.size())});
    rh5k::pipeline::band::PassPause();
    if (job.SaveBmp >= 2) DumpPage(job, "after DoNegative save image");
  }
  if (Lib_IsNeedRotate(job.feeding, job.CurrentOri, static_cast<int>(job.NUP))) {
    if (!Band_RotatePage(job, kRotateClockwise)) {
      LOG_Print(kLogLevelError, "rotate page fail!");
      return 0;
    }
    rh5k::pipeline::band::PassPause();
  }
  LOG_Print(1, "ApplyMirror = %d", 0);
  if (job.Rotate180) {
    // Reversing all bits reverses the line order and the pixels of each line together. The span is
    // taken here because the turn above may have changed the geometry.
    Band_Rotate180(rh5k::pipeline::band::ImageSpan(job));
    rh5k::pipeline::band::PassPause();
  }
  if (job.SaveBmp) DumpPage(job, "before exit save image");

  // Counted before pairing, so the figure covers this image alone and not the stacked sheet.
  job.BlackDotCount = rh5k::output::Prnt_CountBlackDots(
      {job.lpRawData.data(), std::min<std::size_t>(job.CurPageDataLen, job.lpRawData.size())});
  const double area = static_cast<double>(job.XPhys) * job.YPhys;
  LOG_Print(1, "Black dot = %d", static_cast<int>(job.BlackDotCount));
  LOG_Print(1, "Cover rate = %f", area > 0 ? job.BlackDotCount / area * kPercent : 0.0);

  if (job.TwinColorEnable && !PairTwoColour(job)) return 0;
  return 1;
}
