/*
 * Converts a BMP file to 8-bit grey by handing two callbacks to the shared block converter. The
 * first keeps the source description and answers with the target depth; the second turns one block
 * of lines into grey using that description, so the first has to run before it.
 */
#include "foundation/log.h"
#include "imaging/bmp_blocks.h"
#include "imaging/bmp_convert.h"
#include "imaging/gray.h"

namespace {

constexpr int kGrayDepth = 8;

constexpr rh5k::imaging::BmpBlockMessages kMessages = {
    .fileHeader = "fread BMP file header fail!",
    .infoHeader = "fread BMP info header fail!",
    .colorTable = "fread color table fail!",
    .sourceBlock = "hMem01 fail!",
    .targetBlock = "hMem02 fail!",
    .readData = "fread data fail!",
    .writeData = "fwrite data fail!",
    .targetNameFirst = false,
};

}  // namespace

int iBitmap_ConvertToGray(iBitmap& bitmap, const std::string& source, const std::string& target) {
  LOG_FUNCTION();
  LOG_Print(1, "souce_file = %s", source.c_str());
  LOG_Print(1, "target_file = %s", target.c_str());
  rh5k::imaging::BmpSource info;
  return rh5k::imaging::ConvertBmpBlocks(
      bitmap, source, target, kMessages,
      [&info](const rh5k::imaging::BmpSource& s) {
        // Copied because the block callback receives only pixels and a line count, yet needs the
        // colour table, width, depth and line size.
        info = s;
        return kGrayDepth;
      },
      [&](std::span<const std::uint8_t> in, std::span<std::uint8_t> out, int, int lines) {
        const BmpHeaders& h = info.headers;
        iBitmap_ImageToGray(bitmap, in, out, info.colorTable, h.width, lines,
                            static_cast<int>(info.lineBytes),
                            static_cast<int>(BmpLineBytes(kGrayDepth, h.width)), h.bitCount);
      });
}
