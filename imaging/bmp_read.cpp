/*
 * Reads uncompressed BMPs in two ways. ReadBmpFile loads the whole file and lets ParseBmp check it
 * and copy out table and pixels; ReadBmpSourceFile reads only the headers from an open file and
 * works out where table and pixels lie, which CheckBmpFileSize uses to judge a picture without
 * loading it. Both ways make sure that the pixel lines the headers promise fit in the file. The
 * remaining functions work on lines in memory: flipping their order and getting or setting single
 * pixels.
 */
#include "imaging/bmp_read.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <new>

#include "foundation/bits.h"
#include "foundation/log.h"
#include "platform/file_handle.h"

// The literal offsets in EncodeBmpHeaders and DecodeBmpHeaders rest on these sizes.
static_assert(kBmpFileHeaderBytes == 14 && kBmpInfoHeaderBytes == 40 && kBmpHeadersBytes == 54,
              "BMP header sizes are fixed by the format");
static_assert(kBmpColorEntryBytes == 4, "a colour table entry is blue, green, red, 0");

namespace {


using File = rh5k::platform::File;

// Lets ParseBmp refuse in one statement. The reason goes back to the caller as text, since
// ParseBmp itself logs nothing.
int Fail(std::string& error, const char* reason, int code) {
  error = reason;
  return code;
}

}  // namespace

// Runs its checks before it touches `image`, so a refused input leaves the caller's picture as it
// was.
int ParseBmp(std::span<const std::uint8_t> bytes, BmpImage& image, std::string& error) {
  if (bytes.size() < kBmpHeadersBytes) return Fail(error, "fread fail!", kIBitmapIoError);
  const BmpHeaders h = DecodeBmpHeaders(bytes.first<kBmpHeadersBytes>());
  if (h.signature != kBmpSignature) return Fail(error, "not a BMP file!", kIBitmapSizeError);
  if (h.infoSize < kBmpInfoHeaderBytes) return Fail(error, "info header size error!", kIBitmapSizeError);
  // A height below 1 also covers the negative heights that mark top-down pictures; the lines
  // handled here are bottom line first.
  if (h.width < 1 || h.height < 1 || h.width > kBmpMaxSide || h.height > kBmpMaxSide)
    return Fail(error, "w or h error!", kIBitmapSizeError);
  // The width is at least 1 by now, so 0 can only mean an unsupported depth.
  const size_t lineBytes = BmpLineBytes(h.bitCount, h.width);
  if (lineBytes == 0) return Fail(error, "line bytes error!", kIBitmapSizeError);
  if (h.compression != kBmpCompressionNone)
    return Fail(error, "compression not supported!", kIBitmapSizeError);

  // Later BMP versions carry a longer information header; the colour table
  // follows it.
  const std::uint64_t tableOffset = std::uint64_t{kBmpFileHeaderBytes} + h.infoSize;
  // A count of 0 stands for the full table of an indexed depth, such as 16 entries at 4 bits; at
  // higher depths it means no table.
  std::uint64_t entries = h.colorsUsed;
  if (entries == 0 && h.bitCount <= kBmpMaxIndexedDepth) entries = std::uint64_t{1} << h.bitCount;
  // No index of 8 bits or less reaches past 256 entries; more are skipped.
  const std::uint64_t kept = std::min<std::uint64_t>(entries, kBmpMaxColorEntries);
  if (tableOffset + kept * kBmpColorEntryBytes > bytes.size())
    return Fail(error, "fread fail!", kIBitmapIoError);

  // An offset inside the 54 header bytes cannot be meant, so the pixels are then taken to follow
  // the table. This counts `entries` and not `kept`, because skipped entries still lie in front of
  // the pixels: 256 of them after a 40-byte information header give 54 + 1024 = 1078.
  const std::uint64_t pixelOffset =
      h.pixelDataOffset >= kBmpHeadersBytes ? h.pixelDataOffset : tableOffset + entries * kBmpColorEntryBytes;
  const std::uint64_t imageBytes = std::uint64_t{lineBytes} * static_cast<std::uint64_t>(h.height);
  // The first test keeps the subtraction in the second from wrapping below zero.
  if (pixelOffset > bytes.size() || imageBytes > bytes.size() - pixelOffset)
    return Fail(error, "fread fail!", kIBitmapIoError);

  const auto table = bytes.subspan(static_cast<size_t>(tableOffset),
                                   static_cast<size_t>(kept * kBmpColorEntryBytes));
  const auto pixels = bytes.subspan(static_cast<size_t>(pixelOffset), static_cast<size_t>(imageBytes));
  image.headers = h;
  image.lineBytes = lineBytes;
  image.colorTable.assign(table.begin(), table.end());
  image.pixels.assign(pixels.begin(), pixels.end());
  // The resolution comes from the horizontal value alone.
  image.dpi = BmpDpiFromPelsPerMeter(h.xPelsPerMeter);
  return kIBitmapOk;
}

