#include "hosts/documents/pdf_images.h"

#include <GfxState.h>
#include <Object.h>
#include <PDFDoc.h>
#include <SplashOutputDev.h>
#include <splash/Splash.h>
#include <splash/SplashBitmap.h>
#include <splash/SplashClip.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace rh5k::documents {
namespace {

constexpr int kRowPad = 4;
// Splash's own rounding decides the image's edge: room for it either side.
constexpr int kMarginPixels = 2;
// Colour and coverage bytes per pixel of a kept image.
constexpr double kKeptBytesPerPixel = 4;
// A letter or A4 page wholly covered by one image at 600 dpi fits; all the
// images kept for a page together stay below the second.
constexpr double kMaxImageBytes = 160e6;
constexpr double kMaxKeptBytes = 200e6;
constexpr std::uint8_t kOpaque = 0xFF;
constexpr double kMaxPixelPosition = 1 << 24;
// The same drawing in another strip: the strip's offset is applied in
// floating point, so positions agree to far better than a pixel.
constexpr double kSamePlacePixels = 1e-3;

}  // namespace

struct ScaledImages::Scaled {
  // What was drawn where: the page, the image object and its matrix with
  // the translation taken to the page's own pixels.
  int page = 0;
  double dpi = 0;
  Ref ref{};
  bool interpolate = false;
  double matrix[6] = {};
  // The image's pixels on the page and in `bitmap`; none when not kept.
  bool kept = false;
  int left = 0, top = 0, width = 0, height = 0;
  int bitmapX = 0, bitmapY = 0;
  double bytes = 0;
  std::unique_ptr<SplashBitmap> bitmap;
};

ScaledImages::ScaledImages(PDFDoc& document) : document_(document) {}
ScaledImages::~ScaledImages() = default;

namespace {

// The page's own device matrix of a drawing in the strip at `place`.
void PageMatrix(const GfxState& state, const StripPlace& place, double (&matrix)[6]) {
  const double* ctm = state.getCTM();
  std::copy(ctm, ctm + 6, matrix);
  matrix[4] += place.x;
  matrix[5] += place.y;
}

// The rectangle of fully covered pixels, when coverage is exactly that.
bool CoveredRectangle(const SplashBitmap& bitmap, int& x, int& y, int& width, int& height) {
  const std::uint8_t* alpha = bitmap.getAlphaPtr();
  if (!alpha) return false;
  const int w = bitmap.getWidth();
  int x0 = w, x1 = 0, y0 = -1, y1 = -1;
  for (int row = 0; row < bitmap.getHeight(); ++row) {
    const std::uint8_t* line = alpha + static_cast<std::size_t>(row) * w;
    const auto nonzero = [](std::uint8_t a) { return a != 0; };
    const std::uint8_t* first = std::find_if(line, line + w, nonzero);
    if (first == line + w) continue;
    const std::uint8_t* last = std::find_if(std::make_reverse_iterator(line + w), std::make_reverse_iterator(line),
                                            nonzero)
                                   .base();
    if (y0 < 0) y0 = row;
    y1 = row + 1;
    x0 = std::min<int>(x0, static_cast<int>(first - line));
    x1 = std::max<int>(x1, static_cast<int>(last - line));
  }
  if (y0 < 0) return false;
  for (int row = y0; row < y1; ++row) {
    const std::uint8_t* line = alpha + static_cast<std::size_t>(row) * w;
    if (!std::all_of(line + x0, line + x1, [](std::uint8_t a) { return a == kOpaque; })) return false;
  }
  x = x0;
  y = y0;
  width = x1 - x0;
  height = y1 - y0;
  return true;
}

// Splash would put the image's pixels down unchanged and fully covering:
// opaque, without blending, soft mask or transfer function.
bool PlainCopy(Splash& splash, GfxState& state) {
  Function** transfer = state.getTransfer();
  return splash.getBitmap()->getAlphaPtr() && splash.getFillAlpha() == 1 && !splash.getBlendFunc() && !splash.getSoftMask() &&
         std::all_of(transfer, transfer + 4, [](const Function* f) { return f == nullptr; });
}

// Every pixel of the rectangle passes the clip.
bool Inside(SplashClip& clip, int x, int y, int width, int height) {
  return clip.getNumPaths() == 0 && x >= clip.getXMinI() && x + width - 1 <= clip.getXMaxI() &&
         y >= clip.getYMinI() && y + height - 1 <= clip.getYMaxI();
}

}  // namespace

