// Pages of a PDF or an image: rendered by the document library in strips of
// page rows and copied into each band by the driver.
//
// A worker thread renders the strip after the one the driver is being given
// (the next strip of the page, or the first of the next page), so drawing
// and the driver's work on the band run on both cores. The driver is called
// only from the caller's thread, in the same order as without the worker.
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <system_error>
#include <thread>

#include "hosts/documents/page_source.h"
#include "hosts/engine/eng.h"

namespace rh5k::documents {

namespace {

// Page rows a strip holds, bounding its bitmap (a 600-dpi A4 page of 24-bit
// pixels is about 100 MB in one piece). Strips start at multiples of this.
constexpr LONG kStripLines = 512;

// Which rows of which page, drawn how.
struct StripKey {
  int page = 0;
  int dpi = 0;
  LONG x = 0;
  LONG width = 0;
  LONG top = 0;
  documents::Format format = documents::Format::Rgb24;
  bool operator==(const StripKey&) const = default;
};

// A rendered strip: kStripLines rows of 24-bit pixels, top to bottom.
struct Strip {
  StripKey key;
  engine::Surface surface;
  bool ok = false;
  std::string error;
};

// Owns the document: it is only ever rendered by one thread at a time, the
// worker or (when the worker rendered something else) the caller.
class StripRenderer {
 public:
  explicit StripRenderer(std::unique_ptr<documents::Document> document) : document_(std::move(document)) {
    try {
      worker_ = std::thread([this] { Work(); });
    } catch (const std::system_error&) {
      // No thread to be had: every strip is rendered when it is asked for.
    }
  }
  ~StripRenderer() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
  }
  StripRenderer(const StripRenderer&) = delete;
  StripRenderer& operator=(const StripRenderer&) = delete;

  const documents::Document& document() const { return *document_; }

  // The strip for key, valid until the next call; the worker then starts on
  // `next`. Null with a message when no bitmap can be had.
  const Strip* Get(const StripKey& key, const std::optional<StripKey>& next, std::string& error) {
    // Bands need not end where strips do: the rest of a strip serves the next band.
    if (current_.key == key && Ready(current_) && current_.ok) return &current_;
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return !pending_; });
    if (!(ahead_.key == key && Ready(ahead_)) || !ahead_.ok) {
      // Not rendered ahead (or failed there): render it here, the worker idle.
      if (!Prepare(current_, key, error)) return nullptr;
      Render(current_);
    } else {
      std::swap(current_, ahead_);
    }
    if (next && worker_.joinable() && Prepare(ahead_, *next, error)) {
      ahead_.ok = false;
      pending_ = true;
      lock.unlock();
      wake_.notify_all();
    } else {
      ahead_.key = {};
      ahead_.surface.reset();
    }
    error.clear();
    return &current_;
  }

 private:
  static bool Ready(const Strip& strip) { return static_cast<bool>(strip.surface); }

  // A bitmap of the key's size in `strip`, reused when it has one.
  static bool Prepare(Strip& strip, const StripKey& key, std::string& error) {
    const SURFOBJ* so = strip.surface.obj();
    if (!so || so->sizlBitmap.cx != key.width || so->sizlBitmap.cy != kStripLines) {
      strip.surface.reset();
      strip.surface = engine::Surface(EngCreateBitmap(SIZEL{key.width, kStripLines}, 0, BMF_24BPP,
                                                      BMF_TOPDOWN | BMF_NOZEROINIT, nullptr));
      if (!strip.surface) {
        error = "out of memory for a strip of " + std::to_string(key.width) + " x " +
                std::to_string(kStripLines) + " pixels";
        return false;
      }
    }
    strip.key = key;
    return true;
  }

  void Render(Strip& strip) {
    SURFOBJ* so = strip.surface.obj();
    std::span<std::uint8_t> bits(static_cast<std::uint8_t*>(so->pvScan0),
                                 static_cast<std::size_t>(so->lDelta) * kStripLines);
    const StripKey& k = strip.key;
    strip.error.clear();
    try {
      strip.ok = document_->RenderBand(k.page, k.dpi, k.x, k.top, k.width, kStripLines, k.format, bits,
                                       static_cast<std::size_t>(so->lDelta), strip.error);
    } catch (const std::bad_alloc&) {
      // On the worker nothing else would catch it: the page fails, the program goes on.
      strip.ok = false;
      strip.error = "out of memory for its drawing";
    }
  }

  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || pending_; });
      if (stop_) return;
      lock.unlock();
      Render(ahead_);
      lock.lock();
      pending_ = false;
      wake_.notify_all();
    }
  }

  std::unique_ptr<documents::Document> document_;
  Strip current_;  // the caller's
  Strip ahead_;    // the worker's while pending_
  std::mutex mutex_;
  std::condition_variable wake_;
  bool pending_ = false;
  bool stop_ = false;
  std::thread worker_;  // last: starts after everything it uses
};

