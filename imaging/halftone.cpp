/*
 * Turns 8-bit grey lines into packed 1-bit lines within one buffer. The table is first run through
 * the density's tone curve into a private copy of thresholds, once per call; each grey line is
 * then compared with one row of that copy, packed into a scratch line and copied to its final
 * place. Arguments and memory are settled before the first write to the image, so a return of
 * kIBitmapFail leaves the image as it was.
 */
#include "imaging/halftone.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/bits.h"
#include "foundation/log.h"
#include "imaging/bilevel_line.h"
#include "imaging/gamma.h"

namespace {

constexpr int kWhite = 255;
// 0 stays black under every entry, so no entry may be 0; 255 stays white
// under every entry, which an entry of 255 gives by itself.
constexpr int kLowestEntry = 1;

}  // namespace

int iBitmap_GrayToHalftone(iBitmap& /*bitmap*/, std::span<std::uint8_t> image, int resolution,
                           int density, std::span<const std::uint8_t> table, int tableWidth,
                           int tableHeight, int firstTableRow, int width, int lines) {
  LOG_FUNCTION();
  // Zero lines pass this test: the loop then does nothing and the call succeeds.
  if (width < 1 || lines < 0 || tableWidth < 1 || tableHeight < 1 ||
      table.size() < static_cast<size_t>(tableWidth) * static_cast<size_t>(tableHeight) ||
      image.size() < static_cast<size_t>(width) * static_cast<size_t>(lines)) {
    LOG_Print(kLogLevelError, "image %d x %d or table %d x %d error!", width, lines, tableWidth,
              tableHeight);
    return kIBitmapFail;
  }

  const float gamma = HalftoneGamma(resolution, density);
  LOG_Print(1, "gamma = %f", gamma);
  const ToneCurve curve = BuildToneCurve(gamma);
  LOG_Print(1, "build gamma table done");

  const size_t tableSize = static_cast<size_t>(tableWidth) * static_cast<size_t>(tableHeight);
  const size_t lineWidth = static_cast<size_t>(width);
  const size_t outBytes = BytesPerLine1bpp(lineWidth);
  std::vector<std::uint8_t> thresholds;
  std::vector<std::uint8_t> line;
  try {
    thresholds.resize(tableSize);
    line.resize(outBytes);
  } catch (const std::bad_alloc&) {
    LOG_Print(kLogLevelError, "alloc memory fail!");
    return kIBitmapFail;
  }
  // A curve value of 200 gives threshold 55; 255 would give 0 and is raised to 1.
  for (size_t i = 0; i < tableSize; ++i)
    thresholds[i] = static_cast<std::uint8_t>(std::max(kWhite - curve[table[i]], kLowestEntry));
  LOG_Print(1, "apply gamma done");

  LOG_Print(1, "in");
  // The remainder of a negative number is negative in C++, hence the second step: row -3 of 128
  // gives -3, then 125.
  size_t row = static_cast<size_t>(((firstTableRow % tableHeight) + tableHeight) % tableHeight);
  for (size_t k = 0; k < static_cast<size_t>(lines); ++k) {
    // The bits go to or before the grey line's own start, so later lines
    // stay intact.
    rh5k::imaging::ThresholdRow(image.data() + k * lineWidth, lineWidth,
                          thresholds.data() + row * static_cast<size_t>(tableWidth),
                          static_cast<size_t>(tableWidth), line.data());
    std::memcpy(image.data() + k * outBytes, line.data(), outBytes);
    if (++row == static_cast<size_t>(tableHeight)) row = 0;
  }
  LOG_Print(1, "out");
  return kIBitmapOk;
}
