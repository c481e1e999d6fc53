/*
 * Writes complete BMP files and holds the size, resolution and header arithmetic that the readers
 * share. Both creating functions go through CreateBmp, which checks its arguments, fills the
 * headers and prepares its buffers before it opens the file, so a refused call leaves an existing
 * file as it was. Headers, colour table and pixel lines are then written in file order, the lines
 * in blocks.
 */
#include "imaging/bmp_format.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "foundation/bits.h"
#include "foundation/bytes.h"
#include "foundation/log.h"
#include "platform/file_handle.h"

namespace {

// An inch is 25.4 mm, so pixels per metre are dpi * 1000 / 25.4; scaling both numbers by ten keeps
// the arithmetic in integers.
constexpr int kMillimetresPerTenInches = 254;
constexpr int kMetreInTenthsOfMillimetre = 10'000;

using File = rh5k::platform::File;

// Grey ramps: 1 bit black then white; 4 bits 0, 16, ..., 224 and 255 last;
// 8 bits 0..255.
std::vector<std::uint8_t> Palette(int bitDepth) {
  const size_t entries = BmpPaletteEntries(bitDepth);
  std::vector<std::uint8_t> table(entries * kBmpColorEntryBytes, 0);
  for (size_t i = 0; i < entries; ++i) {
    std::uint8_t level = 0;
    // Tested before the depth, so that the last 4-bit entry is 255 and not 16 * 15 = 240, and
    // entry 1 of a 1-bit table is 255 and not 1.
    if (i + 1 == entries)
      level = 255;
    else if (bitDepth == 4)
      level = static_cast<std::uint8_t>(16 * i);
    else
      level = static_cast<std::uint8_t>(i);
    // Sets blue, green and red; the fourth byte keeps the zero from the construction of the table.
    std::fill_n(table.begin() + static_cast<std::ptrdiff_t>(i * kBmpColorEntryBytes), 3, level);
  }
  return table;
}

// Empty `colorTable` means the grey ramp of the depth; a shorter one is
// padded with zero entries. Empty `lines` means zero pixels.
int CreateBmp(const std::string& path, int bitDepth, int dpi, int width, int height,
              std::span<const std::uint8_t> lines, std::span<const std::uint8_t> colorTable) {
  // 32 bits is refused here although BmpLineBytes knows it. Together with the size check below
  // this keeps lineBytes above 0, which the division for blockLines needs.
  if (bitDepth != 1 && bitDepth != 4 && bitDepth != 8 && bitDepth != 16 && bitDepth != 24) {
    LOG_Print(kLogLevelError, "fill pallete data fail!");
    return kIBitmapSizeError;
  }
  if (width < 1 || height < 1) {
    LOG_Print(kLogLevelError, "w or h error!");
    return kIBitmapSizeError;
  }
  const size_t lineBytes = BmpLineBytes(bitDepth, width);
  const size_t lineCount = static_cast<size_t>(height);
  // The size fields are 32 bits: a bigger picture cannot be described.
  if (std::uint64_t{lineCount} * lineBytes > kBmpMaxFileBytes - BmpPixelDataOffset(bitDepth)) {
    LOG_Print(kLogLevelError, "w or h error!");
    return kIBitmapSizeError;
  }
  // An empty span passes, as it asks for zero pixels. Any other size has to match exactly, because
  // the write loop takes lineCount * lineBytes bytes from it without a further check.
  if (!lines.empty() && lines.size() != lineCount * lineBytes) {
    LOG_Print(kLogLevelError, "line bytes error!");
    return kIBitmapSizeError;
  }
  // 16 and 24 bits have no entries, so any colour table of the caller's is refused there.
  if (colorTable.size() > BmpPaletteEntries(bitDepth) * kBmpColorEntryBytes) {
    LOG_Print(kLogLevelError, "fill pallete data fail!");
    return kIBitmapSizeError;
  }
  const size_t palette = BmpPaletteEntries(bitDepth);

  BmpHeaders headers;
  headers.pixelDataOffset = static_cast<std::uint32_t>(BmpPixelDataOffset(bitDepth));
  // The size check above keeps this cast and the one for imageSize exact. For 10 x 3 pixels at 8
  // bits: lines of 12 bytes, offset 1078, file size 1078 + 36 = 1114.
  headers.fileSize = static_cast<std::uint32_t>(headers.pixelDataOffset + lineCount * lineBytes);
  headers.width = width;
  headers.height = height;
  headers.bitCount = static_cast<std::uint16_t>(bitDepth);
  headers.imageSize = static_cast<std::uint32_t>(lineCount * lineBytes);
  headers.xPelsPerMeter = BmpPelsPerMeterFromDpi(dpi);
  headers.yPelsPerMeter = headers.xPelsPerMeter;
  // The full count of the depth even when the caller's table is shorter, since the table is
  // written at full length and pixelDataOffset counts on that.
  headers.colorsUsed = static_cast<std::uint32_t>(palette);
  headers.colorsImportant = headers.colorsUsed;
  const auto encoded = EncodeBmpHeaders(headers);

  std::vector<std::uint8_t> table;
  std::vector<std::uint8_t> zeros;
  // A 24-bit line of 1000 pixels takes 3000 bytes, giving 2150 lines a block. The minimum of 1
  // covers a line longer than a block; with 0 the write loop would never advance.
  const size_t blockLines = std::max<size_t>(1, kBmpBlockBytes / lineBytes);
  try {
    table = Palette(bitDepth);
    if (!colorTable.empty()) {
      // Clears the grey ramp first, so that entries beyond a short caller's table are black and
      // not left over from the ramp.
      std::fill(table.begin(), table.end(), 0);
      std::copy(colorTable.begin(), colorTable.end(), table.begin());
    }
  } catch (const std::bad_alloc&) {
    LOG_Print(kLogLevelError, "alloc hMem02 fail!");
    return kIBitmapAllocFail;
  }
  try {
    // One block of zeros serves for every write, and it is no larger than the picture itself.
    if (lines.empty()) zeros.assign(std::min(blockLines, lineCount) * lineBytes, 0);
  } catch (const std::bad_alloc&) {
    LOG_Print(kLogLevelError, "alloc hDataMem fail!");
    return kIBitmapAllocFail;
  }

  File file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    LOG_Print(kLogLevelError, "open file %s fail!", path.c_str());
    return kIBitmapOpenFail;
  }
  if (std::fwrite(encoded.data(), 1, kBmpFileHeaderBytes, file.get()) != kBmpFileHeaderBytes) {
    LOG_Print(kLogLevelError, "write file header data fail!");
    return kIBitmapIoError;
  }
  if (std::fwrite(encoded.data() + kBmpFileHeaderBytes, 1, kBmpInfoHeaderBytes, file.get()) !=
          kBmpInfoHeaderBytes ||
      (!table.empty() && std::fwrite(table.data(), 1, table.size(), file.get()) != table.size())) {
    LOG_Print(kLogLevelError, "write file info data fail!");
    return kIBitmapIoError;
  }
  for (size_t done = 0; done < lineCount;) {
    const size_t count = std::min(blockLines, lineCount - done);
    const std::uint8_t* data = lines.empty() ? zeros.data() : lines.data() + done * lineBytes;
    // Counts whole lines, so a line written only in part also shows up as a failure.
    if (std::fwrite(data, lineBytes, count, file.get()) != count) {
      LOG_Print(kLogLevelError, "write remain image data fail!");
      return kIBitmapIoError;
    }
    done += count;
  }
  // Buffered bytes may reach the disk only at the close, so its result decides success too.
  // release() gives up the handle first, which keeps `file` from closing it a second time.
  if (std::fclose(file.release()) != 0) {
    LOG_Print(kLogLevelError, "write remain image data fail!");
    return kIBitmapIoError;
  }
  return kIBitmapOk;
}

}  // namespace