class DocumentSource : public PageSource {
 public:
  explicit DocumentSource(std::unique_ptr<documents::Document> document) : strips_(std::move(document)) {}

  int PageCount() const override { return strips_.document().PageCount(); }
  documents::PageInfo Page(int index) const override { return strips_.document().Pages()[index]; }

  bool DrawBand(const BandTarget& band, int pageIndex, std::string& error) override {
    SURFOBJ* so = band.surface;
    // Every band reaches the driver as 24-bit pixels, which it turns into
    // grey (and red) and halftones with its pattern. PDF drawing is not
    // anti-aliased: at 600 dpi anti-aliased edges only come back from the
    // halftone as ragged ones, so text and lines keep the sharp edges of
    // poppler's own bi-level rendering, in every mode. That rendering itself is
    // not used: it screens greys with a random screen and no two prints match.
    const bool pdf = strips_.document().Type() == documents::DocumentType::Pdf;
    StripKey key;
    key.page = pageIndex;
    key.dpi = static_cast<int>(band.caps.ulLogPixelsX);
    key.x = band.pageOrigin.x;
    key.width = band.width;
    key.format = pdf ? documents::Format::Rgb24Sharp : documents::Format::Rgb24;
    const LONG end = band.pageOrigin.y + band.height;
    for (LONG y = band.pageOrigin.y; y < end;) {
      key.top = y / kStripLines * kStripLines;
      const Strip* strip = strips_.Get(key, Following(key), error);
      if (!strip) return false;
      if (!strip->ok) {
        error = "page " + std::to_string(pageIndex + 1) + ": " + strip->error;
        return false;
      }
      const LONG rows = std::min(end, key.top + kStripLines) - y;
      RECTL dest{0, y - band.pageOrigin.y, band.width, y - band.pageOrigin.y + rows};
      POINTL from{0, y - key.top};
      if (!band.hooks.copyBits(so, strip->surface.obj(), nullptr, nullptr, &dest, &from)) {
        error = "the driver refused the drawing of page " + std::to_string(pageIndex + 1);
        return false;
      }
      y += rows;
    }
    return true;
  }

 private:
  // The strip the driver most likely asks for next: the next one down the
  // page, or the first of the next page, drawn alike.
  std::optional<StripKey> Following(StripKey key) const {
    const documents::PixelSize size = documents::PagePixels(Page(key.page), key.dpi);
    key.top += kStripLines;
    if (key.top < size.height) return key;
    if (key.page + 1 >= PageCount()) return std::nullopt;
    ++key.page;
    key.top = 0;
    return key;
  }

  StripRenderer strips_;
};

}  // namespace

std::unique_ptr<PageSource> OpenDocumentSource(const std::filesystem::path& path,
                                               std::string& error) {
  auto document = documents::OpenDocument(path, error);
  if (!document) return nullptr;
  return std::make_unique<DocumentSource>(std::move(document));
}

}  // namespace rh5k::documents
