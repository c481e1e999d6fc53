// PDF pages through poppler's own renderer, Splash.
//
// One output device per pixel format lives as long as the document: its font
// engine keeps every glyph it has rasterised, so the many strips of a page
// and the pages after it reuse them instead of asking FreeType again.
#include <GfxFont.h>
#include <GfxState.h>
#include <GlobalParams.h>
#include <PDFDoc.h>
#include <Page.h>
#include <SplashOutputDev.h>
#include <goo/GooString.h>
#include <splash/Splash.h>
#include <splash/SplashClip.h>
#include <splash/SplashBitmap.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "hosts/documents/pdf_images.h"
#include "hosts/documents/raster.h"

namespace rh5k::documents {
namespace {

constexpr std::uint8_t kPaperLevel = 0xFF;  // white paper in every channel

constexpr int kSplashRowPad = 4;
constexpr std::size_t kFormats = 3;
// Far beyond any paper; keeps pixel counts at kMaxDpi inside an int.
constexpr double kMaxPagePoints = 1e6;

// poppler reports problems through one process-wide callback: keep the first
// message of each thread's current load so a failure can say why.
thread_local std::string firstPopplerMessage;

void KeepPopplerMessage(ErrorCategory, Goffset, const char* message) {
  if (firstPopplerMessage.empty() && message) firstPopplerMessage = message;
}


// A character this many ems from the visible part of the strip draws
// nothing there; fonts whose box claims more are always drawn.
constexpr double kMinGlyphEms = 4;
constexpr double kMaxGlyphEms = 64;
constexpr double kGlyphSlackPixels = 4;

// Splash asks FreeType for the outline of every character of the page before
// it finds one outside the strip, and keeps only 8 large glyphs: a page drawn
// in many strips would load every character again for each. A character
// that plainly lies outside the strip's clip is passed over here instead.
class StripDevice final : public SplashOutputDev {
 public:
  using SplashOutputDev::SplashOutputDev;

  // Large opaque images are scaled once per page for all its strips.
  void KeepScaledImages(PDFDoc& document) { images_ = std::make_unique<ScaledImages>(document); }

  // Where the next strip lies on its page.
  void SetPlace(const StripPlace& place) {
    if (images_) images_->StartStrip(place);
  }

  void startPage(int pageNum, GfxState* state, XRef* xref) override {
    SplashOutputDev::startPage(pageNum, state, xref);
    pageBitmap_ = getBitmap();
  }

  void drawImage(GfxState* state, Object* ref, Stream* str, int width, int height, GfxImageColorMap* colorMap,
                 bool interpolate, const int* maskColors, bool inlineImg) override {
    // Not inside a transparency group, which draws on a bitmap of its own.
    Splash* splash = getSplash();
    if (images_ && splash && !maskColors && !inlineImg && getBitmap() == pageBitmap_ &&
        images_->Draw(*splash, *state, ref, str, width, height, colorMap, interpolate))
      return;
    SplashOutputDev::drawImage(state, ref, str, width, height, colorMap, interpolate, maskColors, inlineImg);
  }

  void drawChar(GfxState* state, double x, double y, double dx, double dy, double originX, double originY,
                CharCode code, int nBytes, const Unicode* u, int uLen) override {
    if (!OutsideClip(*state, x - originX, y - originY))
      SplashOutputDev::drawChar(state, x, y, dx, dy, originX, originY, code, nBytes, u, uLen);
  }

  // Splash ends a page by blending every pixel with the paper by how much of
  // it was covered; the page starts as paper with nothing covered. Drawing
  // without anti-aliasing or transparency covers a pixel wholly or not at
  // all, and then the blend changes nothing: only other coverage needs it.
  void endPage() override {
    SplashBitmap* bitmap = getBitmap();
    if (!bitmap || bitmap->getMode() != splashModeBGR8 || !bitmap->getAlphaPtr() || !CoveredWholly(*bitmap))
      SplashOutputDev::endPage();
  }

