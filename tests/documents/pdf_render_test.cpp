// PDF pages rendered in bands: the bands put together are the page, Mono1
// matches poppler's own black-and-white rendering, Rgb24 keeps grey levels
// in order and colours in blue-green-red order.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "documents/document_files.h"
#include "hosts/documents/document.h"
#include "support/test_root.h"

namespace rh5k::documents {
namespace {

using test::ExamplePath;

// Must stay the resolution that PNM images are taken to have, since the references from pdftoppm
// are opened as PNM and compared pixel by pixel.
constexpr int kDpi = 600;
constexpr double kPointsPerInch = 72;

// Cuts off the fraction, unlike PagePixels, which rounds. It serves to find points well inside
// drawn areas, where one pixel makes no difference: 56.693 points give 472.
int ToPixels(double points) { return static_cast<int>(points * kDpi / kPointsPerInch); }

// Rounds up to a multiple of 4: an A4 row of 4961 Mono1 pixels takes 621 bytes and is padded to
// 624.
std::size_t PaddedRow(std::size_t bytes) { return (bytes + 3) / 4 * 4; }  // as a DIB pads its rows

struct MonoPage {
  int width = 0;
  int height = 0;
  // Bytes from one row to the next, padding included.
  std::size_t stride = 0;
  std::vector<std::uint8_t> bits;

