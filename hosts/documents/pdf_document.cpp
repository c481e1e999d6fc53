// PDF pages through poppler's C++ interface.
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

#include "hosts/documents/raster.h"

namespace rh5k::documents {
namespace {

// poppler-cpp (22.x) copies a Mono1 bitmap with rows of ceil(width / 8)
// bytes while its rasteriser pads rows to 4 bytes, which shears the image
// unless that count is a multiple of 4: render Mono1 slices this many pixels
// wide and use the left part.
constexpr int kMonoWidthQuantum = 32;
constexpr unsigned kMonoHints = 0;  // no anti-aliasing, no hinting: plain black-and-white glyphs
constexpr unsigned kRgbHints = poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing;
constexpr poppler::argb kWhitePaper = 0xFFFFFFFF;
// Far beyond any paper; keeps pixel counts at kMaxDpi inside an int.
constexpr double kMaxPagePoints = 1e6;

// poppler reports problems through one process-wide callback: keep the first
// message of each thread's current load so a failure can say why.
thread_local std::string firstPopplerMessage;

void KeepPopplerMessage(const std::string& message, void*) {
  if (firstPopplerMessage.empty()) firstPopplerMessage = message;
}

void RoutePopplerMessages() {
  static std::once_flag once;
  std::call_once(once, [] { poppler::set_debug_error_function(KeepPopplerMessage, nullptr); });
}

// poppler-cpp names the /Rotate values instead of giving the number.
int RotateDegrees(poppler::page::orientation_enum orientation) {
  switch (orientation) {
    case poppler::page::landscape: return 90;
    case poppler::page::upside_down: return 180;
    case poppler::page::seascape: return 270;
    case poppler::page::portrait: break;
  }
  return 0;
}

class PdfDocument final : public Document {
 public:
  PdfDocument(std::vector<PageInfo> info, std::unique_ptr<poppler::document> document,
              std::vector<std::unique_ptr<poppler::page>> pages)
      : Document(DocumentType::Pdf, std::move(info)), document_(std::move(document)), pages_(std::move(pages)) {
    renderer_.set_paper_color(kWhitePaper);
  }

 private:
  bool RenderRegion(int pageIndex, int dpi, const Region& region, Format format, std::span<std::uint8_t> out,
                    std::size_t bytesPerLine, std::string& error) override {
    const bool mono = format == Format::Mono1;
    renderer_.set_image_format(mono ? poppler::image::format_mono : poppler::image::format_bgr24);
    renderer_.set_render_hints(format == Format::Rgb24 ? kRgbHints : kMonoHints);
    const int renderWidth =
        mono ? (region.width + kMonoWidthQuantum - 1) / kMonoWidthQuantum * kMonoWidthQuantum : region.width;
    const poppler::image image = renderer_.render_page(pages_[static_cast<std::size_t>(pageIndex)].get(), dpi, dpi,
                                                       region.x, region.y, renderWidth, region.height);
    const std::size_t rowBytes = RowBytes(format, region.width);
    if (!image.is_valid() || image.width() != renderWidth || image.height() != region.height ||
        static_cast<std::size_t>(image.bytes_per_row()) < rowBytes) {
      error = "poppler could not render page " + std::to_string(pageIndex + 1);
      return false;
    }
    const auto* pixels = reinterpret_cast<const std::uint8_t*>(image.const_data());
    const auto stride = static_cast<std::size_t>(image.bytes_per_row());
    for (std::size_t row = 0; row < static_cast<std::size_t>(region.height); ++row)
      std::memcpy(out.data() + row * bytesPerLine, pixels + row * stride, rowBytes);
    return true;
  }

  std::unique_ptr<poppler::document> document_;  // outlives pages_
  std::vector<std::unique_ptr<poppler::page>> pages_;
  poppler::page_renderer renderer_;
};

}  // namespace

std::unique_ptr<Document> OpenPdfDocument(const std::filesystem::path& path, std::string& error) {
  const std::string name = "'" + path.string() + "'";
  RoutePopplerMessages();
  firstPopplerMessage.clear();
  std::unique_ptr<poppler::document> document(poppler::document::load_from_file(path.string()));
  if (!document) {
    error = "cannot open PDF " + name + ": it is damaged or not a PDF";
    if (!firstPopplerMessage.empty()) error += " (poppler " + firstPopplerMessage + ")";
    return nullptr;
  }
  // Checked first: poppler-cpp crashes when asked for the pages of a locked document.
  if (document->is_locked()) {
    error = "cannot open PDF " + name + ": it is encrypted and needs a password";
    return nullptr;
  }
  const int count = document->pages();
  if (count <= 0) {
    error = "PDF " + name + " has no pages";
    return nullptr;
  }

  std::vector<PageInfo> info;
  std::vector<std::unique_ptr<poppler::page>> pages;
  for (int index = 0; index < count; ++index) {
    std::unique_ptr<poppler::page> page(document->create_page(index));
    if (!page) {
      error = "cannot read page " + std::to_string(index + 1) + " of PDF " + name;
      return nullptr;
    }
    const poppler::rectf box = page->page_rect(poppler::crop_box);
    PageInfo pageInfo;
    pageInfo.rotate = RotateDegrees(page->orientation());
    const bool turned = pageInfo.rotate == 90 || pageInfo.rotate == 270;
    pageInfo.widthPt = std::abs(turned ? box.height() : box.width());
    pageInfo.heightPt = std::abs(turned ? box.width() : box.height());
    if (!(pageInfo.widthPt > 0 && pageInfo.heightPt > 0 && pageInfo.widthPt <= kMaxPagePoints &&
          pageInfo.heightPt <= kMaxPagePoints)) {
      error = "page " + std::to_string(index + 1) + " of PDF " + name + " has an unusable size";
      return nullptr;
    }
    pageInfo.orientation = pageInfo.heightPt >= pageInfo.widthPt ? Orientation::Portrait : Orientation::Landscape;
    info.push_back(pageInfo);
    pages.push_back(std::move(page));
  }
  return std::make_unique<PdfDocument>(std::move(info), std::move(document), std::move(pages));
}

}  // namespace rh5k::documents