 private:
  // Whether every pixel is covered wholly or not at all, eight at a time.
  static bool CoveredWholly(const SplashBitmap& bitmap) {
    const std::uint8_t* alpha = bitmap.getAlphaPtr();
    const std::size_t count = static_cast<std::size_t>(bitmap.getWidth()) * static_cast<std::size_t>(bitmap.getHeight());
    // A word of bytes each 0 or 0xFF is its lowest bits spread over whole bytes.
    constexpr std::uint64_t kLowBits = 0x0101010101010101;
    constexpr std::uint64_t kWholeByte = 0xFF;
    std::size_t i = 0;
    for (; i + sizeof(std::uint64_t) <= count; i += sizeof(std::uint64_t)) {
      std::uint64_t word;
      std::memcpy(&word, alpha + i, sizeof word);
      if (word != (word & kLowBits) * kWholeByte) return false;
    }
    for (; i < count; ++i)
      if (alpha[i] != 0 && alpha[i] != kCovered) return false;
    return true;
  }

  std::unique_ptr<ScaledImages> images_;
  const SplashBitmap* pageBitmap_ = nullptr;

  static constexpr std::uint8_t kCovered = 0xFF;

  // Only filled characters: clipping and stroked text keep their paths.
  bool OutsideClip(const GfxState& state, double x, double y) {
    Splash* splash = getSplash();
    if (state.getRender() != 0 || !splash || !state.getFont()) return false;
    const double* box = state.getFont()->getFontBBox();
    double ems = kMinGlyphEms;
    for (int i = 0; i < 4; ++i) ems = std::max(ems, std::abs(box[i]) + 1);
    if (!(ems <= kMaxGlyphEms)) return false;
    const double* ctm = state.getCTM();
    const double* text = state.getTextMat();
    const double size = state.getFontSize();
    const double across = size * state.getHorizScaling();
    // One em along the baseline and one up, in device pixels.
    const double hx = (text[0] * ctm[0] + text[1] * ctm[2]) * across;
    const double hy = (text[0] * ctm[1] + text[1] * ctm[3]) * across;
    const double vx = (text[2] * ctm[0] + text[3] * ctm[2]) * size;
    const double vy = (text[2] * ctm[1] + text[3] * ctm[3]) * size;
    const double reach = ems * (std::hypot(hx, hy) + std::hypot(vx, vy)) + kGlyphSlackPixels;
    if (!std::isfinite(reach)) return false;
    double px = 0, py = 0;
    state.transform(x, y, &px, &py);
    SplashClip* clip = splash->getClip();
    return px + reach < clip->getXMin() || px - reach > clip->getXMax() || py + reach < clip->getYMin() ||
           py - reach > clip->getYMax();
  }
};

int RotateDegrees(int rotate) { return rotate == 90 || rotate == 180 || rotate == 270 ? rotate : 0; }

class PdfDocument final : public Document {
 public:
  PdfDocument(std::vector<PageInfo> info, std::unique_ptr<PDFDoc> document)
      : Document(DocumentType::Pdf, std::move(info)), document_(std::move(document)) {}

 private:
  bool RenderRegion(int pageIndex, int dpi, const Region& region, Format format, std::span<std::uint8_t> out,
                    std::size_t bytesPerLine, std::string& error) override {
    StripDevice& device = Device(format);
    device.SetPlace({pageIndex, static_cast<double>(dpi), region.x, region.y, region.height});
    document_->displayPageSlice(&device, pageIndex + 1, dpi, dpi, 0, /*useMediaBox=*/false, /*crop=*/true,
                                /*printing=*/false, region.x, region.y, region.width, region.height);
    const SplashBitmap* bitmap = device.getBitmap();
    const std::size_t rowBytes = RowBytes(format, region.width);
    if (!bitmap || bitmap->getWidth() != region.width || bitmap->getHeight() != region.height ||
        static_cast<std::size_t>(bitmap->getRowSize()) < rowBytes) {
      error = "poppler could not render page " + std::to_string(pageIndex + 1);
      return false;
    }
    const std::uint8_t* pixels = bitmap->getDataPtr();
    const auto stride = static_cast<std::size_t>(bitmap->getRowSize());
    for (std::size_t row = 0; row < static_cast<std::size_t>(region.height); ++row)
      std::memcpy(out.data() + row * bytesPerLine, pixels + row * stride, rowBytes);
    return true;
  }

