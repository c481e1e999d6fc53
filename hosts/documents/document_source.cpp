// Pages of a PDF or an image: each band rendered by the document library
// into a source bitmap and copied into the band by the driver.
#include <algorithm>
#include <span>

#include "hosts/engine/eng.h"
#include "hosts/documents/page_source.h"

namespace rh5k::documents {

namespace {

// Lines a colour band is drawn in at a time, bounding the source bitmap
// (a 600-dpi A4 band of 24-bit pixels is about 100 MB in one piece).
constexpr int kColourStripLines = 512;

class DocumentSource : public PageSource {
 public:
  explicit DocumentSource(std::unique_ptr<documents::Document> document)
      : document_(std::move(document)) {}

  int PageCount() const override { return document_->PageCount(); }
  documents::PageInfo Page(int index) const override { return document_->Pages()[index]; }

  bool DrawBand(const BandTarget& band, int pageIndex, std::string& error) override {
    SURFOBJ* so = band.surface;
    // Every band reaches the driver as 24-bit pixels, which it turns into
    // grey (and red) and halftones with its pattern. PDF drawing is not
    // anti-aliased: at 600 dpi anti-aliased edges only come back from the
    // halftone as ragged ones, so text and lines keep the sharp edges of
    // poppler's own bi-level rendering, in every mode. That rendering itself is
    // not used: it screens greys with a random screen and no two prints match.
    const bool sharp = document_->Type() == documents::DocumentType::Pdf;
    const LONG strip = std::min<LONG>(band.height, kColourStripLines);
    SURFOBJ* src = SourceBitmap(band.width, strip);
    if (!src) {
      error = "out of memory for a band of " + std::to_string(band.width) + " x " +
              std::to_string(strip) + " pixels";
      return false;
    }
    const int dpi = static_cast<int>(band.caps.ulLogPixelsX);
    for (LONG y = 0; y < band.height; y += strip) {
      const LONG lines = std::min(strip, band.height - y);
      std::span<std::uint8_t> bits(static_cast<std::uint8_t*>(src->pvScan0),
                                   static_cast<std::size_t>(src->lDelta) * lines);
      if (!document_->RenderBand(pageIndex, dpi, band.pageOrigin.x, band.pageOrigin.y + y,
                                 band.width, lines,
                                 sharp ? documents::Format::Rgb24Sharp : documents::Format::Rgb24, bits,
                                 static_cast<std::size_t>(src->lDelta), error)) {
        error = "page " + std::to_string(pageIndex + 1) + ": " + error;
        return false;
      }
      RECTL dest{0, y, band.width, y + lines};
      POINTL from{0, 0};
      if (!band.hooks.copyBits(so, src, nullptr, nullptr, &dest, &from)) {
        error = "the driver refused the drawing of page " + std::to_string(pageIndex + 1);
        return false;
      }
    }
    return true;
  }

 private:
  // A 24-bit source bitmap of the band's size, reused from band to band.
  SURFOBJ* SourceBitmap(LONG width, LONG height) {
    if (source_ && source_.obj()->sizlBitmap.cx == width && source_.obj()->sizlBitmap.cy == height)
      return source_.obj();
    source_.reset();
    source_ = engine::Surface(EngCreateBitmap(SIZEL{width, height}, 0, BMF_24BPP,
                                           BMF_TOPDOWN | BMF_NOZEROINIT, nullptr));
    return source_ ? source_.obj() : nullptr;
  }

  std::unique_ptr<documents::Document> document_;
  engine::Surface source_;
};

}  // namespace

std::unique_ptr<PageSource> OpenDocumentSource(const std::filesystem::path& path,
                                               std::string& error) {
  auto document = documents::OpenDocument(path, error);
  if (!document) return nullptr;
  return std::make_unique<DocumentSource>(std::move(document));
}

}  // namespace rh5k::documents
