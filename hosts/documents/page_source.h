// Where the pages of a print job come from: a document rendered into bitmaps
// and copied into each band, or display lists replayed through the driver's
// drawing hooks.
#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "hosts/documents/document.h"
#include "hosts/documents/display_list.h"
#include "platform/ddi.h"

namespace rh5k::documents {

// The drawing entry points of the driver's table a page source may call.
struct DriverHooks {
  PFN_DrvCopyBits copyBits = nullptr;
  PFN_DrvBitBlt bitBlt = nullptr;
  PFN_DrvStretchBlt stretchBlt = nullptr;
  PFN_DrvFillPath fillPath = nullptr;
  PFN_DrvStrokePath strokePath = nullptr;
  PFN_DrvTextOut textOut = nullptr;
  PFN_DrvGradientFill gradientFill = nullptr;
};

// One band of the device surface: surface pixel (0, 0) is page pixel
// pageOrigin; width x height pixels of it lie on the page.
struct BandTarget {
  const DriverHooks& hooks;
  SURFOBJ* surface;
  const GDIINFO& caps;
  POINTL pageOrigin;
  LONG width;
  LONG height;
};

class PageSource {
 public:
  virtual ~PageSource() = default;
  virtual int PageCount() const = 0;
  virtual documents::PageInfo Page(int index) const = 0;
  // False with a message when the page cannot be drawn or the driver
  // refuses the drawing.
  virtual bool DrawBand(const BandTarget& band, int pageIndex, std::string& error) = 0;
  // What the user should know of pages drawn so far (parts left out).
  virtual std::vector<std::string> Notes() const { return {}; }
};

// A PDF or image, rendered band by band and handed over with DrvCopyBits.
// Null with a message when the document cannot be opened.
std::unique_ptr<PageSource> OpenDocumentSource(const std::filesystem::path& path,
                                               std::string& error);

// Display lists replayed through DrvBitBlt, DrvFillPath, DrvStrokePath,
// DrvTextOut, DrvStretchBlt and DrvGradientFill.
std::unique_ptr<PageSource> MakeDisplayListSource(std::vector<DisplayPage> pages);

// Display lists made a page at a time, when the page is first drawn, so only
// one page's list is held.
class DisplayListRecorder {
 public:
  virtual ~DisplayListRecorder() = default;
  virtual int PageCount() const = 0;
  virtual documents::PageInfo Page(int index) const = 0;
  // False with a message when the page cannot be read.
  virtual bool Record(int index, DisplayPage& page, std::string& error) = 0;
  virtual std::vector<std::string> Notes() const { return {}; }
};

std::unique_ptr<PageSource> MakeRecordedSource(std::unique_ptr<DisplayListRecorder> recorder);

struct VectorOptions {
  // Small black tiling patterns as the driver's pattern brushes; off, poppler
  // draws them tile by tile (the same pixels, much slower).
  bool patternBrushes = true;
};

// A PDF's own drawing operations (paths, text, images and their colours,
// clips) replayed through the driver's hooks. Null with a message when the
// document cannot be opened.
std::unique_ptr<PageSource> OpenVectorDocumentSource(const std::filesystem::path& path,
                                                     std::string& error,
                                                     const VectorOptions& options = {});

}  // namespace rh5k::documents
