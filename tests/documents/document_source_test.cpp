// The bitmap road's page source: strips rendered ahead on a worker thread
// reach the driver's copy hook as the page itself, whatever the height of
// the bands and whatever order the pages are asked for in.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "documents/document_files.h"
#include "hosts/documents/document.h"
#include "hosts/documents/page_source.h"
#include "support/test_root.h"

namespace rh5k::documents {
namespace {

constexpr int kDpi = 100;  // small pages; still three strips of rows to a page
constexpr std::size_t kPixelBytes = 3;

// The page the copy hook builds, band by band.
struct Canvas {
  LONG width = 0;
  LONG bandTop = 0;
  std::vector<std::uint8_t> pixels;
};
// The hook has no parameter for data of the test's own, so the page being drawn is reached through
// this pointer. It is set before the first band of a page is drawn.
Canvas* canvas = nullptr;

BOOL CopyIntoCanvas(SURFOBJ*, SURFOBJ* src, CLIPOBJ*, XLATEOBJ*, RECTL* dest, POINTL* from) {
  const std::size_t rowBytes = static_cast<std::size_t>(dest->right - dest->left) * kPixelBytes;
  // The destination rows count from the top of the band, so bandTop is added for the canvas: row 5
  // of a band that starts at 37 is row 42 of the page.
  for (LONG y = dest->top; y < dest->bottom; ++y) {
    // The source row moves along with the destination row, starting at from->y. The distance
    // between rows is the surface's lDelta, which can be larger than the pixels of a row.
    const auto* in = static_cast<const std::uint8_t*>(src->pvScan0) + (from->y + y - dest->top) * src->lDelta +
                     from->x * static_cast<LONG>(kPixelBytes);
    std::uint8_t* out = canvas->pixels.data() +
                        (static_cast<std::size_t>(canvas->bandTop + y) * canvas->width + dest->left) * kPixelBytes;
    std::memcpy(out, in, rowBytes);
  }
  return TRUE;
}

struct OrderCase {
  const char* name;
  LONG bandHeight;
  std::vector<int> pages;
};

class DocumentSourceTest : public test::RootTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(DocumentSourceTest, BandsOfAnyHeightInAnyPageOrderAreThePage) {
  const OrderCase& c = GetParam();
  const auto path = test::ExamplePath("text.pdf");
  std::string error;
  auto source = OpenDocumentSource(path, error);
  ASSERT_NE(source, nullptr) << error;
  // A second, separately opened document gives the expected pixels, so it shares no rendered
  // strips with the source being tested.
  auto reference = OpenDocument(path, error);
  ASSERT_NE(reference, nullptr) << error;

  DriverHooks hooks;
  hooks.copyBits = CopyIntoCanvas;
  GDIINFO caps;
  caps.ulLogPixelsX = kDpi;
  SURFOBJ band{};
  for (const int page : c.pages) {
    SCOPED_TRACE("page " + std::to_string(page + 1));
    const PixelSize size = PagePixels(source->Page(page), kDpi);
    Canvas drawn;
    drawn.width = size.width;
    // The fill is neither black nor white, so a part that no band covers stays visible as a
    // difference, even where the page is blank.
    drawn.pixels.assign(static_cast<std::size_t>(size.width) * size.height * kPixelBytes, 0x55);
    canvas = &drawn;
    for (LONG top = 0; top < size.height; top += c.bandHeight) {
      drawn.bandTop = top;
      // The last band is cut to the rows that are left: with bands of 37 rows and a height of 100
      // they are 37, 37 and 26 rows high.
      const BandTarget target{hooks, &band, caps, POINTL{0, top}, size.width,
                              std::min<LONG>(c.bandHeight, size.height - top)};
      ASSERT_TRUE(source->DrawBand(target, page, error)) << error;
    }
    canvas = nullptr;
    std::vector<std::uint8_t> whole(drawn.pixels.size());
    // The reference is rendered in one piece at the same resolution and in the same format, so
    // joins between strips or bands cannot hide in it.
    ASSERT_TRUE(reference->RenderBand(page, kDpi, 0, 0, size.width, size.height, Format::Rgb24Sharp, whole,
                                      static_cast<std::size_t>(size.width) * kPixelBytes, error))
        << error;
    EXPECT_TRUE(drawn.pixels == whole);
  }
}

// The heights cover a band taller than the page, bands that straddle the edges of strips, and
// larger ones. The page orders go forwards, backwards, and back to a page already drawn, where
// strips rendered ahead for the next page are not the ones asked for.
INSTANTIATE_TEST_SUITE_P(Bands, DocumentSourceTest,
                         ::testing::Values(OrderCase{"WholePagesInOrder", 4000, {0, 1}},
                                           OrderCase{"ThinBandsAcrossStrips", 37, {0, 1}},
                                           OrderCase{"StripSizedBandsBackwards", 512, {1, 0}},
                                           OrderCase{"PagesAgainAndAgain", 300, {0, 0, 1, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rh5k::documents
