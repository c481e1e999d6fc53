#include <algorithm>
#include <chrono>
#include <cstring>

#include "foundation/bits.h"
#include "foundation/log.h"
#include "imaging/filter.h"
#include "imaging/lineart.h"
#include "imaging/scale.h"
#include "pipeline/band.h"
#include "pipeline/band_internal.h"

int MISC_QualityFilter(std::uint8_t* grey, DWORD width, DWORD height) {
  LOG_FUNCTION();
  LOG_Print(1, "In");
  if (grey == nullptr || width == 0 || height == 0) return 1;
  const std::span<std::uint8_t> image(grey, std::size_t{width} * height);
  const auto w = static_cast<int>(width);
  const auto h = static_cast<int>(height);
  const auto maskLineBytes = static_cast<int>(BytesPerLine1bpp(width));
  iBitmap bitmap;
  LOG_Print(1, "apply filter");
  if (iBitmap_ApplyFilter3x3(bitmap, image, w, h, kQualityEdgeKernel) == 0) {
    // An unfiltered image would mark every light pixel as an edge.
    std::memset(grey, 0, std::size_t{height} * static_cast<std::size_t>(maskLineBytes));
    LOG_Print(kLogLevelError, "quality filter fail!");
    return 0;
  }
  LOG_Print(1, "convert to lineart");
  iBitmap_GrayToLineart(bitmap, image, maskLineBytes, w, h);
  iBitmap_ScaleProcess(bitmap);
  LOG_Print(1, "Out");
  return 1;
}

namespace {

// Lines of the grey page filtered at a time for the edge mask: the band and
// its two neighbour lines stay in cache, and no page-sized grey copy is made.
constexpr DWORD kMaskBandLines = 128;

// The quality filter's 1-bit edge mask of a grey page (lines of
// BytesPerLine1bpp(width) bytes), made a band at a time. Each band is
// filtered with the lines above and below it, so its pixels see the same
// neighbours as in a filter of the whole page.
bool BuildEdgeMask(const std::uint8_t* grey, DWORD width, DWORD height, PageBuffer& mask) {
  const std::size_t lineBytes = width;
  const std::size_t maskLineBytes = BytesPerLine1bpp(width);
  PageBuffer work;
  if (!mask.Allocate(maskLineBytes * height) || !work.Allocate(lineBytes * (kMaskBandLines + 2))) {
    LOG_Print(kLogLevelError, "alloc memory fail!");
    return false;
  }
  iBitmap bitmap;
  for (DWORD y = 0; y < height; y += kMaskBandLines) {
    const DWORD lines = std::min(kMaskBandLines, height - y);
    const DWORD top = y > 0 ? y - 1 : 0;
    const DWORD bottom = std::min(y + lines + 1, height);
    const DWORD skip = y - top;
    const std::size_t workBytes = std::size_t{bottom - top} * lineBytes;
    std::memcpy(work.data(), grey + std::size_t{top} * lineBytes, workBytes);
    if (iBitmap_ApplyFilter3x3(bitmap, {work.data(), workBytes}, static_cast<int>(width),
                               static_cast<int>(bottom - top), kQualityEdgeKernel) == 0) {
      // An unfiltered image would mark every light pixel as an edge.
      std::memset(mask.data(), 0, mask.size());
      LOG_Print(kLogLevelError, "quality filter fail!");
      return false;
    }
    const std::span<std::uint8_t> band(work.data() + skip * lineBytes, std::size_t{lines} * lineBytes);
    iBitmap_GrayToLineart(bitmap, band, static_cast<int>(maskLineBytes), static_cast<int>(width),
                          static_cast<int>(lines));
    std::memcpy(mask.data() + std::size_t{y} * maskLineBytes, band.data(), lines * maskLineBytes);
  }
  iBitmap_ScaleProcess(bitmap);
  return true;
}

}  // namespace

bool Band_BorderProc(PAGE_JOB& job) {
  LOG_FUNCTION();
  const auto start = std::chrono::steady_clock::now();
  const std::size_t greyBytes = std::size_t{job.fmWidth} * job.fmHeight;
  if (!job.lpRawData || job.lpRawData.size() < greyBytes) {
    LOG_Print(kLogLevelError, "page image missing or smaller than %u x %u!", job.fmWidth,
              job.fmHeight);
    return false;
  }
  LOG_Print(1, "do Quality process");
  PageBuffer mask;
  if (!BuildEdgeMask(job.lpRawData.data(), job.fmWidth, job.fmHeight, mask)) return false;

  if (job.TwinPageIndex == 1) rh5k::pipeline::band::RedToBlack({job.lpRawData.data(), greyBytes});
  if (!Band_Gray2Halftone(job)) return false;
  if (job.SaveBmp) {
    LOG_Print(1, "save image before adjust whole page");
    if (!Band_SavePage(job)) {
      LOG_Print(kLogLevelError, "Band_SavePage Fail!");
      return false;
    }
  }

  // Edges print black over the halftone; the mask has the page's line length.
  std::uint8_t* page = job.lpRawData.data();
  const std::uint8_t* edges = mask.data();
  const std::size_t bytes = std::min(rh5k::pipeline::band::ImageBytes(job), mask.size());
  for (std::size_t i = 0; i < bytes; ++i) page[i] &= static_cast<std::uint8_t>(~edges[i]);

  if (job.SaveBmp && !Band_SavePage(job)) {
    LOG_Print(kLogLevelError, "Band_SavePage Fail!");
    return false;
  }
  mask.reset();
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  LOG_Print(1, "CopyRun_V3 using %f second", spent.count());
  return true;
}
