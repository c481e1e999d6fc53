// Input documents for the graphics-engine host: a PDF (through poppler) or a
// PNG / PBM / PGM / PPM image as a one-page document, rendered band by band
// into the caller's buffers at the printer's resolution.
//
// Threads: one Document is not safe for concurrent calls (poppler's renderer
// and page objects keep state); serialise calls on it or give each thread a
// Document of its own, opened from the same file if need be. Different
// Document objects may be used from different threads at the same time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace rh5k::documents {

enum class DocumentType { Pdf, Png, Pnm };

// Band pixel layouts, both rows top to bottom, white paper background.
enum class Format {
  Mono1,  // 1 bit per pixel, leftmost pixel in the most significant bit, 1 = white; not anti-aliased
          // (poppler screens a PDF's greys with a random screen, different each run)
  Rgb24,  // 3 bytes per pixel in the order blue, green, red; anti-aliased
  Rgb24Sharp,  // as Rgb24 but not anti-aliased: black and white have Mono1's edges, greys stay grey
};

enum class Orientation { Portrait, Landscape };

// A page as it is shown: a PDF page's crop box turned by its /Rotate.
struct PageInfo {
  double widthPt = 0;   // 1/72 inch
  double heightPt = 0;
  int rotate = 0;       // the page's /Rotate: 0, 90, 180 or 270 (always 0 for images)
  Orientation orientation = Orientation::Portrait;  // Portrait when heightPt >= widthPt
};

struct PixelSize {
  int width = 0;
  int height = 0;
};

inline constexpr int kMinDpi = 1;
inline constexpr int kMaxDpi = 4800;

// Size of a page in pixels at dpi, rounded to the nearest pixel as poppler
// sizes a whole-page bitmap. dpi outside kMinDpi..kMaxDpi yields 0 x 0.
PixelSize PagePixels(const PageInfo& page, int dpi);

// Bytes one row of width pixels needs in format (padding excluded).
std::size_t RowBytes(Format format, int width);

class Document {
 public:
  virtual ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  DocumentType Type() const { return type_; }
  int PageCount() const { return static_cast<int>(pages_.size()); }
  std::span<const PageInfo> Pages() const { return pages_; }

  // Renders the pixels [x, x+width) x [y, y+height) of page pageIndex at dpi
  // into out, row r starting at out[r * bytesPerLine]. Pixels beyond the
  // page's right or bottom edge are white, and so are the unused low bits of
  // a Mono1 row's last byte; bytes between RowBytes and bytesPerLine are left
  // as they were. Returns false with a message in error for a bad page index,
  // dpi, region or buffer, or when rendering fails (out may then hold part of the band).
  bool RenderBand(int pageIndex, int dpi, int x, int y, int width, int height, Format format,
                  std::span<std::uint8_t> out, std::size_t bytesPerLine, std::string& error);

 protected:
  // Inside the page, clipped to it.
  struct Region {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
  };

  Document(DocumentType type, std::vector<PageInfo> pages);

  // Writes every pixel of region of the page, row r at out[r * bytesPerLine]
  // (RenderBand whitens only what lies outside it); for Mono1 it
  // may write the whole last byte of a row, RenderBand whitens the surplus.
  virtual bool RenderRegion(int pageIndex, int dpi, const Region& region, Format format,
                            std::span<std::uint8_t> out, std::size_t bytesPerLine,
                            std::string& error) = 0;

 private:
  DocumentType type_;
  std::vector<PageInfo> pages_;
};

// Opens path, recognising the format by its first bytes (not its name).
// An image is one page sized by its resolution: a PNG's pHYs when it gives
// 30 to 10000 dpi, otherwise 600 dpi, so its pixels print one to one.
// Returns null with a message in error when the file is missing or
// unreadable, its format is not supported, a PDF is broken or needs a
// password, or an image is damaged or too large.
std::unique_ptr<Document> OpenDocument(const std::filesystem::path& path, std::string& error);

}  // namespace rh5k::documents