  // Does no range check, so callers must keep x and y inside the page. A set bit is white, and the
  // highest bit is the leftmost pixel.
  bool White(int x, int y) const {
    return bits[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x / 8)] & (0x80u >> (x % 8));
  }
};

// The whole page in one band.
MonoPage RenderMono(Document& document, int page) {
  MonoPage mono;
  const PixelSize size = PagePixels(document.Pages()[static_cast<std::size_t>(page)], kDpi);
  mono.width = size.width;
  mono.height = size.height;
  mono.stride = PaddedRow(RowBytes(Format::Mono1, size.width));
  mono.bits.resize(mono.stride * static_cast<std::size_t>(size.height));
  std::string error;
  // An EXPECT, because ASSERT cannot be used in a function that returns a value. After a failure
  // the caller still gets a page of the full size.
  EXPECT_TRUE(document.RenderBand(page, kDpi, 0, 0, size.width, size.height, Format::Mono1, mono.bits, mono.stride,
                                  error))
      << error;
  return mono;
}

// Returns null after a failure, which is recorded here but does not stop the test, so callers must
// check the pointer themselves.
std::unique_ptr<Document> OpenExample(const char* name) {
  std::string error;
  auto document = OpenDocument(ExamplePath(name), error);
  EXPECT_NE(document, nullptr) << error;
  return document;
}

struct StitchPlan {
  const char* name;
  int x;  // negative: this far left of the right edge
  int width;  // 0: the page's width
  int bandHeight;
};

// On an A4 page of 4961 x 7016 pixels, bands of 3000 rows start at 0, 3000 and 6000, and the last
// hangs over by 1984 rows. The strip at -100 starts at 4861 and ends 200 pixels past the edge. The
// strip at 13 starts inside a byte, so its bits have to be shifted against those of the whole
// page.
const StitchPlan kStitchPlans[] = {
    {"full-width bands of 100 rows", 0, 0, 100},
    {"full-width bands of 256 rows", 0, 0, 256},
    {"bands of 3000 rows, the last overhanging the bottom", 0, 0, 3000},
    {"a strip at x 13, 1001 wide, in bands of 509 rows", 13, 1001, 509},
    {"a strip overhanging the right edge by 200 pixels", -100, 300, 1024},
};

// Pages whose characters cross band edges: small and large type, and a page
// turned by /Rotate, whose lines run down the bands.
struct StitchPage {
  const char* file;
  int page;
};

// Pages count from 0, so the last entry is the fourth page of mixed.pdf.
const StitchPage kStitchPages[] = {{"text.pdf", 0}, {"text.pdf", 1}, {"mixed.pdf", 3}};

TEST(PdfMono, TextPageIsBlackTextOnWhite) {
  const auto document = OpenExample("text.pdf");
  ASSERT_NE(document, nullptr);
  const MonoPage whole = RenderMono(*document, 0);
  std::size_t black = 0;
  for (int y = 0; y < whole.height; ++y)
    for (int x = 0; x < whole.width; ++x) black += !whole.White(x, y);
  // The top left corner, a third of an inch each way, lies in the margin and must be blank.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 200; ++x) ASSERT_TRUE(whole.White(x, y));
  // The limits catch a page without its text, with a share near 0, and one with black and white
  // swapped, with a share above 0.8.
  const double blackShare = static_cast<double>(black) / (static_cast<double>(whole.width) * whole.height);
  EXPECT_GT(blackShare, 0.01);
  EXPECT_LT(blackShare, 0.2);
}

TEST(PdfMono, BandsOfAnyShapeStitchToTheWholePage) {
  for (const StitchPage& page : kStitchPages) {
    const auto document = OpenExample(page.file);
    ASSERT_NE(document, nullptr);
    // The reference comes from the same renderer, so this test shows that bands agree with each
    // other; whether the page itself is right is left to the comparison with pdftoppm.
    const MonoPage whole = RenderMono(*document, page.page);
    for (const StitchPlan& plan : kStitchPlans) {
      SCOPED_TRACE(std::string(page.file) + " page " + std::to_string(page.page + 1) + ": " + plan.name);
      // A negative x counts from the right edge, so the plan fits pages of different widths.
      const int x0 = plan.x < 0 ? whole.width + plan.x : plan.x;
      const int width = plan.width ? plan.width : whole.width;
      const std::size_t stride = PaddedRow(RowBytes(Format::Mono1, width));
      // Used again for each band without being cleared, so a band that left part of its area
      // unwritten would show old pixels as mismatches.
      std::vector<std::uint8_t> band(stride * static_cast<std::size_t>(plan.bandHeight));
      std::size_t mismatches = 0;
      // The band height is not cut at the bottom: the last request may reach past the page, and
      // the rows there must be white.
      for (int y0 = 0; y0 < whole.height; y0 += plan.bandHeight) {
        std::string error;
        ASSERT_TRUE(
            document->RenderBand(page.page, kDpi, x0, y0, width, plan.bandHeight, Format::Mono1, band, stride, error))
            << error;
        for (int row = 0; row < plan.bandHeight; ++row)
          for (int i = 0; i < width; ++i) {
            const int x = x0 + i;
            const int y = y0 + row;
            // The two range checks come first and count as white, so White() is never asked for a
            // pixel outside the page.
            const bool expected = x >= whole.width || y >= whole.height || whole.White(x, y);
            const bool actual = band[static_cast<std::size_t>(row) * stride + static_cast<std::size_t>(i / 8)] &
                                (0x80u >> (i % 8));
            // Counted and checked once per plan, since an A4 page has almost 35 million pixels to
            // compare.
            mismatches += expected != actual;
          }
      }
      EXPECT_EQ(mismatches, 0u);
    }
  }
}

// The shell's command -v exits with 0 when it finds the program; its output is thrown away.
bool HavePdftoppm() { return std::system("command -v pdftoppm >/dev/null 2>&1") == 0; }

struct ReferenceCase {
  const char* name;
  const char* file;
  int page;
};

const ReferenceCase kReferenceCases[] = {
    {"text page 1", "text.pdf", 0},
    {"text page 2, 6 to 28 point", "text.pdf", 1},
    {"Letter landscape by /Rotate 90", "mixed.pdf", 3},
};

// Gives its tests a directory of their own for the files they write, including those that pdftoppm
// produces.
class PdfMonoReference : public test::RootTest {};

// pdftoppm -mono is poppler's own black-and-white path, whole page at once.
TEST_F(PdfMonoReference, MatchesPdftoppmMono) {
  // Skips the test on machines without the tool, so the comparison is then not made at all.
  if (!HavePdftoppm()) GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
  for (const ReferenceCase& c : kReferenceCases) {
    SCOPED_TRACE(c.name);
    const std::string prefix = root_.file("reference");
    // pdftoppm counts pages from 1, hence page + 1 for both the first and the last page. With
    // -singlefile the output is named by the prefix alone, without a page number, which is why the
    // file opened below is the prefix with .pbm. The single quotes keep a path with spaces in one
    // piece.
    const std::string command = "pdftoppm -mono -r " + std::to_string(kDpi) + " -f " + std::to_string(c.page + 1) +
                                " -l " + std::to_string(c.page + 1) + " -singlefile '" +
                                ExamplePath(c.file).string() + "' '" + prefix + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    const auto pdf = OpenExample(c.file);
    const auto pbm = OpenExample((prefix + ".pbm").c_str());
    // OpenExample records a failure but goes on, so both pointers are checked before they are
    // used.
    ASSERT_TRUE(pdf && pbm);
    ASSERT_EQ(pbm->Type(), DocumentType::Pnm);
    const MonoPage ours = RenderMono(*pdf, c.page);
    // The bitmap is taken as 600 dpi, the same as kDpi, so rendering it copies its pixels
    // unchanged.
    const MonoPage theirs = RenderMono(*pbm, 0);
    // Equal sizes are needed before the loop, which reads both pages at the same coordinates.
    ASSERT_EQ(ours.width, theirs.width);
    ASSERT_EQ(ours.height, theirs.height);
    std::size_t differing = 0;
    for (int y = 0; y < ours.height; ++y)
      for (int x = 0; x < ours.width; ++x) differing += ours.White(x, y) != theirs.White(x, y);
    EXPECT_EQ(differing, 0u) << "pixels differing from pdftoppm -mono";
  }
}

// Where make_examples.py draws on gradient.pdf (points from the bottom left).
constexpr double kPageHeightPt = 841.89;
// PDF measures y upwards from the bottom, so kGradientY is the lower edge of the gradient. These
// numbers have to follow the drawing in the script.
constexpr double kGradientX = 56.693, kGradientY = 566.929, kGradientWidth = 481.890, kGradientHeight = 141.732;
constexpr double kPatchY = 226.772, kPatchWidth = 141.732, kPatchHeight = 85.039;
constexpr int kOutlineClearance = 12;  // pixels clear of the gradient's outline

TEST(PdfRgb, GreyGradientRisesMonotonicallyFromBlackToWhite) {
  const auto document = OpenExample("gradient.pdf");
  ASSERT_NE(document, nullptr);
  const PixelSize page = PagePixels(document->Pages()[0], kDpi);
  constexpr int kRows = 16;
  const std::size_t stride = PaddedRow(RowBytes(Format::Rgb24, page.width));
  std::vector<std::uint8_t> band(stride * kRows);
  // Rendering counts rows from the top, so y is turned over: 841.89 - 566.929 - 70.866 is 204.095
  // points, row 1700. Taking off half of kRows puts the 16 rows around the middle of the gradient,
  // at 1692 to 1707.
  const int top = ToPixels(kPageHeightPt - kGradientY - kGradientHeight / 2) - kRows / 2;
  std::string error;
  ASSERT_TRUE(document->RenderBand(0, kDpi, 0, top, page.width, kRows, Format::Rgb24, band, stride, error)) << error;

  // The sampled columns run from 484 to 4476, staying off the outline at either end.
  const int left = ToPixels(kGradientX) + kOutlineClearance;
  const int right = ToPixels(kGradientX + kGradientWidth) - kOutlineClearance;
  for (int row = 0; row < kRows; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    const std::uint8_t* line = band.data() + static_cast<std::size_t>(row) * stride;
    // Stops 12 pixels before the gradient's left edge at 472, so the outline is not taken for
    // margin.
    for (int x = 0; x < left - 2 * kOutlineClearance; ++x) ASSERT_EQ(line[3 * x], 0xFF) << "margin at " << x;
    for (int x = left; x <= right; ++x) {
      const std::uint8_t* pixel = line + 3 * x;
      ASSERT_TRUE(pixel[0] == pixel[1] && pixel[1] == pixel[2]) << "grey at " << x;
      // The first column has no neighbour inside the gradient to compare with.
      if (x > left) {
        // pixel[-3] is the blue byte of the pixel to the left. Equal values are allowed because
        // 3993 columns share at most 256 levels.
        ASSERT_GE(pixel[0], pixel[-3]) << "monotone at " << x;
      }
    }
    // The samples start and end a little inside the gradient, so the ends are checked to be nearly
    // black and nearly white, not exactly 0 and 255.
    EXPECT_LT(line[3 * left], 16);
    EXPECT_GT(line[3 * right], 239);
  }
}

struct PatchCase {
  const char* name;
  // The left edge in points; the patches share one height and width.
  double x;
  std::uint8_t blue, green, red;
};

const PatchCase kPatches[] = {
    {"red", 56.693, 0, 0, 255},
    {"green", 226.772, 0, 255, 0},
    {"blue", 396.850, 255, 0, 0},
};

TEST(PdfRgb, BytesAreInBlueGreenRedOrder) {
  const auto document = OpenExample("gradient.pdf");
  ASSERT_NE(document, nullptr);
  const PixelSize page = PagePixels(document->Pages()[0], kDpi);
  // A single row without padding, so its size also serves as the stride.
  std::vector<std::uint8_t> row(RowBytes(Format::Rgb24, page.width));
  std::string error;
  ASSERT_TRUE(document->RenderBand(0, kDpi, 0, ToPixels(kPageHeightPt - kPatchY - kPatchHeight / 2), page.width, 1,
                                   Format::Rgb24, row, row.size(), error))
      << error;
  for (const PatchCase& patch : kPatches) {
    SCOPED_TRACE(patch.name);
    // The offset of the pixel in the middle of the patch: for green, 226.772 + 70.866 points is
    // column 2480, which starts at byte 7440.
    const std::size_t at = 3 * static_cast<std::size_t>(ToPixels(patch.x + kPatchWidth / 2));
    EXPECT_EQ(row[at], patch.blue);
    EXPECT_EQ(row[at + 1], patch.green);
    EXPECT_EQ(row[at + 2], patch.red);
  }
}

// A fill at half opacity covers its pixels only partly: it comes out as a
// grey blended with the paper, next to full black and to paper, in strips
// of both kinds.
TEST_F(PdfMonoReference, HalfTransparentFillIsBlendedWithThePaper) {
  // Two bars of 24 points, 200 pixels each, fill the left two thirds of the page: the first in
  // opaque black, the second with the /Half state, which sets the fill opacity to 0.5. The last
  // third stays paper.
  const std::string content = "0 g 0 0 24 72 re f /Half gs 24 0 24 72 re f";
  const std::string path = root_.file("half.pdf");
  test::WriteBytes(path, test::AssemblePdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 72 72] /Contents 4 0 R "
                                            "/Resources << /ExtGState << /Half << /ca 0.5 >> >> >> >>",
                                            "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" +
                                                content + "\nendstream"}));
  std::string error;
  const auto document = OpenDocument(path, error);
  ASSERT_NE(document, nullptr) << error;
  constexpr int kSide = 600;  // one inch
  std::vector<std::uint8_t> row(RowBytes(Format::Rgb24Sharp, kSide));
  // One row at half the height, which both bars cross because they are as tall as the page.
  ASSERT_TRUE(document->RenderBand(0, kDpi, 0, kSide / 2, kSide, 1, Format::Rgb24Sharp, row, row.size(), error))
      << error;
  // Columns 100, 300 and 500 are the middles of the three parts, far from any edge.
  EXPECT_EQ(row[3 * 100], 0) << "opaque black";
  // Black at half opacity over white is 127.5, and the tolerance leaves room for rounding.
  EXPECT_NEAR(row[3 * 300], 128, 2) << "half black over paper";
  EXPECT_EQ(row[3 * 500], 0xFF) << "paper";
}

