// An image as a one-page document, scaled to the band's resolution by
// nearest neighbour.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "hosts/documents/raster.h"

namespace rh5k::documents {
namespace {

constexpr double kPointsPerInch = 72;
constexpr std::uint8_t kMonoThreshold = 128;  // 50 % grey and lighter prints as paper
// ITU-R BT.601 luma weights in thousandths.
constexpr std::uint32_t kRedWeight = 299;
constexpr std::uint32_t kGreenWeight = 587;
constexpr std::uint32_t kBlueWeight = 114;
// The three weights add up to this, so white keeps a luma of 255 and black stays at 0.
constexpr std::uint32_t kWeightSum = 1000;

// Source index for each of count target pixels from first on, when size
// source pixels cover target pixels: the source pixel under each centre.
std::vector<std::size_t> NearestMap(int first, int count, int size, int target) {
  std::vector<std::size_t> map(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    // Centres lie on half pixels, so they are counted in halves to stay in integers: with size 2
    // and target 4 the values 1, 3, 5, 7 give sources 0, 0, 1, 1.
    const auto centre2 = 2 * static_cast<std::uint64_t>(first + i) + 1;
    const std::uint64_t source = centre2 * static_cast<std::uint64_t>(size) / (2 * static_cast<std::uint64_t>(target));
    // A target pixel past the page's edge repeats the last source pixel instead of indexing beyond
    // the raster.
    map[static_cast<std::size_t>(i)] = static_cast<std::size_t>(std::min<std::uint64_t>(source, size - 1));
  }
  return map;
}

class ImageDocument final : public Document {
 public:
  // PageOf reads the raster before it is moved from, because the base class is initialised ahead
  // of raster_.
  ImageDocument(DocumentType type, Raster raster)
      : Document(type, {PageOf(raster)}), raster_(std::move(raster)) {}

 private:
  static PageInfo PageOf(const Raster& raster) {
    PageInfo page;
    // Each axis has its own resolution; 2480 pixels at 300 dpi make 595.2 points.
    page.widthPt = raster.width * kPointsPerInch / raster.xDpi;
    page.heightPt = raster.height * kPointsPerInch / raster.yDpi;
    page.orientation = page.heightPt >= page.widthPt ? Orientation::Portrait : Orientation::Landscape;
    return page;
  }

  bool RenderRegion(int /*pageIndex*/, int dpi, const Region& region, Format format, std::span<std::uint8_t> out,
                    std::size_t bytesPerLine, std::string& /*error*/) override {
    // The maps are taken against the whole page, not the region, so neighbouring bands pick the
    // same source pixels as one full-page rendering would.
    const PixelSize page = PagePixels(Pages()[0], dpi);
    const auto columns = NearestMap(region.x, region.width, raster_.width, page.width);
    const auto rows = NearestMap(region.y, region.height, raster_.height, page.height);
    const auto channels = static_cast<std::size_t>(raster_.channels);
    const std::size_t sourceStride = static_cast<std::size_t>(raster_.width) * channels;

    for (std::size_t row = 0; row < rows.size(); ++row) {
      const std::uint8_t* source = raster_.samples.data() + rows[row] * sourceStride;
      std::uint8_t* target = out.data() + row * bytesPerLine;
      if (format != Format::Mono1) {
        for (std::size_t column = 0; column < columns.size(); ++column) {
          const std::uint8_t* pixel = source + columns[column] * channels;
          const bool grey = channels == 1;
          // Colour samples are held red first and written blue first; a grey sample fills all
          // three bytes.
          target[3 * column] = grey ? pixel[0] : pixel[2];
          target[3 * column + 1] = grey ? pixel[0] : pixel[1];
          target[3 * column + 2] = pixel[0];
        }
        continue;
      }
      // The loop below only sets bits for paper, so the row has to start out as all ink.
      std::fill_n(target, RowBytes(Format::Mono1, region.width), std::uint8_t{0});
      for (std::size_t column = 0; column < columns.size(); ++column) {
        const std::uint8_t* pixel = source + columns[column] * channels;
        // Half the weight sum rounds to nearest: samples 100, 150, 200 give 141250 / 1000 = 141,
        // which prints as paper.
        const std::uint32_t luma =
            channels == 1 ? pixel[0]
                          : (kRedWeight * pixel[0] + kGreenWeight * pixel[1] + kBlueWeight * pixel[2] + kWeightSum / 2) /
                                kWeightSum;
        // The leftmost pixel is the high bit: column 10 sets 0x20 in byte 1.
        if (luma >= kMonoThreshold) target[column / 8] |= static_cast<std::uint8_t>(0x80u >> (column % 8));
      }
    }
    return true;
  }

  Raster raster_;
};

}  // namespace

std::unique_ptr<Document> MakeImageDocument(DocumentType type, Raster raster) {
  return std::make_unique<ImageDocument>(type, std::move(raster));
}

}  // namespace rh5k::documents
