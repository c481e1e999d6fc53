// The job's watermark bitmap: loaded once from its file, then ANDed onto
// every page that carries it. Stamping is whole bytes only: the watermark's
// left edge is cut to a byte of the page, so no bits need shifting and a
// full-page watermark costs one pass over the page.
#include "pipeline/watermark.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <span>
#include <vector>

#include "foundation/bits.h"
#include "foundation/log.h"
#include "imaging/bmp_format.h"
#include "imaging/bmp_read.h"
#include "pipeline/band_internal.h"
#include "platform/file_handle.h"

namespace {

using File = rh5k::platform::File;

constexpr size_t kBfSizeOffset = 2;
constexpr size_t kBfOffBitsOffset = 10;
constexpr size_t kBiSizeOffset = 14;
constexpr size_t kBiWidthOffset = 18;
// The old 12-byte core header: 16-bit width, height, planes and depth.
constexpr std::uint32_t kCoreHeaderBytes = 12;
constexpr size_t kCoreHeightOffset = 20;
constexpr size_t kCoreBitCountOffset = 24;
constexpr size_t kInfoHeightOffset = 22;
constexpr size_t kInfoBitCountOffset = 28;
// Only a 1-bit watermark can be ANDed byte by byte onto the 1-bit page.
constexpr int kWatermarkDepth = 1;
// Positions: column = code mod 3 (left, centre, right), row = code / 3
// (top, middle, bottom).
constexpr int kPositionsPerRow = 3;
constexpr int kPlaceStart = 0;
constexpr int kPlaceCentre = 1;
constexpr size_t kReadChunkBytes = 64 * 1024;

std::uint32_t Le(std::span<const std::uint8_t> bytes, size_t offset, size_t width) {
  std::uint32_t value = 0;
  for (size_t i = 0; i < width; ++i) value |= std::uint32_t{bytes[offset + i]} << (kBitsPerByte * i);
  return value;
}

// What the stamp needs to know of a watermark file image.
struct Geometry {
  int width = 0;
  int height = 0;
  bool bottomUp = true;
  int bitCount = 0;
  size_t lineBytes = 0;
  size_t pixelOffset = 0;
};

// The headers' geometry, checked against the bytes there. Null reason when
// it fits.
const char* ReadGeometry(std::span<const std::uint8_t> file, Geometry& g) {
  if (file.size() < kBmpHeadersBytes) return "header too short!";
  const std::uint32_t infoSize = Le(file, kBiSizeOffset, 4);
  if (infoSize == kCoreHeaderBytes) {
    g.width = static_cast<int>(Le(file, kBiWidthOffset, 2));
    g.height = static_cast<int>(Le(file, kCoreHeightOffset, 2));
    g.bottomUp = true;
    g.bitCount = static_cast<int>(Le(file, kCoreBitCountOffset, 2));
  } else if (infoSize >= kBmpInfoHeaderBytes) {
    const auto width = static_cast<std::int32_t>(Le(file, kBiWidthOffset, 4));
    const auto height = static_cast<std::int32_t>(Le(file, kInfoHeightOffset, 4));
    if (width < 1 || width > kBmpMaxSide || height == 0 || height < -kBmpMaxSide ||
        height > kBmpMaxSide)
      return "w or h error!";
    g.width = width;
    g.height = std::abs(height);
    g.bottomUp = height > 0;
    g.bitCount = static_cast<int>(Le(file, kInfoBitCountOffset, 2));
  } else {
    return "info header size error!";
  }
  if (g.width < 1 || g.height < 1) return "w or h error!";
  g.lineBytes = BmpLineBytes(g.bitCount, g.width);
  if (g.lineBytes == 0) return "line bytes error!";
  g.pixelOffset = Le(file, kBfOffBitsOffset, 4);
  if (g.pixelOffset < kBmpFileHeaderBytes + infoSize || g.pixelOffset > file.size() ||
      (file.size() - g.pixelOffset) / g.lineBytes < static_cast<size_t>(g.height))
    return "pixel data out of the file!";
  return nullptr;
}

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) return false;
  std::vector<std::uint8_t> chunk(kReadChunkBytes);
  for (;;) {
    const size_t got = std::fread(chunk.data(), 1, chunk.size(), file.get());
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
    if (got < chunk.size()) return std::ferror(file.get()) == 0;
  }
}

// Left edge of the watermark on the page, in pixels (a whole byte), and its
// top line (negative: rows above the page).
int PlaceX(int code, std::int64_t page, std::int64_t mark) {
  std::int64_t x = 0;
  if (code % kPositionsPerRow == kPlaceCentre)
    x = (page - mark) / 2;
  else if (code % kPositionsPerRow != kPlaceStart)
    x = page - mark;
  x = x / static_cast<std::int64_t>(kBitsPerByte) * static_cast<std::int64_t>(kBitsPerByte);
  return static_cast<int>(std::max<std::int64_t>(x, 0));
}

int PlaceY(int code, std::int64_t page, std::int64_t mark) {
  switch (code / kPositionsPerRow) {
    case kPlaceStart: return 0;
    case kPlaceCentre: return static_cast<int>((page - mark) / 2);
    default: return static_cast<int>(page - mark);
  }
}

}  // namespace