// An image XObject of a made-up pattern, its samples raw in the stream.
std::string ImageObject(int width, int height, int components, const std::string& extra = {}) {
  std::string samples;
  // Samples are stored row by row with the components of a pixel together. The factors differ
  // between components and directions, so a swapped channel or a shifted row changes the values:
  // pixel (1, 0) is 37, 57, 77 and pixel (0, 1) is 11, 18, 25.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < components; ++c) samples += static_cast<char>((x * (37 + 20 * c) + y * (11 + 7 * c)) & 0xFF);
  // Meant for 3 components or 1, as anything but 3 is declared as grey. The length is that of the
  // samples alone, 16 * 12 * 3 = 576 bytes for the first image; extra adds further dictionary
  // entries.
  return "<< /Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
         std::to_string(height) + " /ColorSpace " + (components == 3 ? "/DeviceRGB" : "/DeviceGray") +
         " /BitsPerComponent 8 " + extra + " /Length " + std::to_string(samples.size()) + " >>\nstream\n" + samples +
         "\nendstream";
}

struct ImagePageCase {
  const char* name;
  // The names after Do and before gs must appear in the resources that the test builds.
  const char* content;  // on a page of 300 x 300 points
};

// Images over several strips of the page, as printing draws it: scaled up
// many times and a few times, down, flipped, turned, clipped, half
// transparent, placed twice, over the page's edge and far beyond it.
const ImagePageCase kImagePages[] = {
    {"scaled up far, flipped, clipped by a triangle, twice",
     "q 200 0 0 150 20 130 cm /Rgb Do Q q 100 0 0 -120 180 280 cm /Rgb Do Q "
     "q 150 20 m 290 20 l 220 120 h W n 140 0 0 110 150 10 cm /Rgb Do Q q 60 0 0 70 20 20 cm /Rgb Do Q"},
    {"scaled a few times, interpolated, grey",
     "q 30 0 0 70 10 10 cm /Fine Do Q q 200 0 0 100 60 190 cm /Smooth Do Q q 90 0 0 160 50 20 cm /Grey Do Q"},
    {"scaled down in one direction, turned, half transparent, over the edge, far off",
     "q 30 0 0 70 10 10 cm /Tall Do Q q 20 0 0 70 50 10 cm /Wide Do Q q 0 100 -120 0 250 100 cm /Rgb Do Q "
     "q /Half gs 100 0 0 200 150 150 cm /Rgb Do Q q 80 0 0 100 -30 -40 cm /Rgb Do Q "
     "q 80 0 0 100 100000000000 -40 cm /Rgb Do Q q 0.001 0 0 100000000 200 -50000000 cm /Rgb Do Q"},
};