void ScaledImages::StartStrip(const StripPlace& place) {
  place_ = place;
  std::erase_if(scaled_, [&](const std::unique_ptr<Scaled>& s) {
    // Strips go down the page: one above this strip is done with.
    return s->page != place.page || s->dpi != place.dpi || (s->kept && s->top + s->height <= place.y);
  });
}

ScaledImages::Scaled* ScaledImages::Find(const GfxState& state, const Object& ref, bool interpolate) {
  double matrix[6];
  PageMatrix(state, place_, matrix);
  for (const auto& s : scaled_) {
    if (s->page != place_.page || s->dpi != place_.dpi || s->ref != ref.getRef() || s->interpolate != interpolate)
      continue;
    if (!std::equal(matrix, matrix + 4, s->matrix)) continue;
    if (std::abs(matrix[4] - s->matrix[4]) < kSamePlacePixels && std::abs(matrix[5] - s->matrix[5]) < kSamePlacePixels)
      return s.get();
  }
  return nullptr;
}

std::unique_ptr<ScaledImages::Scaled> ScaledImages::Scale(GfxState& state, Object* ref, Stream* str, int width,
                                                          int height, GfxImageColorMap* colorMap,
                                                          bool interpolate) {
  const StripPlace& place = place_;
  auto scaled = std::make_unique<Scaled>();
  scaled->page = place.page;
  scaled->dpi = place.dpi;
  scaled->ref = ref->getRef();
  scaled->interpolate = interpolate;
  PageMatrix(state, place, scaled->matrix);
  const double* m = scaled->matrix;
  // The pixels the image may reach on the page, with room for rounding.
  const int left = static_cast<int>(std::floor(m[4])) - kMarginPixels;
  const int top = static_cast<int>(std::floor(std::min(m[5], m[5] + m[3]))) - kMarginPixels;
  const int right = static_cast<int>(std::floor(m[4] + m[0])) + 1 + kMarginPixels;
  const int bottom = static_cast<int>(std::floor(std::max(m[5], m[5] + m[3]))) + 1 + kMarginPixels;
  // Only an image actually kept counts against the page's memory.
  const double bytes = static_cast<double>(right - left) * (bottom - top) * kKeptBytesPerPixel;
  double kept = 0;
  for (const auto& s : scaled_) kept += s->bytes;
  if (kept + bytes > kMaxKeptBytes) return scaled;

  if (!scaler_) {
    SplashColor paper{};
    scaler_ = std::make_unique<SplashOutputDev>(splashModeBGR8, kRowPad, /*reverseVideo=*/false, paper);
    scaler_->setFontAntialias(false);
    scaler_->setVectorAntialias(false);
    scaler_->startDoc(&document_);
  }
  // A page just the image's size, the image drawn on it as the strips would.
  PDFRectangle box(0, 0, right - left, bottom - top);
  GfxState pageState(72, 72, &box, 0, /*upsideDown=*/true);
  scaler_->startPage(place.page + 1, &pageState, document_.getXRef());
  const std::unique_ptr<GfxState> own(state.copy(/*copyPath=*/true));  // without, both would free the path
  own->setCTM(m[0], m[1], m[2], m[3], m[4] - left, m[5] - top);
  scaler_->drawImage(own.get(), ref, str, width, height, colorMap, interpolate, /*maskColors=*/nullptr,
                     /*inlineImg=*/false);
  scaled->bitmap.reset(scaler_->takeBitmap());
  int x = 0, y = 0;
  if (scaled->bitmap && scaled->bitmap->getMode() == splashModeBGR8 &&
      CoveredRectangle(*scaled->bitmap, x, y, scaled->width, scaled->height)) {
    scaled->kept = true;
    scaled->bytes = bytes;
    scaled->bitmapX = x;
    scaled->bitmapY = y;
    scaled->left = left + x;
    scaled->top = top + y;
  } else {
    scaled->bitmap.reset();
  }
  return scaled;
}