// Rounds the unpadded length up to a multiple of 4: 24 bits at width 5 gives 15, then (15 + 3) / 4
// * 4 = 16. Lines of 32 bits are multiples of 4 already. ParseBmp and ReadBmpSourceFile take a
// result of 0 as an unsupported depth.
size_t BmpLineBytes(int bitDepth, int width) {
  if (width < 0) return 0;
  if (bitDepth == 32) return 4 * static_cast<size_t>(width);
  if (bitDepth != 1 && bitDepth != 4 && bitDepth != 8 && bitDepth != 16 && bitDepth != 24) return 0;
  return (BmpUnpaddedLineBytes(bitDepth, width) + 3) / 4 * 4;
}

size_t BmpUnpaddedLineBytes(int bitDepth, int width) {
  if (width < 0) return 0;
  const auto w = static_cast<size_t>(width);
  switch (bitDepth) {
    case 1: return BytesPerLine1bpp(w);
    // Two pixels share a byte, and an odd last pixel takes one of its own: width 5 needs 3 bytes.
    case 4: return (w + 1) / 2;
    case 8: return w;
    case 16: return 2 * w;
    case 24: return 3 * w;
    case 32: return 4 * w;
    default: return 0;
  }
}

size_t BmpPaletteEntries(int bitDepth) {
  switch (bitDepth) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}

