/*
 * Resizes an 8-bit grey page by a per-mille factor. It works out how many source lines to read and
 * how much room the result needs, then scales into a separate buffer. A fitted or N-up page takes
 * over that buffer and the output size, while any other page keeps its own buffer and size and
 * gets the result copied back into it. Each path returns 1, so a page that could not be scaled
 * goes on unchanged.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/log.h"
#include "imaging/scale.h"
#include "pipeline/band.h"
#include "pipeline/band_internal.h"
#include "platform/types.h"

namespace {

constexpr std::int64_t kScaleUnit = 1000;  // per mille
constexpr int kMaxScale = 400;             // percent, the largest the settings allow
constexpr int kGreyBits = 8;

// What the scaler produces from `lines` source lines in one call.
std::size_t ScaledLines(DWORD lines, float rate) {
  // The product is rounded down and held at zero, because converting a negative float to an
  // unsigned type is undefined.
  return static_cast<std::size_t>(std::max(0.0f, std::floor(static_cast<float>(lines) * rate)));
}

}  // namespace

int Band_ScalePage(PAGE_JOB& job) {
  LOG_FUNCTION();
  const std::size_t destWidth = job.outXPhys;
  const std::size_t destHeight = job.outYPhys;
  const std::int64_t scale = job.imgScale;
  const bool fit = job.ScaleOption == kScaleFitToPaper || job.NUP > 1;

  DWORD blockLines = job.fmHeight;
  std::size_t bufferBytes = std::size_t{job.fmHeight} * job.fmWidth;
  if (scale > kScaleUnit) {
    // When enlarging, only the source lines whose result fits the old height are read: of 6400
    // lines at 2000 per mille, the first 3200 fill all 6400.
    blockLines = static_cast<DWORD>(job.fmHeight * kScaleUnit / scale);
    bufferBytes = destWidth * std::max<std::size_t>(destHeight, job.fmHeight * scale / kScaleUnit);
  }
  if (fit) {
    LOG_Print(1, "SCALE_FIT_TO_PAGE");
    LOG_Print(1, "DEF_SCALE_UNIT  = %d", static_cast<int>(kScaleUnit));
    // A fitted page is read in full, which replaces the shortened count above.
    blockLines = job.fmHeight;
    // At least destHeight lines are reserved, since the white fill below writes that far. 6400
    // lines at 500 with a destHeight of 4000 give 3200 scaled and 800 white lines.
    bufferBytes = destWidth * std::max<std::size_t>(
                                  destHeight, static_cast<std::size_t>(std::max<std::int64_t>(
                                                  scale * job.fmHeight / kScaleUnit, 0)));
  }
  LOG_Print(1, "dest_width = %d", static_cast<int>(destWidth));
  LOG_Print(1, "dest_height = %d", static_cast<int>(destHeight));
  LOG_Print(1, "lines = %d", static_cast<int>(blockLines));
  LOG_Print(1, "buffer size = %zu", bufferBytes);
  LOG_Print(1, "imgScale = %d", static_cast<int>(scale));
  LOG_Print(1, "MAX_SCALE = %d", kMaxScale);
  if (scale == kScaleUnit || job.noBanding) {
    LOG_Print(1, "out");
    return 1;
  }
  // A line shorter in bytes than in pixels cannot be 8-bit grey, so such a page is turned away
  // here.
  if (scale <= 0 || destWidth == 0 || destHeight == 0 || job.fmWidth == 0 || blockLines == 0 ||
      job.fmWidthBytes < job.fmWidth || !rh5k::pipeline::band::HasImage(job)) {
    LOG_Print(kLogLevelError, "scale geometry error! %u x %u -> %zu x %zu at %d", job.fmWidth,
              job.fmHeight, destWidth, destHeight, static_cast<int>(scale));
    LOG_Print(1, "out");
    return 1;
  }

  const float rate = static_cast<float>(scale) / static_cast<float>(kScaleUnit);
  // Columns beyond the scaled width are white rather than the last column
  // drawn again. The width is counted in whole numbers: a float product such
  // as 10 x 0.7 falls just short of 7 and would lose a column of the image,
  // and a partial last column still shows the source's last one.
  const std::size_t scaledWidth = std::clamp<std::size_t>(
      static_cast<std::size_t>((std::int64_t{job.fmWidth} * scale + kScaleUnit - 1) / kScaleUnit), 1,
      destWidth);
  const std::size_t expectedLines = ScaledLines(blockLines, rate);
  // The first estimate uses the page's own width, which can be too little for a wider output: 100
  // x 100 at 500 gives 10000 bytes, but 50 lines of 300 need 15000.
  bufferBytes = std::max(bufferBytes, expectedLines * destWidth);
  PageBuffer scaled;
  if (!scaled.Allocate(bufferBytes)) {
    LOG_Print(kLogLevelError, "ERROR allocation memory for scale fail! error code = %d",
              static_cast<int>(rh5k::platform::kErrorNotEnoughMemory));
    LOG_Print(1, "out");
    return 1;
  }

  iBitmap bitmap;
  const int written = iBitmap_ScaleProcess(
      bitmap, rh5k::pipeline::band::ImageSpan(job), static_cast<int>(job.fmWidth), static_cast<int>(job.fmHeight),
      static_cast<int>(job.fmWidthBytes), static_cast<int>(blockLines), {scaled.data(), scaled.size()},
      static_cast<int>(scaledWidth), static_cast<int>(destWidth), rate, rate, kGreyBits);
  LOG_Print(1, "writeLines = %d", written);
  iBitmap_ScaleProcess(bitmap);
  // Zero lines are no failure when none were expected: one line at 500 rounds down to 0, and the
  // page then comes out white.
  if (written <= 0 && expectedLines > 0) {
    LOG_Print(kLogLevelError, "scale page fail!");
    LOG_Print(1, "out");
    return 1;
  }

  const auto lines = static_cast<std::size_t>(std::max(written, 0));
  std::uint8_t* out = scaled.data();
  if (scaledWidth < destWidth) {
    for (std::size_t y = 0; y < lines; ++y)
      std::memset(out + y * destWidth + scaledWidth, rh5k::pipeline::band::kGreyWhite, destWidth - scaledWidth);
  }
  if (fit) {
    // Lines the scaled image does not reach are white.
    if (lines < destHeight)
      std::memset(out + lines * destWidth, rh5k::pipeline::band::kGreyWhite, (destHeight - lines) * destWidth);
    job.lpRawData = std::move(scaled);
    job.fmWidth = job.fmWidthBytes = static_cast<DWORD>(destWidth);
    job.fmHeight = static_cast<DWORD>(destHeight);
    job.CurPageDataLen = static_cast<DWORD>(bufferBytes);
  } else {
    std::uint8_t* page = job.lpRawData.data();
    const std::size_t pageBytes = std::max<std::size_t>(job.CurPageDataLen, rh5k::pipeline::band::ImageBytes(job));
    // The page was the scaler's source, so it can be wiped only now. The wipe leaves white
    // wherever the copy below does not reach, and is limited to the buffer's real size.
    std::memset(page, rh5k::pipeline::band::kGreyWhite, std::min(pageBytes, job.lpRawData.size()));
    // A result larger than the page is cropped at the right and bottom, as the page keeps its
    // size.
    const std::size_t copyLines = std::min({lines, destHeight, std::size_t{job.fmHeight}});
    const std::size_t copyBytes = std::min(destWidth, std::size_t{job.fmWidth});
    for (std::size_t y = 0; y < copyLines; ++y)
      std::memcpy(page + y * job.fmWidthBytes, out + y * destWidth, copyBytes);
  }
  LOG_Print(1, "out");
  return 1;
}