bool ScaledImages::Draw(Splash& splash, GfxState& state, Object* ref, Stream* str, int width, int height,
                        GfxImageColorMap* colorMap, bool interpolate) {
  const StripPlace& place = place_;
  if (!ref || !ref->isRef() || !splash.getBitmap() || splash.getBitmap()->getMode() != splashModeBGR8) return false;
  const double* ctm = state.getCTM();
  if (!std::all_of(ctm, ctm + 6, [](double v) { return std::isfinite(v); })) return false;
  // Scaled (and perhaps flipped) only: Splash scales these to a whole bitmap.
  if (ctm[1] != 0 || ctm[2] != 0 || !(ctm[0] > 0) || ctm[3] == 0) return false;
  const double top = std::min(ctm[5], ctm[5] + ctm[3]);
  const double bottom = std::max(ctm[5], ctm[5] + ctm[3]);
  // Wholly inside this strip there is nothing to share; wholly outside it
  // Splash would draw nothing, but only after decoding and scaling it all.
  if (top >= kMarginPixels && bottom + kMarginPixels + 1 <= place.height) return false;
  if (bottom + kMarginPixels + 1 <= 0 || top >= place.height + kMarginPixels) return true;
  if (!(ctm[0] * std::abs(ctm[3]) * kKeptBytesPerPixel <= kMaxImageBytes)) return false;
  // Pixel positions become ints; a drawing this far off is left to Splash.
  for (const double v : {ctm[4], ctm[4] + ctm[0], top, bottom})
    if (!(std::abs(v) < kMaxPixelPosition)) return false;

  Scaled* scaled = Find(state, *ref, interpolate);
  if (!scaled) {
    scaled_.push_back(Scale(state, ref, str, width, height, colorMap, interpolate));
    scaled = scaled_.back().get();
  }
  if (!scaled->kept) return false;

  const int first = std::max(scaled->top, place.y);
  const int last = std::min(scaled->top + scaled->height, place.y + place.height);
  if (first >= last) return true;  // none of it in this strip
  const int rows = last - first;
  const int x = scaled->left - place.x;
  const int y = first - place.y;
  const SplashBitmap& from = *scaled->bitmap;
  const auto source = [&](int row) {
    return from.getDataPtr() +
           static_cast<std::size_t>(scaled->bitmapY + first - scaled->top + row) * from.getRowSize() +
           3 * static_cast<std::size_t>(scaled->bitmapX);
  };
  const std::size_t rowBytes = 3 * static_cast<std::size_t>(scaled->width);
  if (PlainCopy(splash, state) && Inside(*splash.getClip(), x, y, scaled->width, rows)) {
    // What Splash's blit would do pixel by pixel, a row at a time.
    SplashBitmap& to = *splash.getBitmap();
    for (int row = 0; row < rows; ++row) {
      const std::size_t at = static_cast<std::size_t>(y + row);
      std::memcpy(to.getDataPtr() + at * to.getRowSize() + 3 * static_cast<std::size_t>(x), source(row), rowBytes);
      std::memset(to.getAlphaPtr() + at * to.getWidth() + x, kOpaque, static_cast<std::size_t>(scaled->width));
    }
    return true;
  }
  if (!rows_ || rows_->getWidth() != scaled->width || rows_->getHeight() != rows)
    rows_ = std::make_unique<SplashBitmap>(scaled->width, rows, kRowPad, splashModeBGR8, /*alpha=*/false,
                                           /*topDown=*/true);
  for (int row = 0; row < rows; ++row)
    std::memcpy(rows_->getDataPtr() + static_cast<std::size_t>(row) * rows_->getRowSize(), source(row), rowBytes);
  splash.blitImage(rows_.get(), /*srcAlpha=*/false, x, y);
  return true;
}

}  // namespace rh5k::documents