// 62 at 1 bit, 118 at 4, 1078 at 8 and 54 without a table.
size_t BmpPixelDataOffset(int bitDepth) {
  return kBmpHeadersBytes + kBmpColorEntryBytes * BmpPaletteEntries(bitDepth);
}

// The product is formed in 64 bits, and the division drops the fraction: 300 dpi is 3,000,000 /
// 254 = 11811.
std::int32_t BmpPelsPerMeterFromDpi(int dpi) {
  return static_cast<std::int32_t>(static_cast<std::int64_t>(dpi) * kMetreInTenthsOfMillimetre /
                                   kMillimetresPerTenInches);
}

// Rounding to the nearest undoes the fraction lost in BmpPelsPerMeterFromDpi: 11811 * 254 =
// 2,999,994, plus 5000, divided by 10,000 is 300. Negative values subtract the half because
// integer division truncates towards zero.
int BmpDpiFromPelsPerMeter(std::int32_t pelsPerMeter) {
  const std::int64_t scaled = static_cast<std::int64_t>(pelsPerMeter) * kMillimetresPerTenInches;
  const std::int64_t half = kMetreInTenthsOfMillimetre / 2;
  return static_cast<int>((scaled >= 0 ? scaled + half : scaled - half) / kMetreInTenthsOfMillimetre);
}

// Places each field at its fixed file offset, independent of the padding and byte order a struct
// has in memory; fileSize, for one, starts at byte 2. Signed fields keep their bit pattern through
// the casts. The offsets must stay in step with DecodeBmpHeaders.
std::array<std::uint8_t, kBmpHeadersBytes> EncodeBmpHeaders(const BmpHeaders& h) {
  std::array<std::uint8_t, kBmpHeadersBytes> bytes{};
  const std::span<std::uint8_t> b(bytes);
  rh5k::foundation::le::Write<std::uint16_t>(b, 0, h.signature);
  rh5k::foundation::le::Write<std::uint32_t>(b, 2, h.fileSize);
  rh5k::foundation::le::Write<std::uint32_t>(b, 6, 0u);
  rh5k::foundation::le::Write<std::uint32_t>(b, 10, h.pixelDataOffset);
  rh5k::foundation::le::Write<std::uint32_t>(b, 14, h.infoSize);
  rh5k::foundation::le::Write<std::uint32_t>(b, 18, static_cast<std::uint32_t>(h.width));
  rh5k::foundation::le::Write<std::uint32_t>(b, 22, static_cast<std::uint32_t>(h.height));
  rh5k::foundation::le::Write<std::uint16_t>(b, 26, h.planes);
  rh5k::foundation::le::Write<std::uint16_t>(b, 28, h.bitCount);
  rh5k::foundation::le::Write<std::uint32_t>(b, 30, h.compression);
  rh5k::foundation::le::Write<std::uint32_t>(b, 34, h.imageSize);
  rh5k::foundation::le::Write<std::uint32_t>(b, 38, static_cast<std::uint32_t>(h.xPelsPerMeter));
  rh5k::foundation::le::Write<std::uint32_t>(b, 42, static_cast<std::uint32_t>(h.yPelsPerMeter));
  rh5k::foundation::le::Write<std::uint32_t>(b, 46, h.colorsUsed);
  rh5k::foundation::le::Write<std::uint32_t>(b, 50, h.colorsImportant);
  return bytes;
}

