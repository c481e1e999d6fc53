// Any bytes as a BMP file: the parser either refuses them with a reason or
// yields a picture whose every line and pixel lies inside what it kept; the
// file operations that read BMP headers on their own (tiling) refuse or
// produce a well-formed BMP.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "imaging/bmp_format.h"
#include "imaging/bmp_read.h"
#include "imaging/bmp_tile.h"

namespace {

constexpr int kTileWidth = 13;  // not a whole number of bytes at 1 or 4 bits
constexpr int kTileHeight = 7;

[[noreturn]] void Fail(int line) {
  std::fprintf(stderr, "fuzz_bmp: invariant at line %d violated\n", line);
  std::abort();
}

#define CHECK(condition)              \
  do {                                \
    if (!(condition)) Fail(__LINE__); \
  } while (false)

std::string g_workDir;

void RemoveWorkDir() { rmdir(g_workDir.c_str()); }

// A private directory for the files of one run, removed at exit.
const std::string& WorkDir() {
  if (g_workDir.empty()) {
    char pattern[] = "/tmp/fuzz_bmp-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) std::abort();
    g_workDir = made;
    std::atexit(RemoveWorkDir);
  }
  return g_workDir;
}

void CheckTiling(const std::uint8_t* data, std::size_t size) {
  const std::string source = WorkDir() + "/source.bmp";
  const std::string target = WorkDir() + "/target.bmp";
  std::FILE* file = std::fopen(source.c_str(), "wb");
  CHECK(file);
  if (size > 0) CHECK(std::fwrite(data, 1, size, file) == size);
  CHECK(std::fclose(file) == 0);
  iBitmap bitmap;
  if (iBitmap_BMPTiledImage(bitmap, source, target, kTileWidth, kTileHeight) == kIBitmapOk) {
    BmpImage tiled;
    CHECK(ReadBmpFile(target, tiled) == kIBitmapOk);
    CHECK(tiled.headers.width == kTileWidth && tiled.headers.height == kTileHeight);
  }
  std::remove(source.c_str());
  std::remove(target.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  BmpImage image;
  std::string error;
  const int rc = ParseBmp(std::span<const std::uint8_t>(data, size), image, error);
  if (rc != kIBitmapOk) {
    CHECK(rc < 0 && !error.empty());
  } else {
    const BmpHeaders& h = image.headers;
    CHECK(h.width >= 1 && h.height >= 1);
    CHECK(image.lineBytes == BmpLineBytes(h.bitCount, h.width));
    CHECK(image.pixels.size() == image.lineBytes * static_cast<std::size_t>(h.height));
    CHECK(image.colorTable.size() <= kBmpMaxColorEntries * kBmpColorEntryBytes);
    std::uint32_t sum = 0;
    for (std::size_t k = 0; k < static_cast<std::size_t>(h.height); ++k)
      for (std::size_t x = 0; x < static_cast<std::size_t>(h.width); ++x)
        sum += BmpGetPixel(image.Line(k), h.bitCount, x);
    const std::vector<std::uint8_t> before = image.pixels;
    iBitmap_FlipVertical(image.pixels, static_cast<std::size_t>(h.height), image.lineBytes);
    iBitmap_FlipVertical(image.pixels, static_cast<std::size_t>(h.height), image.lineBytes);
    CHECK(image.pixels == before);
    (void)sum;
  }
  CheckTiling(data, size);
  return 0;
}
