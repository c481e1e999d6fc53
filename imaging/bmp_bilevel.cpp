// Grey BMP files to 1-bit BMP files, by a threshold table or a fixed level.
#include <algorithm>
#include <cstring>

#include "foundation/bits.h"
#include "foundation/log.h"
#include "imaging/bilevel_line.h"
#include "imaging/bmp_blocks.h"
#include "imaging/bmp_convert.h"

namespace {

constexpr int kGrayDepth = 8;
constexpr int kBilevelDepth = 1;

// The flag changes only the word order of the message for a target that cannot be opened: "open
// NAME file fail!" when true, "open file NAME fail!" when false.
constexpr rh5k::imaging::BmpBlockMessages MessagesWithTargetNameFirst(bool nameFirst) {
  return {
      .fileHeader = "fread fail!",
      .infoHeader = "fread fail!",
      .colorTable = "fread fail!",
      .sourceBlock = "alloc memory fail!",
      .targetBlock = "alloc memory fail!",
      .readData = "fread fail!",
      .writeData = "fwrite fail!",
      .targetNameFirst = nameFirst,
  };
}

// Grey sources only: another depth would be read as grey bytes.
int OneBitTargetOfGray(const rh5k::imaging::BmpSource& source, rh5k::imaging::BmpSource& kept) {
  // ConvertBmpBlocks stops on a negative result before it creates the target, so the error code
  // returned here has to be below 0. The colour table is not consulted: pixel bytes are compared
  // as brightness, which fits a table rising from black to white.
  if (source.headers.bitCount != kGrayDepth) {
    LOG_Print(kLogLevelError, "bit depth %d error!", source.headers.bitCount);
    return kIBitmapSizeError;
  }
  // The block callback receives only bytes and line numbers, so width and line size are kept for
  // it here, before the first block is converted.
  kept = source;
  return kBilevelDepth;
}

// Packs each grey line of a block into its 1-bit line: `pack` writes the
// bits of file line `line`; the padding bytes after them are 0.
template <typename Pack>
void PackBlock(std::span<const std::uint8_t> in, std::span<std::uint8_t> out, size_t width,
               size_t inLineBytes, size_t outLineBytes, int firstLine, int lines, Pack pack) {
  // Must not exceed outLineBytes, or the unsigned subtraction for the padding below would wrap.
  const size_t packed = BytesPerLine1bpp(width);
  for (int k = 0; k < lines; ++k) {
    std::uint8_t* line = out.data() + static_cast<size_t>(k) * outLineBytes;
    pack(in.data() + static_cast<size_t>(k) * inLineBytes, firstLine + k, line);
    // The output buffer is used again for each block, so the padding has to be cleared every time.
    // A line of 100 pixels has 13 bytes of bits in a 16-byte BMP line, leaving 3 to clear.
    std::memset(line + packed, 0, outLineBytes - packed);
  }
}

}  // namespace

// Arguments are checked before a file is opened, and a refused table gives the same code as an
// empty name. The table may be larger than width times height, but not smaller, since rows are
// addressed without a further check.
int iBitmap_BMPGrayToHalftone(iBitmap& bitmap, const std::string& source,
                              const std::string& target, std::span<const std::uint8_t> table,
                              int tableWidth, int tableHeight) {
  LOG_FUNCTION();
  int rc = kIBitmapOk;
  if (source.empty() || target.empty()) {
    LOG_Print(kLogLevelError, "file name error!");
    rc = kIBitmapNameError;
  } else if (table.empty() || tableWidth < 1 || tableHeight < 1 ||
             table.size() < static_cast<size_t>(tableWidth) * static_cast<size_t>(tableHeight)) {
    LOG_Print(kLogLevelError, "halftone table null!");
    rc = kIBitmapNameError;
  } else if (tableWidth < kBmpHalftoneTableMinSide || tableWidth > kBmpHalftoneTableMaxSide ||
             tableHeight < kBmpHalftoneTableMinSide || tableHeight > kBmpHalftoneTableMaxSide) {
    LOG_Print(kLogLevelError, "halftone table size can't accept %d x %d!", tableWidth, tableHeight);
    rc = kIBitmapNameError;
  }
  if (rc == kIBitmapOk) {
    // Shared by the two callbacks: the depth callback fills it and the block callback reads it, so
    // it must outlive the whole call.
    rh5k::imaging::BmpSource info;
    rc = rh5k::imaging::ConvertBmpBlocks(
        bitmap, source, target, MessagesWithTargetNameFirst(false),
        [&info](const rh5k::imaging::BmpSource& s) { return OneBitTargetOfGray(s, info); },
        [&](std::span<const std::uint8_t> in, std::span<std::uint8_t> out, int firstLine, int lines) {
          const auto width = static_cast<size_t>(info.headers.width);
          PackBlock(in, out, width, info.lineBytes, BmpLineBytes(kBilevelDepth, info.headers.width),
                    firstLine, lines, [&](const std::uint8_t* grey, int line, std::uint8_t* bits) {
                      const size_t row = static_cast<size_t>(line % tableHeight);
                      rh5k::imaging::ThresholdRow(grey, width,
                                            table.data() + row * static_cast<size_t>(tableWidth),
                                            static_cast<size_t>(tableWidth), bits);
                    });
        });
  }
  LOG_Print(rc == kIBitmapOk ? 1 : kLogLevelError, "rc = %d", rc);
  return rc;
}

// Needs no name check of its own, because ConvertBmpBlocks refuses empty paths. The same level
// applies to each line, so the line number is ignored.
int iBitmap_BMPGrayToLineart(iBitmap& bitmap, const std::string& source,
                             const std::string& target) {
  LOG_FUNCTION();
  rh5k::imaging::BmpSource info;
  const int rc = rh5k::imaging::ConvertBmpBlocks(
      bitmap, source, target, MessagesWithTargetNameFirst(true),
      [&info](const rh5k::imaging::BmpSource& s) { return OneBitTargetOfGray(s, info); },
      [&](std::span<const std::uint8_t> in, std::span<std::uint8_t> out, int firstLine, int lines) {
        const auto width = static_cast<size_t>(info.headers.width);
        PackBlock(in, out, width, info.lineBytes, BmpLineBytes(kBilevelDepth, info.headers.width),
                  firstLine, lines, [&](const std::uint8_t* grey, int, std::uint8_t* bits) {
                    // The cast keeps only 8 bits, so the threshold constant has to stay within 0
                    // to 255. A pixel equal to it becomes 1.
                    rh5k::imaging::ThresholdLevel(grey, width,
                                            static_cast<std::uint8_t>(kBmpLineartThreshold), bits);
                  });
      });
  LOG_Print(rc == kIBitmapOk ? 1 : kLogLevelError, "rc = %d", rc);
  return rc;
}