// poppler's own page, drawn at once by pdftoppm without anti-aliasing, is
// what the page put together from bands must be.
TEST_F(PdfMonoReference, ImagesInBandsMatchPdftoppm) {
  if (!HavePdftoppm()) GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
  // Object 2, the page tree, is left empty to hold its number, because the page numbers it must
  // list are known only after the pages have been added.
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  // The numbers 3 to 8 follow from the order in which the six images are added below; moving one
  // of them means changing its number here.
  const std::string resources =
      "<< /XObject << /Rgb 3 0 R /Fine 4 0 R /Smooth 5 0 R /Grey 6 0 R /Tall 7 0 R /Wide 8 0 R >> "
      "/ExtGState << /Half << /ca 0.5 >> >> >>";
  objects.push_back(ImageObject(16, 12, 3));
  // Drawn at 30 x 70 points, 250 x 583 pixels at 600 dpi, so it is enlarged only about twice each
  // way.
  objects.push_back(ImageObject(125, 250, 3));
  objects.push_back(ImageObject(40, 30, 3, "/Interpolate true"));
  objects.push_back(ImageObject(23, 17, 1));
  // In about 250 x 583 pixels, the 8 x 700 image grows in width and shrinks in height. The 300 x
  // 20 one, in about 167 x 583 pixels, does the opposite.
  objects.push_back(ImageObject(8, 700, 3));
  objects.push_back(ImageObject(300, 20, 3));
  std::string kids;
  for (const ImagePageCase& page : kImagePages) {
    // Object numbers are one more than the index in the vector. With 8 objects present the page
    // becomes 9 and its contents 10, so the two must be added right after each other, page first.
    const std::size_t contents = objects.size() + 2;
    kids += std::to_string(objects.size() + 1) + " 0 R ";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents " + std::to_string(contents) +
                      " 0 R /Resources " + resources + " >>");
    objects.push_back("<< /Length " + std::to_string(std::strlen(page.content)) + " >>\nstream\n" + page.content +
                      "\nendstream");
  }
  // Fills the place kept above, now that the page numbers are collected.
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(std::size(kImagePages)) + " >>";
  const std::string path = root_.file("images.pdf");
  test::WriteBytes(path, test::AssemblePdf(objects));

  std::string error;
  const auto pdf = OpenDocument(path, error);
  ASSERT_NE(pdf, nullptr) << error;
  for (int page = 0; page < static_cast<int>(std::size(kImagePages)); ++page) {
    SCOPED_TRACE(kImagePages[page].name);
    const std::string prefix = root_.file("images-" + std::to_string(page));
    // Both kinds of smoothing are turned off, for text and for shapes, so that rows can be
    // compared byte for byte with the Rgb24Sharp bands.
    const std::string command = "pdftoppm -r " + std::to_string(kDpi) + " -aa no -aaVector no -f " +
                                std::to_string(page + 1) + " -l " + std::to_string(page + 1) + " -singlefile '" +
                                path + "' '" + prefix + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const auto ppm = OpenDocument(prefix + ".ppm", error);
    ASSERT_NE(ppm, nullptr) << error;
    const PixelSize size = PagePixels(pdf->Pages()[static_cast<std::size_t>(page)], kDpi);
    // The stride computed from this width is used for both renderings, so the widths have to
    // agree.
    ASSERT_EQ(size.width, PagePixels(ppm->Pages()[0], kDpi).width);
    const std::size_t stride = PaddedRow(RowBytes(Format::Rgb24, size.width));
    std::vector<std::uint8_t> whole(stride * static_cast<std::size_t>(size.height));
    ASSERT_TRUE(ppm->RenderBand(0, kDpi, 0, 0, size.width, size.height, Format::Rgb24, whole, stride, error)) << error;
    // Two heights put the band edges at different rows. On a page of 2500 rows, 512 gives five
    // bands and 300 gives nine, with the last hanging over the bottom in both.
    for (const int bandRows : {512, 300}) {
      std::vector<std::uint8_t> band(stride * static_cast<std::size_t>(bandRows));
      std::size_t differing = 0;
      for (int y0 = 0; y0 < size.height; y0 += bandRows) {
        ASSERT_TRUE(pdf->RenderBand(page, kDpi, 0, y0, size.width, bandRows, Format::Rgb24Sharp, band, stride, error))
            << error;
        // Stops at the bottom of the page, because rows of the last band beyond it have no
        // counterpart in the reference.
        for (int row = 0; row < bandRows && y0 + row < size.height; ++row)
          differing += !std::equal(band.begin() + row * stride, band.begin() + row * stride + 3 * size.width,
                                   whole.begin() + (y0 + row) * stride);
      }
      EXPECT_EQ(differing, 0u) << "rows differing from pdftoppm in bands of " << bandRows;
    }
  }
}

