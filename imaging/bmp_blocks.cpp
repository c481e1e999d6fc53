/*
 * Converts one BMP file into another a block of lines at a time, so that the pixel buffers need
 * not hold a whole large image. ReadSource checks the headers, loads the colour table and finds
 * the pixels; the caller's targetDepth then picks the new depth or refuses. Once the target exists
 * with its headers, the loop reads a block, has the caller's convert fill the output and writes
 * it. Lines keep their order in the file throughout.
 */
#include "imaging/bmp_blocks.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <new>

#include "foundation/log.h"
#include "imaging/bmp_read.h"
#include "platform/file_handle.h"

namespace rh5k::imaging {
namespace {

constexpr size_t kMaxColorEntries = 256;
constexpr int kMaxIndexedDepth = 8;

using File = rh5k::platform::File;

bool Seek(std::FILE* file, size_t offset) {
  return std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0;
}

int ReadSource(std::FILE* file, const BmpBlockMessages& messages, BmpSource& source,
               size_t& pixelOffset) {
  std::array<std::uint8_t, kBmpHeadersBytes> bytes{};
  if (std::fread(bytes.data(), 1, kBmpFileHeaderBytes, file) != kBmpFileHeaderBytes) {
    LOG_Print(kLogLevelError, "%s", messages.fileHeader);
    return kIBitmapIoError;
  }
  if (std::fread(bytes.data() + kBmpFileHeaderBytes, 1, kBmpInfoHeaderBytes, file) !=
      kBmpInfoHeaderBytes) {
    LOG_Print(kLogLevelError, "%s", messages.infoHeader);
    return kIBitmapIoError;
  }
  source.headers = DecodeBmpHeaders(bytes);
  const BmpHeaders& h = source.headers;
  // A top-down BMP, which has a negative height, is refused here too. The upper limits also bound
  // the size calculations that follow.
  if (h.width < 1 || h.height < 1 || h.width > kBmpMaxSide || h.height > kBmpMaxSide) {
    LOG_Print(kLogLevelError, "w or h error!");
    return kIBitmapSizeError;
  }
  source.lineBytes = BmpLineBytes(h.bitCount, h.width);
  // Zero marks a depth without a usable line size. It must not get through, because
  // ConvertBmpBlocks divides by this value.
  if (source.lineBytes == 0) {
    LOG_Print(kLogLevelError, "line bytes error!");
    return kIBitmapSizeError;
  }

  // Larger information headers (later BMP versions) put the colour table
  // after themselves.
  const size_t tableOffset = kBmpFileHeaderBytes + std::max<size_t>(h.infoSize, kBmpInfoHeaderBytes);
  size_t entries = h.colorsUsed;
  // A count of 0 stands for the full table at indexed depths: 2 entries at 1 bit, 256 at 8 bits.
  // At 24 bits it stays 0 and no table is read.
  if (entries == 0 && h.bitCount <= kMaxIndexedDepth) entries = size_t{1} << h.bitCount;
  // No index of 8 bits or less reaches past 256 entries.
  const size_t kept = std::min(entries, kMaxColorEntries);
  source.colorTable.assign(kept * kBmpColorEntryBytes, 0);
  if (kept > 0 && (!Seek(file, tableOffset) ||
                   std::fread(source.colorTable.data(), 1, source.colorTable.size(), file) !=
                       source.colorTable.size())) {
    LOG_Print(kLogLevelError, "%s", messages.colorTable);
    return kIBitmapIoError;
  }
  // Counts all entries the header claims, not just those kept. With a 40-byte information header
  // and 300 entries, 1024 bytes are loaded but the pixels start at 54 + 1200 = 1254.
  const size_t afterTable = tableOffset + entries * kBmpColorEntryBytes;
  // An offset inside the headers cannot point to pixels, so the position after the table is used
  // instead.
  pixelOffset = h.pixelDataOffset >= kBmpHeadersBytes ? h.pixelDataOffset : afterTable;
  // The target is made as large as the header says: a header claiming more
  // lines than the file holds is refused before that.
  if (!BmpPixelsInFile(file, pixelOffset, source.lineBytes, static_cast<std::uint64_t>(h.height))) {
    LOG_Print(kLogLevelError, "%s", messages.readData);
    return kIBitmapIoError;
  }
  return kIBitmapOk;
}

}  // namespace

int ConvertBmpBlocks(iBitmap& bitmap, const std::string& sourcePath, const std::string& targetPath,
                     const BmpBlockMessages& messages, const BmpTargetDepth& targetDepth,
                     const BmpBlockConvert& convert) {
  if (sourcePath.empty() || targetPath.empty()) {
    LOG_Print(kLogLevelError, "file name error!");
    return kIBitmapNameError;
  }
  File in(std::fopen(sourcePath.c_str(), "rb"));
  if (!in) {
    LOG_Print(kLogLevelError, "open file %s fail!", sourcePath.c_str());
    return kIBitmapOpenFail;
  }
  BmpSource source;
  size_t pixelOffset = 0;
  int rc = kIBitmapOk;
  try {
    // The colour table is allocated in there, so running out of memory is caught and becomes an
    // error code.
    rc = ReadSource(in.get(), messages, source, pixelOffset);
  } catch (const std::bad_alloc&) {
    LOG_Print(kLogLevelError, "%s", messages.sourceBlock);
    return kIBitmapAllocFail;
  }
  if (rc != kIBitmapOk) return rc;

  // Asked before the target is created, so a refused source leaves an existing target file as it
  // was.
  const int depth = targetDepth(source);
  if (depth < 0) return depth;
  const BmpHeaders& h = source.headers;
  rc = iBitmap_CreateBMP(bitmap, targetPath, depth, BmpDpiFromPelsPerMeter(h.xPelsPerMeter), h.width,
                         h.height);
  if (rc != kIBitmapOk) return rc;

  const size_t lines = static_cast<size_t>(h.height);
  // At least one line, even when a single line is larger than kBmpBlockBytes and the division
  // gives 0, and never more lines than the image has.
  const size_t blockLines = std::min(std::max<size_t>(1, kBmpBlockBytes / source.lineBytes), lines);
  const size_t targetLineBytes = BmpLineBytes(depth, h.width);
  std::vector<std::uint8_t> sourceBlock;
  std::vector<std::uint8_t> targetBlock;
  try {
    sourceBlock.resize(blockLines * source.lineBytes);
  } catch (const std::bad_alloc&) {
    LOG_Print(kLogLevelError, "%s", messages.sourceBlock);
    return kIBitmapAllocFail;
  }
  try {
    // The zeros hold for the first block only. Later blocks find the previous output here, so
    // convert must write each byte, padding included.
    targetBlock.assign(blockLines * targetLineBytes, 0);
  } catch (const std::bad_alloc&) {
    LOG_Print(kLogLevelError, "%s", messages.targetBlock);
    return kIBitmapAllocFail;
  }

  // "r+b" keeps the headers that iBitmap_CreateBMP has just written; "wb" would empty the file.
  File out(std::fopen(targetPath.c_str(), "r+b"));
  if (!out) {
    if (messages.targetNameFirst)
      LOG_Print(kLogLevelError, "open %s file fail!", targetPath.c_str());
    else
      LOG_Print(kLogLevelError, "open file %s fail!", targetPath.c_str());
    return kIBitmapOpenFail;
  }
  // Reading the headers and table left the position elsewhere, and the loop relies on plain
  // sequential reads from here.
  if (!Seek(in.get(), pixelOffset)) {
    LOG_Print(kLogLevelError, "%s", messages.readData);
    return kIBitmapIoError;
  }
  if (!Seek(out.get(), BmpPixelDataOffset(depth))) {
    LOG_Print(kLogLevelError, "%s", messages.writeData);
    return kIBitmapIoError;
  }
  for (size_t done = 0; done < lines;) {
    const size_t count = std::min(blockLines, lines - done);
    const size_t inBytes = count * source.lineBytes;
    const size_t outBytes = count * targetLineBytes;
    if (std::fread(sourceBlock.data(), 1, inBytes, in.get()) != inBytes) {
      LOG_Print(kLogLevelError, "%s", messages.readData);
      return kIBitmapIoError;
    }
    convert(std::span<const std::uint8_t>(sourceBlock.data(), inBytes),
            std::span<std::uint8_t>(targetBlock.data(), outBytes), static_cast<int>(done),
            static_cast<int>(count));
    if (std::fwrite(targetBlock.data(), 1, outBytes, out.get()) != outBytes) {
      LOG_Print(kLogLevelError, "%s", messages.writeData);
      return kIBitmapIoError;
    }
    done += count;
  }
  // Closing writes out what is still buffered, so a full disk may show only now. release() gives
  // up the handle first, so that File does not close it a second time.
  if (std::fclose(out.release()) != 0) {
    LOG_Print(kLogLevelError, "%s", messages.writeData);
    return kIBitmapIoError;
  }
  return kIBitmapOk;
}

}  // namespace rh5k::imaging
