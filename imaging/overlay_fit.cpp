// Fitting an overlay picture into the page: the target size from the
// resize mode, then the picture scaled block by block in file line order.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "foundation/log.h"
#include "imaging/bmp_format.h"
#include "imaging/bmp_read.h"
#include "imaging/overlay.h"
#include "imaging/scale.h"
#include "platform/file_handle.h"

namespace {

using File = rh5k::platform::File;

// Resolution factors the overlay is made for (600 and 1200 dpi).
constexpr int kMinDstScale = 1;
constexpr int kMaxDstScale = 2;
// wResize: fit into the page keeping the aspect ratio.
constexpr int kResizeFit = 2;
// Ratios are logged in per mille.
constexpr double kRatioUnit = 1000.0;
// Keeps products such as 50 x 1.4 from falling just short of a whole line.
constexpr double kSizeEpsilon = 1e-6;
// The scaler reads one byte a pixel below 8 bits: it cannot take packed pixels.
constexpr int kMinScaledDepth = 8;
// Target lines the scaler may plan beyond source height x factor.
constexpr size_t kScalerExtraRows = 150;

bool Seek(std::FILE* file, std::uint64_t offset) {
  return std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0;
}

struct Source : BmpSourceFile {
  std::vector<std::uint8_t> colorTable;  // as many entries as a created target carries
};

int ReadSource(std::FILE* file, Source& source) {
  const int rc = ReadBmpSourceFile(file, source);
  if (rc != kIBitmapOk) return rc;
  // The target keeps the source's colours, not the ramp a new file gets.
  const std::uint64_t kept =
      std::min<std::uint64_t>(source.tableEntries, BmpPaletteEntries(source.headers.bitCount));
  source.colorTable.resize(static_cast<size_t>(kept) * kBmpColorEntryBytes);
  if (kept > 0 && (!Seek(file, source.tableOffset) ||
                   std::fread(source.colorTable.data(), 1, source.colorTable.size(), file) !=
                       source.colorTable.size())) {
    LOG_Print(kLogLevelError, "fread fail!");
    return kIBitmapIoError;
  }
  return kIBitmapOk;
}

int Scaled(int side, double ratio) {
  return std::max(1, static_cast<int>(std::floor(side * ratio + kSizeEpsilon)));
}

struct TargetSize {
  int width = 0;
  int height = 0;
};

TargetSize FitSize(int srcWidth, int srcHeight, int width, int height, double ratio, int dstScale,
                   int wResize) {
  const bool fit = wResize == kResizeFit;
  double xRatio = 1.0;
  TargetSize size{srcWidth, srcHeight};
  LOG_Print(1, "ScaleRatio = %d", static_cast<int>(std::lround(ratio * kRatioUnit)));
  if (ratio == 1.0) {
    if (fit) {
      // Whole numbers: the limiting side gets exactly the page's length.
      const auto w = std::int64_t{width}, h = std::int64_t{height};
      const auto sw = std::int64_t{srcWidth}, sh = std::int64_t{srcHeight};
      if (w * sh <= h * sw) {
        size = {width, static_cast<int>(std::max<std::int64_t>(1, sh * w / sw))};
        xRatio = static_cast<double>(w) / static_cast<double>(sw);
      } else {
        size = {static_cast<int>(std::max<std::int64_t>(1, sw * h / sh)), height};
        xRatio = static_cast<double>(h) / static_cast<double>(sh);
      }
    }
  } else {
    xRatio = std::min(static_cast<double>(width) / srcWidth, static_cast<double>(height) / srcHeight);
    if (!fit) {
      LOG_Print(1, "nDstScale = %d", dstScale);
      xRatio *= ratio;
    }
    size = {Scaled(srcWidth, xRatio), Scaled(srcHeight, xRatio)};
  }
  LOG_Print(1, "Xratio = %f", xRatio);
  LOG_Print(1, "Yratio = %f", xRatio);
  LOG_Print(1, "nWidth = %d", size.width);
  LOG_Print(1, "nHeight = %d", size.height);
  return size;
}

// Copies or scales the source's pixel lines into the created target, in
// file order (bottom line first).
class LineMover {
 public:
  LineMover(iBitmap& bitmap, std::FILE* in, std::FILE* out, const Source& source, TargetSize target)
      : bitmap_(bitmap), in_(in), out_(out), source_(source), target_(target),
        depth_(source.headers.bitCount),
        srcLines_(static_cast<size_t>(source.headers.height)),
        trgLineBytes_(BmpLineBytes(depth_, target.width)) {}

