// PNG through libpng's simplified reader, which converts every colour type
// and bit depth for us; the resolution comes from the pHYs chunk, which that
// reader does not report.
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "hosts/documents/raster.h"

namespace rh5k::documents {
namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::size_t kChunkFraming = 12;  // length, type, CRC
constexpr std::size_t kPhysLength = 9;
constexpr std::uint8_t kPhysUnitMetre = 1;
constexpr double kMetresPerInch = 0.0254;
constexpr png_color kWhiteBackground = {255, 255, 255};

// Frees what libpng holds whichever way the read ends.
class PngReader {
 public:
  PngReader() { image_.version = PNG_IMAGE_VERSION; }
  ~PngReader() { png_image_free(&image_); }
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;
  png_image& image() { return image_; }

 private:
  png_image image_{};
};

std::uint32_t BigEndian32(std::span<const std::uint8_t> bytes) {
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}

bool UsableDpi(double dpi) { return dpi >= kMinImageDpi && dpi <= kMaxImageDpi; }

// pHYs in pixels per metre, before the first IDAT where it counts; leaves
// the defaults when it is missing, unitless (pixel shape only) or absurd.
void ReadResolution(std::span<const std::uint8_t> data, double& xDpi, double& yDpi) {
  std::size_t pos = kSignature.size();
  while (data.size() - pos >= kChunkFraming) {
    const std::uint32_t length = BigEndian32(data.subspan(pos, 4));
    const std::string_view type(reinterpret_cast<const char*>(data.data() + pos + 4), 4);
    if (type == "IDAT" || length > data.size() - pos - kChunkFraming) return;
    if (type == "pHYs" && length == kPhysLength) {
      const auto body = data.subspan(pos + 8, kPhysLength);
      const double x = BigEndian32(body.subspan(0, 4)) * kMetresPerInch;
      const double y = BigEndian32(body.subspan(4, 4)) * kMetresPerInch;
      if (body[8] == kPhysUnitMetre && UsableDpi(x) && UsableDpi(y)) {
        xDpi = x;
        yDpi = y;
      }
      return;
    }
    pos += kChunkFraming + length;
  }
}

}  // namespace

bool LooksLikePng(std::span<const std::uint8_t> head) {
  return head.size() >= kSignature.size() && std::equal(kSignature.begin(), kSignature.end(), head.begin());
}

bool DecodePng(std::span<const std::uint8_t> data, Raster& out, std::string& error) {
  PngReader reader;
  png_image& image = reader.image();
  if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) {
    error = image.message;
    return false;
  }
  const bool colour = (image.format & PNG_FORMAT_FLAG_COLOR) != 0;
  image.format = colour ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
  const int channels = colour ? 3 : 1;
  if (image.width > kMaxImageDimension || image.height > kMaxImageDimension ||
      std::uint64_t{image.width} * image.height * static_cast<std::uint64_t>(channels) > kMaxImageBytes) {
    error = "a " + std::to_string(image.width) + "x" + std::to_string(image.height) + " image is too large";
    return false;
  }
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, &kWhiteBackground, pixels.data(), 0, nullptr)) {
    error = image.message;
    return false;
  }

  out = Raster{};
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.channels = channels;
  out.samples = std::move(pixels);
  ReadResolution(data, out.xDpi, out.yDpi);
  return true;
}

}  // namespace rh5k::documents
