#include "imaging/lineart.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/bits.h"
#include "foundation/log.h"
#include "imaging/bilevel_line.h"

namespace {

// `line` holds BytesPerLine1bpp(width) bytes; the first packedBytes of them are kept.
void ConvertLine(const std::uint8_t* grey, size_t width, std::uint8_t* line, size_t packedBytes,
                 size_t outLineBytes, std::uint8_t* out) {
  rh5k::imaging::ThresholdLevel(grey, width, static_cast<std::uint8_t>(kLineartThreshold + 1), line);
  std::memcpy(out, line, packedBytes);
  if (outLineBytes > packedBytes) std::memset(out + packedBytes, 0, outLineBytes - packedBytes);
}

}  // namespace

int iBitmap_GrayToLineart(iBitmap& /*bitmap*/, std::span<std::uint8_t> image, int outLineBytes,
                          int width, int lines) {
  LOG_FUNCTION();
  const size_t inLine = static_cast<size_t>(std::max(width, 0));
  const size_t outLine = static_cast<size_t>(std::max(outLineBytes, 0));
  if (width < 1 || outLineBytes < 0 || lines < 0 ||
      image.size() < std::max(inLine, outLine) * static_cast<size_t>(lines)) {
    LOG_Print(kLogLevelError, "image %d x %d, line bytes %d error!", width, lines, outLineBytes);
    return kIBitmapFail;
  }
  LOG_Print(1, "threshold = %d", kLineartThreshold);

  const size_t packedBytes = std::min(BytesPerLine1bpp(inLine), outLine);
  std::vector<std::uint8_t> line;
  try {
    line.resize(BytesPerLine1bpp(inLine));
  } catch (const std::bad_alloc&) {
    LOG_Print(kLogLevelError, "alloc memory fail!");
    return kIBitmapFail;
  }
  std::uint8_t* base = image.data();
  const size_t count = static_cast<size_t>(lines);
  // Output lines no longer than input lines land at or before the input
  // still to be read, so go forwards; longer ones land after it, so go
  // backwards.
  if (outLine <= inLine) {
    for (size_t k = 0; k < count; ++k)
      ConvertLine(base + k * inLine, inLine, line.data(), packedBytes, outLine, base + k * outLine);
  } else {
    for (size_t k = count; k-- > 0;)
      ConvertLine(base + k * inLine, inLine, line.data(), packedBytes, outLine, base + k * outLine);
  }
  return kIBitmapOk;
}