int ReadBmpFile(const std::string& path, BmpImage& image) {
  if (path.empty()) {
    LOG_Print(kLogLevelError, "file name error!");
    return kIBitmapNameError;
  }
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    LOG_Print(kLogLevelError, "open file %s fail!", path.c_str());
    return kIBitmapOpenFail;
  }
  std::vector<std::uint8_t> bytes;
  std::string error;
  int rc = kIBitmapOk;
  // Covers the growing buffer as well as the copies ParseBmp makes; file bytes and copied pixels
  // exist side by side until the return.
  try {
    std::uint8_t chunk[4096];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0)
      bytes.insert(bytes.end(), chunk, chunk + got);
    // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
    if (std::ferror(file.get())) {
      LOG_Print(kLogLevelError, "fread fail!");
      return kIBitmapIoError;
    }
    rc = ParseBmp(bytes, image, error);
  } catch (const std::bad_alloc&) {
    LOG_Print(kLogLevelError, "alloc memory fail!");
    return kIBitmapAllocFail;
  }
  if (rc != kIBitmapOk) LOG_Print(kLogLevelError, "%s", error.c_str());
  return rc;
}

// Swaps lines in place through one scratch line. The buffer stays unchanged when the lines do not
// fit in it or the scratch line cannot be allocated.
void iBitmap_FlipVertical(std::span<std::uint8_t> buffer, size_t lines, size_t lineBytes) {
  if (lineBytes == 0 || lines > buffer.size() / lineBytes) return;
  std::unique_ptr<std::uint8_t[]> scratch(new (std::nothrow) std::uint8_t[lineBytes]);
  if (!scratch) return;
  // With an odd count the middle line stays put: 5 lines swap 0 with 4 and 1 with 3.
  for (size_t k = 0; k < lines / 2; ++k) {
    std::uint8_t* top = buffer.data() + k * lineBytes;
    std::uint8_t* bottom = buffer.data() + (lines - 1 - k) * lineBytes;
    std::copy_n(top, lineBytes, scratch.get());
    std::copy_n(bottom, lineBytes, top);
    std::copy_n(scratch.get(), lineBytes, bottom);
  }
}

// Below 8 bits the leftmost pixel sits in the highest bits of its byte: at 4 bits, x = 3 starts at
// bit 12, so byte 1 with shift 0, the low half. The caller keeps x within the line.
std::uint32_t BmpGetPixel(std::span<const std::uint8_t> line, int bitDepth, size_t x) {
  if (bitDepth < kBitsPerByte) {
    const size_t bit = x * static_cast<size_t>(bitDepth);
    const int shift = kBitsPerByte - bitDepth - static_cast<int>(bit % kBitsPerByte);
    return (line[bit / kBitsPerByte] >> shift) & ((1u << bitDepth) - 1);
  }
  const size_t width = static_cast<size_t>(bitDepth / kBitsPerByte);
  // The first byte becomes the lowest, so a 24-bit pixel reads as blue, green << 8, red << 16.
  std::uint32_t value = 0;
  for (size_t i = 0; i < width; ++i) value |= static_cast<std::uint32_t>(line[x * width + i]) << (kBitsPerByte * i);
  return value;
}

void BmpSetPixel(std::span<std::uint8_t> line, int bitDepth, size_t x, std::uint32_t value) {
  if (bitDepth < kBitsPerByte) {
    const size_t bit = x * static_cast<size_t>(bitDepth);
    const int shift = kBitsPerByte - bitDepth - static_cast<int>(bit % kBitsPerByte);
    // The mask spares the neighbouring pixels and drops value bits beyond the depth. At 4 bits,
    // setting x = 2 to 0xA uses byte 1, shift 4 and mask 0xF0, turning 0x37 into 0xA7.
    const unsigned mask = ((1u << bitDepth) - 1) << shift;
    std::uint8_t& byte = line[bit / kBitsPerByte];
    byte = static_cast<std::uint8_t>((byte & ~mask) | ((value << shift) & mask));
    return;
  }
  const size_t width = static_cast<size_t>(bitDepth / kBitsPerByte);
  for (size_t i = 0; i < width; ++i)
    line[x * width + i] = static_cast<std::uint8_t>(value >> (kBitsPerByte * i));
}

