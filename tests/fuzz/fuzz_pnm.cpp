// Any bytes as a PBM/PGM/PPM file: the decoder either refuses them with a
// message or yields a consistent image, which then renders as a page in both
// formats at several resolutions, bands overhanging its edges included.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "hosts/documents/raster.h"

namespace {

constexpr int kBandWidth = 67;  // not a whole number of bytes in Mono1
constexpr int kBandHeight = 5;
constexpr int kDpis[] = {72, 600, 1200};
constexpr rh5k::documents::Format kFormats[] = {rh5k::documents::Format::Mono1, rh5k::documents::Format::Rgb24};

[[noreturn]] void Fail(int line) {
  std::fprintf(stderr, "fuzz_pnm: invariant at line %d violated\n", line);
  std::abort();
}

#define CHECK(condition)              \
  do {                                \
    if (!(condition)) Fail(__LINE__); \
  } while (false)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace rh5k::documents;
  Raster raster;
  std::string error;
  if (!DecodePnm(std::span<const std::uint8_t>(data, size), raster, error)) {
    CHECK(!error.empty());
    return 0;
  }
  CHECK(raster.width > 0 && raster.height > 0);
  CHECK(raster.channels == 1 || raster.channels == 3);
  CHECK(raster.samples.size() ==
        static_cast<std::size_t>(raster.width) * static_cast<std::size_t>(raster.height) *
            static_cast<std::size_t>(raster.channels));

  const auto document = MakeImageDocument(DocumentType::Pnm, std::move(raster));
  CHECK(document && document->PageCount() == 1);
  for (int dpi : kDpis) {
    const PixelSize page = PagePixels(document->Pages()[0], dpi);
    const std::pair<int, int> origins[] = {{0, 0}, {page.width > 3 ? page.width - 3 : 0, page.height / 2}};
    for (Format format : kFormats) {
      const std::size_t stride = RowBytes(format, kBandWidth);
      std::vector<std::uint8_t> band(stride * kBandHeight);
      for (const auto& [x, y] : origins)
        CHECK(document->RenderBand(0, dpi, x, y, kBandWidth, kBandHeight, format, band, stride, error));
    }
  }
  return 0;
}