  StripDevice& Device(Format format) {
    auto& device = devices_[static_cast<std::size_t>(format)];
    if (device) return *device;
    const bool mono = format == Format::Mono1;
    const bool antialias = format == Format::Rgb24;
    SplashColor paper{};
    std::memset(paper, kPaperLevel, sizeof paper);
    device = std::make_unique<StripDevice>(mono ? splashModeMono1 : splashModeBGR8, kSplashRowPad,
                                               /*reverseVideo=*/false, paper);
    // Both before startDoc, which builds the font engine with them.
    device->setFontAntialias(antialias);
    device->setFreeTypeHinting(false, false);
    device->setVectorAntialias(antialias);
    device->startDoc(document_.get());
    if (!antialias && !mono) device->KeepScaledImages(*document_);
    return *device;
  }

  // Before the document: poppler's settings must outlive it.
  GlobalParamsIniter params_{KeepPopplerMessage};
  std::unique_ptr<PDFDoc> document_;
  std::array<std::unique_ptr<StripDevice>, kFormats> devices_;  // after document_: go first
};

}  // namespace

std::unique_ptr<Document> OpenPdfDocument(const std::filesystem::path& path, std::string& error) {
  const std::string name = "'" + path.string() + "'";
  GlobalParamsIniter params(KeepPopplerMessage);
  // Again each time: the vector road's readers may have set theirs since.
  setErrorCallback(KeepPopplerMessage);
  firstPopplerMessage.clear();
  auto document = std::make_unique<PDFDoc>(std::make_unique<GooString>(path.string()));
  if (!document->isOk()) {
    // Checked first: an encrypted document is not damaged.
    if (document->getErrorCode() == errEncrypted) {
      error = "cannot open PDF " + name + ": it is encrypted and needs a password";
      return nullptr;
    }
    error = "cannot open PDF " + name + ": it is damaged or not a PDF";
    if (!firstPopplerMessage.empty()) error += " (poppler " + firstPopplerMessage + ")";
    return nullptr;
  }
  const int count = document->getNumPages();
  if (count <= 0) {
    error = "PDF " + name + " has no pages";
    return nullptr;
  }

  std::vector<PageInfo> info;
  for (int index = 0; index < count; ++index) {
    const Page* page = document->getPage(index + 1);
    if (!page) {
      error = "cannot read page " + std::to_string(index + 1) + " of PDF " + name;
      return nullptr;
    }
    const PDFRectangle* box = page->getCropBox();
    PageInfo pageInfo;
    pageInfo.rotate = RotateDegrees(page->getRotate());
    const bool turned = pageInfo.rotate == 90 || pageInfo.rotate == 270;
    const double width = std::abs(box->x2 - box->x1);
    const double height = std::abs(box->y2 - box->y1);
    pageInfo.widthPt = turned ? height : width;
    pageInfo.heightPt = turned ? width : height;
    if (!(pageInfo.widthPt > 0 && pageInfo.heightPt > 0 && pageInfo.widthPt <= kMaxPagePoints &&
          pageInfo.heightPt <= kMaxPagePoints)) {
      error = "page " + std::to_string(index + 1) + " of PDF " + name + " has an unusable size";
      return nullptr;
    }
    pageInfo.orientation = pageInfo.heightPt >= pageInfo.widthPt ? Orientation::Portrait : Orientation::Landscape;
    info.push_back(pageInfo);
  }
  return std::make_unique<PdfDocument>(std::move(info), std::move(document));
}

}  // namespace rh5k::documents