// Reads from the current position, so the file has to stand at its start; afterwards a caller must
// seek to tableOffset or pixelOffset. `source` is complete only when the result is kIBitmapOk, as
// some fields are set before the last check.
int ReadBmpSourceFile(std::FILE* file, BmpSourceFile& source) {
  std::array<std::uint8_t, kBmpHeadersBytes> bytes{};
  if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    LOG_Print(kLogLevelError, "fread fail!");
    return kIBitmapIoError;
  }
  const BmpHeaders h = DecodeBmpHeaders(bytes);
  if (h.width < 1 || h.height < 1 || h.width > kBmpMaxSide || h.height > kBmpMaxSide) {
    LOG_Print(kLogLevelError, "w or h error!");
    return kIBitmapSizeError;
  }
  source.lineBytes = BmpLineBytes(h.bitCount, h.width);
  if (source.lineBytes == 0) {
    LOG_Print(kLogLevelError, "line bytes error!");
    return kIBitmapSizeError;
  }
  if (h.compression != kBmpCompressionNone) {
    LOG_Print(kLogLevelError, "compression not supported!");
    return kIBitmapSizeError;
  }
  // Larger information headers (later BMP versions) put the colour table
  // after themselves.
  source.tableOffset = kBmpFileHeaderBytes + std::max<std::uint64_t>(h.infoSize, kBmpInfoHeaderBytes);
  // Kept as the header gives it, since the computed pixelOffset counts every entry; code that
  // loads the table has to bound the number itself.
  source.tableEntries = h.colorsUsed;
  if (source.tableEntries == 0 && h.bitCount <= kBmpMaxIndexedDepth)
    source.tableEntries = std::uint64_t{1} << h.bitCount;
  source.pixelOffset = h.pixelDataOffset >= kBmpHeadersBytes
                           ? h.pixelDataOffset
                           : source.tableOffset + source.tableEntries * kBmpColorEntryBytes;
  if (!BmpPixelsInFile(file, source.pixelOffset, source.lineBytes,
                       static_cast<std::uint64_t>(h.height))) {
    LOG_Print(kLogLevelError, "fread fail!");
    return kIBitmapIoError;
  }
  source.headers = h;
  return kIBitmapOk;
}

// Compares against the size of the whole file, whatever the read position. With 1114 bytes, offset
// 1078 and 12-byte lines, (1114 - 1078) / 12 = 3 lines fit and a fourth does not.
bool BmpPixelsInFile(std::FILE* file, std::uint64_t pixelOffset, size_t lineBytes,
                     std::uint64_t lines) {
  struct stat st {};
  if (::fstat(::fileno(file), &st) != 0 || st.st_size < 0) return false;
  const auto fileBytes = static_cast<std::uint64_t>(st.st_size);
  if (pixelOffset > fileBytes) return false;
  // Division keeps the product of two header values from wrapping.
  return lineBytes == 0 || lines <= (fileBytes - pixelOffset) / lineBytes;
}

int CheckBmpFileSize(const std::string& path, std::uint64_t maxPixels) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    LOG_Print(kLogLevelError, "open file %s fail!", path.c_str());
    return kIBitmapOpenFail;
  }
  BmpSourceFile source;
  const int rc = ReadBmpSourceFile(file.get(), source);
  if (rc != kIBitmapOk) return rc;
  const BmpHeaders& h = source.headers;
  // Both sides are widened before the multiplication, so the product cannot overflow 32 bits. A
  // picture of exactly maxPixels still passes.
  const std::uint64_t pixels = static_cast<std::uint64_t>(h.width) * static_cast<std::uint64_t>(h.height);
  if (pixels > maxPixels) {
    LOG_Print(kLogLevelError, "picture of %d x %d pixels is larger than the limit of %llu pixels!",
              h.width, h.height, static_cast<unsigned long long>(maxPixels));
    return kIBitmapSizeError;
  }
  return kIBitmapOk;
}