// Reverses EncodeBmpHeaders, skipping the reserved bytes 6 to 9. It checks nothing: signature,
// sizes and depth come back as found, a negative height included, and the caller has to validate
// them.
BmpHeaders DecodeBmpHeaders(std::span<const std::uint8_t, kBmpHeadersBytes> bytes) {
  BmpHeaders h;
  h.signature = rh5k::foundation::le::Read<std::uint16_t>(bytes, 0);
  h.fileSize = rh5k::foundation::le::Read<std::uint32_t>(bytes, 2);
  h.pixelDataOffset = rh5k::foundation::le::Read<std::uint32_t>(bytes, 10);
  h.infoSize = rh5k::foundation::le::Read<std::uint32_t>(bytes, 14);
  h.width = static_cast<std::int32_t>(rh5k::foundation::le::Read<std::uint32_t>(bytes, 18));
  h.height = static_cast<std::int32_t>(rh5k::foundation::le::Read<std::uint32_t>(bytes, 22));
  h.planes = rh5k::foundation::le::Read<std::uint16_t>(bytes, 26);
  h.bitCount = rh5k::foundation::le::Read<std::uint16_t>(bytes, 28);
  h.compression = rh5k::foundation::le::Read<std::uint32_t>(bytes, 30);
  h.imageSize = rh5k::foundation::le::Read<std::uint32_t>(bytes, 34);
  h.xPelsPerMeter = static_cast<std::int32_t>(rh5k::foundation::le::Read<std::uint32_t>(bytes, 38));
  h.yPelsPerMeter = static_cast<std::int32_t>(rh5k::foundation::le::Read<std::uint32_t>(bytes, 42));
  h.colorsUsed = rh5k::foundation::le::Read<std::uint32_t>(bytes, 46);
  h.colorsImportant = rh5k::foundation::le::Read<std::uint32_t>(bytes, 50);
  return h;
}

int iBitmap_CreateBMP(iBitmap& /*bitmap*/, const std::string& path, int bitDepth, int dpi,
                      int width, int height) {
  LOG_FUNCTION();
  const int rc = CreateBmp(path, bitDepth, dpi, width, height, {}, {});
  LOG_Print(rc == kIBitmapOk ? 1 : kLogLevelError, "rc = %d", rc);
  return rc;
}

// An empty `lines` is not a size error here; it gives zero pixels as in iBitmap_CreateBMP.
int iBitmap_CreateBMPWithData(iBitmap& /*bitmap*/, const std::string& path, int bitDepth, int dpi,
                              int width, int height, std::span<const std::uint8_t> lines,
                              std::span<const std::uint8_t> colorTable) {
  LOG_FUNCTION();
  const int rc = CreateBmp(path, bitDepth, dpi, width, height, lines, colorTable);
  LOG_Print(rc == kIBitmapOk ? 1 : kLogLevelError, "rc = %d", rc);
  return rc;
}