  int Run() {
    const size_t blockLines =
        std::min(std::max<size_t>(1, kBmpBlockBytes / source_.lineBytes), srcLines_);
    LOG_Print(1, "blockLines = %d", static_cast<int>(blockLines));
    LOG_Print(1, "srcDataSize = %d", static_cast<int>(blockLines * source_.lineBytes));
    const bool sameSize = target_.width == source_.headers.width &&
                          target_.height == source_.headers.height;
    if (!sameSize && depth_ < kMinScaledDepth) {
      LOG_Print(kLogLevelError, "can't scale %d-bit pixels!", depth_);
      return kIBitmapSizeError;
    }
    const float yRate = static_cast<float>(target_.height) / static_cast<float>(srcLines_);
    // A block may complete every target line its source lines and the
    // carried ones reach, plus the lines interpolated towards the next block.
    // The scaler never plans more than the target's lines and its margin.
    const size_t maxOut =
        sameSize ? blockLines
                 : std::min(static_cast<size_t>(std::ceil(
                                static_cast<double>(blockLines + kScaleCarryLines + 2) *
                                std::max(1.0f, yRate))) + 2,
                            static_cast<size_t>(target_.height) + kScalerExtraRows + 1);
    try {
      // One line more than the block: the line after it, which the last
      // target lines of the block lean on.
      block_.resize((blockLines + 1) * source_.lineBytes);
      scaled_.assign(maxOut * trgLineBytes_, 0);
    } catch (const std::bad_alloc&) {
      LOG_Print(kLogLevelError, "alloc memory fail!");
      return kIBitmapAllocFail;
    }
    if (!Seek(out_, BmpPixelDataOffset(depth_))) {
      LOG_Print(kLogLevelError, "fwrite fail!");
      return kIBitmapIoError;
    }
    const float xRate = static_cast<float>(target_.width) / static_cast<float>(source_.headers.width);
    int rc = kIBitmapOk;
    for (size_t first = 0; first < srcLines_ && rc == kIBitmapOk;) {
      const size_t count = std::min(blockLines, srcLines_ - first);
      const size_t withNext = std::min(count + 1, srcLines_ - first);
      const size_t bytes = withNext * source_.lineBytes;
      if (!Seek(in_, source_.pixelOffset + std::uint64_t{first} * source_.lineBytes) ||
          std::fread(block_.data(), 1, bytes, in_) != bytes) {
        LOG_Print(kLogLevelError, "fread fail!");
        return kIBitmapIoError;
      }
      if (sameSize) {
        rc = Write(block_.data(), count);
      } else {
        const int made = iBitmap_ScaleProcess(
            bitmap_, std::span<const std::uint8_t>(block_.data(), bytes), source_.headers.width,
            source_.headers.height, static_cast<int>(source_.lineBytes), static_cast<int>(count),
            scaled_, target_.width, static_cast<int>(trgLineBytes_), xRate, yRate, depth_);
        rc = Write(scaled_.data(), static_cast<size_t>(std::max(made, 0)));
      }
      first += count;
    }
    if (rc != kIBitmapOk) return rc;
    // Rounding can leave the scaler a line short; the last line repeats
    // rather than the created file's zero (black) lines showing.
    if (written_ > 0) {
      while (written_ < static_cast<size_t>(target_.height)) {
        rc = Write(last_.data(), 1);
        if (rc != kIBitmapOk) return rc;
      }
    }
    return kIBitmapOk;
  }

 private:
  int Write(const std::uint8_t* lines, size_t count) {
    count = std::min(count, static_cast<size_t>(target_.height) - written_);
    if (count == 0) return kIBitmapOk;
    const size_t bytes = count * trgLineBytes_;
    if (std::fwrite(lines, 1, bytes, out_) != bytes) {
      LOG_Print(kLogLevelError, "fwrite fail!");
      return kIBitmapIoError;
    }
    if (lines != last_.data()) last_.assign(lines + bytes - trgLineBytes_, lines + bytes);
    written_ += count;
    return kIBitmapOk;
  }

