/*
 * Copies a BMP block by block and, on request, maps its pixel bytes through a tone curve built
 * once from wDensity. ConvertBmpBlocks is given two callbacks that share `info`: the depth
 * callback fills it from the source and keeps the source's depth, and the block callback reads it
 * to find the pixel bytes of each line.
 */
#include <algorithm>
#include <cstring>

#include "foundation/log.h"
#include "imaging/bmp_blocks.h"
#include "imaging/bmp_convert.h"
#include "imaging/gamma.h"

namespace {

constexpr rh5k::imaging::BmpBlockMessages kMessages = {
    .fileHeader = "fread fail!",
    .infoHeader = "fread fail!",
    .colorTable = "fread fail!",
    .sourceBlock = "alloc hDataMem fail!",
    .targetBlock = "alloc hDataMem fail!",
    .readData = "fread fail!",
    .writeData = "fwrite fail!",
    .targetNameFirst = false,
};

}  // namespace

int iBitmap_BMPApplyDensity(iBitmap& bitmap, const std::string& source, const std::string& target,
                            unsigned wDensity, bool apply) {
  LOG_FUNCTION();
  const ToneCurve curve = BuildToneCurve(DensityCurveExponent(wDensity));
  rh5k::imaging::BmpSource info;
  const int rc = rh5k::imaging::ConvertBmpBlocks(
      bitmap, source, target, kMessages,
      [&info](const rh5k::imaging::BmpSource& s) {
        // The block callback takes depth, width and line length from this copy, so it has to be
        // made before the first block.
        info = s;
        return static_cast<int>(s.headers.bitCount);
      },
      [&](std::span<const std::uint8_t> in, std::span<std::uint8_t> out, int, int lines) {
        // Same depth and width: the lines have the same length.
        std::memcpy(out.data(), in.data(), in.size());
        const int depth = info.headers.bitCount;
        if (!apply || (depth != 8 && depth != 24)) return;
        // Padding stays as copied: at 24 bits and width 5, 15 of the 16 line bytes are mapped.
        const size_t pixelBytes = BmpUnpaddedLineBytes(depth, info.headers.width);
        for (int k = 0; k < lines; ++k) {
          std::uint8_t* line = out.data() + static_cast<size_t>(k) * info.lineBytes;
          std::transform(line, line + pixelBytes, line, [&curve](std::uint8_t v) { return curve[v]; });
        }
      });
  LOG_Print(rc == kIBitmapOk ? 1 : kLogLevelError, "rc = %d", rc);
  return rc;
}
