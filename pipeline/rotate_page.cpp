/*
 * Gives a job's 1-bit page a quarter turn by building the turned copy in a new buffer and then
 * moving it into the job. Buffer and geometry change together at the end, so a failed check,
 * allocation or turn leaves the page as it was.
 */
#include "foundation/bits.h"
#include "foundation/log.h"
#include "pipeline/band.h"
#include "pipeline/band_internal.h"

namespace {

// Slack after the turned image, as the page buffers of this system carry.
constexpr std::size_t kRotateSlackBytes = 20480;

}  // namespace

int Band_RotatePage(PAGE_JOB& job, int direction) {
  LOG_FUNCTION();
  if (!rh5k::pipeline::band::HasImage(job) || job.fmWidth == 0 || job.fmHeight == 0) {
    LOG_Print(kLogLevelError, "source buffer is NULL!");
    return 0;
  }
  const DWORD width = job.fmWidth;
  const DWORD height = job.fmHeight;
  const DWORD targetLineBytes = BytesPerLine1bpp(height);
  // Source columns become lines: 4800 x 6400 pixels turn into 4800 lines of 800 bytes, 3840000 in
  // all.
  const std::size_t pageBytes = std::size_t{width} * targetLineBytes;
  const std::size_t bufferBytes = pageBytes + kRotateSlackBytes;
  LOG_Print(1, "x = %d", static_cast<int>(width));
  LOG_Print(1, "y = %d", static_cast<int>(height));
  LOG_Print(1, "buflen = %d", static_cast<int>(bufferBytes));

  PageBuffer turned;
  if (!turned.Allocate(bufferBytes)) {
    LOG_Print(kLogLevelError, "allocate rotate memory fail!");
    return 0;
  }
  LOG_Print(1, "lpbuf = %d", static_cast<int>(job.CurPageDataLen));
  if (!Band_Rotate90(rh5k::pipeline::band::ImageSpan(job), {turned.data(), turned.size()}, job.fmWidthBytes,
                     targetLineBytes, width, height, direction)) {
    return 0;
  }
  job.lpRawData = std::move(turned);
  job.fmWidth = height;
  job.fmHeight = width;
  job.fmWidthBytes = targetLineBytes;
  // The slack is not counted, so the length covers the image alone.
  job.CurPageDataLen = static_cast<DWORD>(pageBytes);
  LOG_Print(1, "lpbuf = %d", static_cast<int>(job.CurPageDataLen));
  return 1;
}
