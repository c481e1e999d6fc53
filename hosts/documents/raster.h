// Inside the document library: decoded images and the per-format openers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "hosts/documents/document.h"

namespace rh5k::documents {

// An image without a usable resolution is taken to be printed pixel for
// pixel at the printer's resolution.
inline constexpr double kDefaultImageDpi = 600;
// A recorded resolution outside this range is treated as missing: it would
// make a page of a few pixels or of many metres.
inline constexpr double kMinImageDpi = 30;
inline constexpr double kMaxImageDpi = 10000;
// Decoded samples of one image, and width/height each, at most: bounds the
// memory a damaged header can ask for.
inline constexpr std::size_t kMaxImageBytes = std::size_t{512} << 20;
inline constexpr std::uint32_t kMaxImageDimension = 1u << 20;

struct Raster {
  int width = 0;
  int height = 0;
  int channels = 0;  // 1 grey, 3 red-green-blue
  double xDpi = kDefaultImageDpi;
  double yDpi = kDefaultImageDpi;
  std::vector<std::uint8_t> samples;  // rows top to bottom, 8 bits a sample, 0 = black
};

bool LooksLikePnm(std::span<const std::uint8_t> head);
bool LooksLikePng(std::span<const std::uint8_t> head);

// P1..P6, the first image of the data; samples scaled to 8 bits.
bool DecodePnm(std::span<const std::uint8_t> data, Raster& out, std::string& error);
// Any PNG libpng reads, alpha composed onto white; resolution from pHYs.
bool DecodePng(std::span<const std::uint8_t> data, Raster& out, std::string& error);

std::unique_ptr<Document> MakeImageDocument(DocumentType type, Raster raster);
std::unique_ptr<Document> OpenPdfDocument(const std::filesystem::path& path, std::string& error);

}  // namespace rh5k::documents