bool WM_LoadBitmap(const std::string& path, WatermarkImage& out) {
  LOG_FUNCTION();
  LOG_Print(1, "LOAD %s", path.c_str());
  std::vector<std::uint8_t> bytes;
  try {
    if (!ReadWholeFile(path, bytes)) {
      LOG_Print(kLogLevelError, " open fail!");
      return false;
    }
  } catch (const std::bad_alloc&) {
    LOG_Print(kLogLevelError, "alloc memory fail!");
    return false;
  }
  if (bytes.size() < kBmpFileHeaderBytes || Le(bytes, 0, 2) != kBmpSignature) {
    LOG_Print(kLogLevelError, "not a BMP file!");
    return false;
  }
  if (Le(bytes, kBfSizeOffset, 4) != bytes.size()) {
    LOG_Print(kLogLevelError, "file size %u differs from %zu!", Le(bytes, kBfSizeOffset, 4),
              bytes.size());
    return false;
  }
  Geometry g;
  if (const char* reason = ReadGeometry(bytes, g)) {
    LOG_Print(kLogLevelError, "%s", reason);
    return false;
  }
  if (g.bottomUp) {
    LOG_Print(1, "UP DOWN SWAP");
    iBitmap_FlipVertical(std::span<std::uint8_t>(bytes).subspan(g.pixelOffset),
                         static_cast<size_t>(g.height), g.lineBytes);
  }
  out.file = std::move(bytes);
  return true;
}

int WM_ApplyImageWaterMark(PAGE_JOB& job) {
  LOG_FUNCTION();
  if (job.wmType == kWatermarkNone) {
    LOG_Print(1, "wmType = 0, exit");
    return 0;
  }
  if (job.wmImage == nullptr) {
    LOG_Print(kLogLevelError, "lpWM NULL!");
    return 0;
  }
  const std::span<const std::uint8_t> file = job.wmImage->file;
  Geometry g;
  if (const char* reason = ReadGeometry(file, g)) {
    LOG_Print(kLogLevelError, "watermark bitmap: %s", reason);
    return 0;
  }
  LOG_Print(1, "width = %d", static_cast<int>(job.fmWidth));
  LOG_Print(1, "height = %d", static_cast<int>(job.fmHeight));
  LOG_Print(1, "wmType = %d", job.wmType);
  LOG_Print(1, "SrcW = %d", g.width);
  LOG_Print(1, "SrcH = %d", g.height);
  LOG_Print(1, "linebytes = %d", static_cast<int>(g.lineBytes));
  if (g.bitCount != kWatermarkDepth) {
    LOG_Print(kLogLevelError, "watermark of %d bits a pixel can't be stamped!", g.bitCount);
    return 0;
  }
  if (!rh5k::pipeline::band::HasImage(job)) {
    LOG_Print(kLogLevelError, "no page image!");
    return 0;
  }
  LOG_Print(1, "lpJob->flag = %d", static_cast<int>(job.ContinueProc));

  // A text watermark has the page's size and always starts at its corner.
  const int code = job.wmType == kWatermarkImage ? job.wPosition : 0;
  const std::int64_t pageW = job.fmWidth, pageH = job.fmHeight;
  const int x = PlaceX(code, pageW, g.width);
  const int y = PlaceY(code, pageH, g.height);
  LOG_Print(1, "DstX : %d", x);
  LOG_Print(1, "DstY : %d", y);

  const int skipSource = std::max(y, 0);
  const int usingLines = std::min(std::max(-y, 0), g.height);
  const int leftLines = static_cast<int>(std::clamp<std::int64_t>(
      std::min<std::int64_t>(g.height - usingLines, pageH - skipSource), 0, g.height));
  const int skipLines = g.height - usingLines - leftLines;
  LOG_Print(1, "SkipSource = %d", skipSource);
  LOG_Print(1, "usingLines = %d", usingLines);
  LOG_Print(1, "leftlines = %d", leftLines);
  LOG_Print(1, "skiplines = %d", skipLines);

  // Pixels of each row that land on the page, as whole bytes and the bits
  // of one last byte.
  const size_t xByte = static_cast<size_t>(x) / kBitsPerByte;
  size_t pixels = static_cast<size_t>(std::clamp<std::int64_t>(pageW - x, 0, g.width));
  const size_t pageLineBytes = job.fmWidthBytes;
  if (xByte >= pageLineBytes) {
    pixels = 0;
  } else if (pixels > (pageLineBytes - xByte) * kBitsPerByte) {
    LOG_Print(kLogLevelError, "pixndx out of bound");
    pixels = (pageLineBytes - xByte) * kBitsPerByte;
  }
  const size_t wholeBytes = pixels / kBitsPerByte;
  const size_t lastBits = pixels % kBitsPerByte;
  // The watermark's bits beyond its width, or beyond the page, count as white.
  const auto lastMask = static_cast<std::uint8_t>(0xFF00u >> lastBits);

  std::uint8_t* page = job.lpRawData.data();
  const std::uint8_t* mark = file.data() + g.pixelOffset;
  if (pixels > 0) {
    for (int k = 0; k < leftLines; ++k) {
      std::uint8_t* dst = page + static_cast<size_t>(skipSource + k) * pageLineBytes + xByte;
      const std::uint8_t* src = mark + static_cast<size_t>(usingLines + k) * g.lineBytes;
      for (size_t i = 0; i < wholeBytes; ++i) dst[i] &= src[i];
      if (lastBits) dst[wholeBytes] &= static_cast<std::uint8_t>(src[wholeBytes] | ~lastMask);
    }
  }
  LOG_Print(1, "lpJob->flag = %d", static_cast<int>(job.ContinueProc));
  return 1;
}