// One document per thread, rendering at the same time, gives what each
// gives alone.
TEST(PdfThreads, DocumentsOfTheirOwnRenderConcurrently) {
  constexpr int kBandRows = 300;
  constexpr int kBands = 4;
  struct Job {
    const char* file;
    Format format;
    // Two results for the same work: one from a run with nothing beside it, one from a run next to
    // the other job.
    std::vector<std::uint8_t> alone, together;
  };
  // One job in black and white and one in colour, so different files and formats are rendered at
  // the same time.
  std::vector<Job> jobs = {{"text.pdf", Format::Mono1, {}, {}}, {"photo.pdf", Format::Rgb24, {}, {}}};
  // Opens a document of its own on every call, so the threads share none. A failure leaves the
  // output empty and makes no assertion, since this also runs in the threads.
  const auto render = [](const Job& job, std::vector<std::uint8_t>& out) {
    std::string error;
    const auto document = OpenDocument(ExamplePath(job.file), error);
    if (!document) return;
    const int width = PagePixels(document->Pages()[0], kDpi).width;
    const std::size_t stride = RowBytes(job.format, width);
    const std::size_t bandBytes = stride * kBandRows;
    out.assign(bandBytes * kBands, 0);
    for (int band = 0; band < kBands; ++band) {
      // The part of the output that belongs to this band. The rows have no padding, so the bands
      // follow each other as one piece of 1200 rows.
      const std::span<std::uint8_t> slice(out.data() + band * bandBytes, bandBytes);
      if (!document->RenderBand(0, kDpi, 0, band * kBandRows, width, kBandRows, job.format, slice, stride, error)) {
        // Drops the bands already drawn, so that an incomplete result cannot pass for a full one.
        out.clear();
        return;
      }
    }
  };
  // Finished before any thread starts, so these results cannot be affected by concurrent work.
  for (Job& job : jobs) render(job, job.alone);
  {
    // The destructor of a jthread waits for its thread, so the end of this block makes both
    // results complete before they are read below.
    std::vector<std::jthread> threads;
    // The threads hold references to the jobs and to render, so jobs must not change its size
    // while they run. Each thread writes to its own job alone.
    for (Job& job : jobs) threads.emplace_back([&job, &render] { render(job, job.together); });
  }
  for (const Job& job : jobs) {
    SCOPED_TRACE(job.file);
    // Needed because two failed runs would leave two empty vectors, which compare as equal.
    ASSERT_FALSE(job.alone.empty());
    EXPECT_TRUE(job.alone == job.together);
  }
}

}  // namespace
}  // namespace rh5k::documents