  iBitmap& bitmap_;
  std::FILE* in_;
  std::FILE* out_;
  const Source& source_;
  TargetSize target_;
  int depth_;
  size_t srcLines_;
  size_t trgLineBytes_;
  std::vector<std::uint8_t> block_;
  std::vector<std::uint8_t> scaled_;
  std::vector<std::uint8_t> last_;
  size_t written_ = 0;
};

int Fit(iBitmap& bitmap, const std::string& sourcePath, const std::string& targetPath, int width,
        int height, double ratio, int dstScale, int wResize) {
  if (sourcePath.empty() || targetPath.empty()) {
    LOG_Print(kLogLevelError, "file name error!");
    return kIBitmapNameError;
  }
  if (dstScale < kMinDstScale || dstScale > kMaxDstScale) {
    LOG_Print(kLogLevelError, "can't using nDstScale = %d", dstScale);
    return kIBitmapNameError;
  }
  if (!(ratio > 0.0)) {
    LOG_Print(kLogLevelError, "can't using ScaleRatio = %f", ratio);
    return kIBitmapNameError;
  }
  File in(std::fopen(sourcePath.c_str(), "rb"));
  if (!in) {
    LOG_Print(kLogLevelError, "open file %s fail!", sourcePath.c_str());
    return kIBitmapOpenFail;
  }
  Source source;
  int rc = kIBitmapOk;
  try {
    rc = ReadSource(in.get(), source);
  } catch (const std::bad_alloc&) {
    LOG_Print(kLogLevelError, "alloc memory fail!");
    return kIBitmapAllocFail;
  }
  if (rc != kIBitmapOk) return rc;
  // The page size only matters where the picture is fitted to it.
  if ((wResize == kResizeFit || ratio != 1.0) && (width < 1 || height < 1)) {
    LOG_Print(kLogLevelError, "w or h error!");
    return kIBitmapSizeError;
  }
  const BmpHeaders& h = source.headers;
  const TargetSize size = FitSize(h.width, h.height, width, height, ratio, dstScale, wResize);

  rc = iBitmap_CreateBMP(bitmap, targetPath, h.bitCount, BmpDpiFromPelsPerMeter(h.xPelsPerMeter),
                         size.width, size.height);
  if (rc != kIBitmapOk) return rc;
  File out(std::fopen(targetPath.c_str(), "r+b"));
  if (!out) {
    LOG_Print(kLogLevelError, "open file %s fail!", targetPath.c_str());
    return kIBitmapOpenFail;
  }
  if (!source.colorTable.empty() &&
      (!Seek(out.get(), kBmpHeadersBytes) ||
       std::fwrite(source.colorTable.data(), 1, source.colorTable.size(), out.get()) !=
           source.colorTable.size())) {
    LOG_Print(kLogLevelError, "fwrite fail!");
    return kIBitmapIoError;
  }
  try {
    LineMover mover(bitmap, in.get(), out.get(), source, size);
    rc = mover.Run();
  } catch (const std::bad_alloc&) {
    LOG_Print(kLogLevelError, "alloc memory fail!");
    rc = kIBitmapAllocFail;
  }
  // Ends the scaling series on every road.
  iBitmap_ScaleProcess(bitmap);
  if (rc != kIBitmapOk) return rc;
  if (std::fclose(out.release()) != 0) {
    LOG_Print(kLogLevelError, "fwrite fail!");
    return kIBitmapIoError;
  }
  return kIBitmapOk;
}

}  // namespace

int iBitmap_BMPFitRatioScale(iBitmap& bitmap, const std::string& source, const std::string& target,
                             int width, int height, double ratio, int dstScale, int wResize) {
  LogScope scope("iBitmap_BMPFitRatioScale 01 13");
  const int rc = Fit(bitmap, source, target, width, height, ratio, dstScale, wResize);
  LOG_Print(rc == kIBitmapOk ? 1 : kLogLevelError, "rc = %d", rc);
  return rc;
}
