/*
 * Builds a larger or smaller BMP by repeating a source picture, holding one block of source lines
 * and one block of target lines in memory. The source headers are checked first, then the target
 * is created and reopened for its pixels. Target lines are filled in file order, bottom line
 * first; each one is mapped to a source line, fetched through a window that refills itself, and
 * its pixels are repeated across the width. Each full target block is written before the next
 * begins, so the output is strictly sequential.
 */
#include "imaging/bmp_tile.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "foundation/log.h"
#include "imaging/bmp_format.h"
#include "imaging/bmp_read.h"
#include "platform/file_handle.h"

namespace {

using File = rh5k::platform::File;

bool Seek(std::FILE* file, std::uint64_t offset) {
  return std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0;
}

using Source = BmpSourceFile;

// A window of consecutive source file lines, refilled from the file when a
// line outside it is asked for.
class SourceLines {
 public:
  // Keeps references to the source description and the block, so both must outlive this object.
  // The block must already hold blockLines times lineBytes bytes, because reads go straight into
  // its storage.
  SourceLines(std::FILE* file, const Source& source, std::vector<std::uint8_t>& block, size_t blockLines)
      : file_(file), source_(source), block_(block), blockLines_(blockLines) {}

  // Null when the file cannot be read.
  const std::uint8_t* Line(size_t fileLine) {
    // The window starts at the requested line and runs forward, which suits a caller that asks for
    // rising file lines and then jumps back to 0. A returned pointer is good only until the next
    // call that refills the block.
    if (!loaded_ || fileLine < first_ || fileLine >= first_ + count_) {
      const size_t lines = static_cast<size_t>(source_.headers.height);
      first_ = fileLine;
      count_ = std::min(blockLines_, lines - fileLine);
      const size_t bytes = count_ * source_.lineBytes;
      if (!Seek(file_, source_.pixelOffset + std::uint64_t{first_} * source_.lineBytes) ||
          std::fread(block_.data(), 1, bytes, file_) != bytes) {
        // The window bounds have already moved while the block holds partial data, so the next
        // call must read again.
        loaded_ = false;
        return nullptr;
      }
      loaded_ = true;
    }
    return block_.data() + (fileLine - first_) * source_.lineBytes;
  }

 private:
  std::FILE* file_;
  const Source& source_;
  std::vector<std::uint8_t>& block_;
  size_t blockLines_;
  size_t first_ = 0;
  size_t count_ = 0;
  bool loaded_ = false;
};

int Tile(iBitmap& bitmap, const std::string& sourcePath, const std::string& targetPath, int width,
         int height) {
  if (sourcePath.empty() || targetPath.empty()) {
    LOG_Print(kLogLevelError, "file name error!");
    return kIBitmapNameError;
  }
  if (width < 1 || height < 1) {
    LOG_Print(kLogLevelError, "w or h error!");
    return kIBitmapNameError;
  }
  File in(std::fopen(sourcePath.c_str(), "rb"));
  if (!in) {
    LOG_Print(kLogLevelError, "open file %s fail!", sourcePath.c_str());
    return kIBitmapOpenFail;
  }
  Source source;
  int rc = ReadBmpSourceFile(in.get(), source);
  if (rc != kIBitmapOk) return rc;
  const BmpHeaders& h = source.headers;
  const int depth = h.bitCount;
  // Created only after the source headers pass, so a source that is refused leaves the target path
  // untouched.
  rc = iBitmap_CreateBMP(bitmap, targetPath, depth, BmpDpiFromPelsPerMeter(h.xPelsPerMeter), width, height);
  if (rc != kIBitmapOk) return rc;

  const size_t sourceLines = static_cast<size_t>(h.height);
  const size_t targetLines = static_cast<size_t>(height);
  const size_t targetLineBytes = BmpLineBytes(depth, width);
  // At least one line, even when a single line is longer than the block size, and no more than the
  // picture has, so small pictures get small buffers.
  const size_t sourceBlockLines = std::min(std::max<size_t>(1, kBmpBlockBytes / source.lineBytes), sourceLines);
  const size_t targetBlockLines = std::min(std::max<size_t>(1, kBmpBlockBytes / targetLineBytes), targetLines);
  std::vector<std::uint8_t> sourceBlock;
  std::vector<std::uint8_t> targetBlock;
  try {
    sourceBlock.resize(sourceBlockLines * source.lineBytes);
    // Zeroed once: the pixel loops write only the first width pixels of a line, so padding bytes
    // stay 0 in each block written.
    targetBlock.assign(targetBlockLines * targetLineBytes, 0);
  } catch (const std::bad_alloc&) {
    LOG_Print(kLogLevelError, "alloc memory fail!");
    return kIBitmapAllocFail;
  }

  // Opened for update, since a mode that truncates would discard what was just created there.
  File out(std::fopen(targetPath.c_str(), "r+b"));
  if (!out) {
    LOG_Print(kLogLevelError, "open file %s fail!", targetPath.c_str());
    return kIBitmapOpenFail;
  }
  if (!Seek(out.get(), BmpPixelDataOffset(depth))) {
    LOG_Print(kLogLevelError, "fwrite fail!");
    return kIBitmapIoError;
  }
  SourceLines lines(in.get(), source, sourceBlock, sourceBlockLines);
  const size_t sourceWidth = static_cast<size_t>(h.width);
  for (size_t done = 0; done < targetLines;) {
    const size_t count = std::min(targetBlockLines, targetLines - done);
    for (size_t k = 0; k < count; ++k) {
      // File line j holds picture line height - 1 - j; both files store the
      // bottom line first.
      const size_t pictureLine = targetLines - 1 - (done + k);
      const size_t sourceLine = sourceLines - 1 - pictureLine % sourceLines;
      const std::uint8_t* from = lines.Line(sourceLine);
      if (!from) {
        LOG_Print(kLogLevelError, "fread fail!");
        return kIBitmapIoError;
      }
      const std::span<const std::uint8_t> src(from, source.lineBytes);
      const std::span<std::uint8_t> dst(targetBlock.data() + k * targetLineBytes, targetLineBytes);
      // At 8 bits a pixel is exactly one byte and can be copied directly; other depths go through
      // the packed pixel accessors.
      if (depth == 8) {
        for (size_t x = 0; x < static_cast<size_t>(width); ++x) dst[x] = src[x % sourceWidth];
      } else {
        for (size_t x = 0; x < static_cast<size_t>(width); ++x)
          BmpSetPixel(dst, depth, x, BmpGetPixel(src, depth, x % sourceWidth));
      }
    }
    const size_t bytes = count * targetLineBytes;
    if (std::fwrite(targetBlock.data(), 1, bytes, out.get()) != bytes) {
      LOG_Print(kLogLevelError, "fwrite fail!");
      return kIBitmapIoError;
    }
    done += count;
  }
  // Closing flushes buffered output, so a full disk may show up only here. The handle is released
  // first so that it is not closed a second time.
  if (std::fclose(out.release()) != 0) {
    LOG_Print(kLogLevelError, "fwrite fail!");
    return kIBitmapIoError;
  }
  return kIBitmapOk;
}

}  // namespace

int iBitmap_BMPTiledImage(iBitmap& bitmap, const std::string& source, const std::string& target,
                          int width, int height) {
  LOG_FUNCTION();
  const int rc = Tile(bitmap, source, target, width, height);
  LOG_Print(rc == kIBitmapOk ? 1 : kLogLevelError, "rc = %d", rc);
  return rc;
}
