// Opening documents: each page's own size and orientation, and clear errors
// for everything that cannot be opened or rendered.
#include <cstdint>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "documents/document_files.h"
#include "hosts/documents/document.h"
#include "support/test_root.h"

namespace rh5k::documents {
namespace {

using ::testing::HasSubstr;
using test::ExamplePath;

// Sizes are in points. At 600 dpi, 0.01 point is less than a tenth of a pixel, so a difference
// within it cannot move a page edge visibly.
constexpr double kPointTolerance = 0.01;
constexpr double kA4Width = 595.276;
constexpr double kA4Height = 841.89;

struct PageCase {
  const char* name;
  const char* file;
  int pageCount;
  // Counted from zero and less than pageCount, because the test uses it as an index into Pages().
  int page;
  // Width and height are those of the page as it is seen, after /Rotate: the Letter page turned by
  // 90 is listed as 792 x 612.
  double widthPt;
  double heightPt;
  int rotate;
  Orientation orientation;
};

// PDF pages become landscape in two ways here, by a wide MediaBox with rotate 0 and by /Rotate 90,
// so both the size and the angle have to be right. Images get their size from pixels * 72 / dpi:
// 240 x 120 at 300 dpi is 57.6 x 28.8 points, and 64 x 32 at 600 dpi is 7.68 x 3.84.
const PageCase kPageCases[] = {
    {"text page 1", "text.pdf", 2, 0, kA4Width, kA4Height, 0, Orientation::Portrait},
    {"text page 2", "text.pdf", 2, 1, kA4Width, kA4Height, 0, Orientation::Portrait},
    {"gradient", "gradient.pdf", 1, 0, kA4Width, kA4Height, 0, Orientation::Portrait},
    {"photo", "photo.pdf", 1, 0, kA4Width, kA4Height, 0, Orientation::Portrait},
    {"mixed A4 portrait", "mixed.pdf", 4, 0, kA4Width, kA4Height, 0, Orientation::Portrait},
    {"mixed Letter portrait", "mixed.pdf", 4, 1, 612, 792, 0, Orientation::Portrait},
    {"mixed A4 landscape by its MediaBox", "mixed.pdf", 4, 2, kA4Height, kA4Width, 0, Orientation::Landscape},
    {"mixed Letter landscape by /Rotate 90", "mixed.pdf", 4, 3, 792, 612, 90, Orientation::Landscape},
    {"PNG sized by its pHYs of 300 dpi", "image.png", 1, 0, 240 * 72 / 300.0, 120 * 72 / 300.0, 0,
     Orientation::Landscape},
    {"PBM without a resolution at 600 dpi", "image.pbm", 1, 0, 64 * 72 / 600.0, 32 * 72 / 600.0, 0,
     Orientation::Landscape},
};

TEST(DocumentPages, EachPageHasItsOwnSizeAndOrientation) {
  for (const PageCase& c : kPageCases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const auto document = OpenDocument(ExamplePath(c.file), error);
    // An ASSERT, since the lines below dereference the document.
    ASSERT_NE(document, nullptr) << error;
    // Has to hold before the page is indexed on the next line.
    ASSERT_EQ(document->PageCount(), c.pageCount);
    const PageInfo& page = document->Pages()[static_cast<std::size_t>(c.page)];
    EXPECT_NEAR(page.widthPt, c.widthPt, kPointTolerance);
    EXPECT_NEAR(page.heightPt, c.heightPt, kPointTolerance);
    EXPECT_EQ(page.rotate, c.rotate);
    EXPECT_EQ(page.orientation, c.orientation);
  }
}

// Cutting off the fraction would give 4960 x 7015 for A4. A resolution of 0 gives a width of 0.
TEST(DocumentPages, PixelSizeRoundsToTheNearestPixel) {
  const PageInfo a4{kA4Width, kA4Height, 0, Orientation::Portrait};
  EXPECT_EQ(PagePixels(a4, 600).width, 4961);  // 4960.6
  EXPECT_EQ(PagePixels(a4, 600).height, 7016);  // 7015.75
  EXPECT_EQ(PagePixels(a4, 0).width, 0);
}

struct BrokenCase {
  const char* name;
  std::string bytes;  // the file's contents
  // A part of the expected message, so the words around it may change without breaking the case.
  const char* expected;
};

// A PDF normally ends with its cross-reference data and trailer, so the first half of the file has
// lost the means by which its objects are found.
std::string TruncatedTextPdf() {
  const std::string whole = test::ReadBytes(ExamplePath("text.pdf"));
  return whole.substr(0, whole.size() / 2);
}

// Standard security handler whose passwords the empty password does not open.
std::string EncryptedPdf() {
  // The objects are listed in the order of their numbers, starting at 1, so the encryption
  // dictionary is object 4, as the trailer text in the second argument says. /O and /U are 64 hex
  // digits, 32 bytes each.
  return test::AssemblePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
                            "<< /Filter /Standard /V 1 /R 2 /O <" + std::string(64, '1') + "> /U <" +
                                std::string(64, '2') + "> /P -4 >>"},
                           "/Encrypt 4 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]");
}

std::string PdfWithoutPages() {
  // The page tree is well formed but empty, which has to be told apart from a damaged file.
  return test::AssemblePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"});
}

std::string PngWithDamagedHeader() {
  std::string png = test::ReadBytes(ExamplePath("image.png"));
  // Eight signature bytes, four of length and four of chunk type put the IHDR data at byte 16. The
  // width fills bytes 16 to 19, so byte 20 is the top byte of the height.
  png[20] = static_cast<char>(png[20] ^ 0x40);  // inside IHDR: its CRC no longer matches
  return png;
}

// Built at run time because some cases are cut from the example files. The two short plain PBMs
// fail at different checks: 4 x 2 pixels need at least 8 characters, and "0101" with its newline
// has 5, while "0101 011" with its newline has 9 but holds just 7 samples.
std::vector<BrokenCase> BrokenCases() {
  return {
      {"empty file", "", "is empty"},
      {"garbage", "\x13\x37 not a document at all \xff\xfe", "not a PDF, PNG or PBM/PGM/PPM"},
      {"PDF cut in half", TruncatedTextPdf(), "damaged"},
      {"PDF header and nothing else", "%PDF-1.7\n", "damaged"},
      {"encrypted PDF", EncryptedPdf(), "needs a password"},
      {"PDF without pages", PdfWithoutPages(), "no pages"},
      {"PPM declaring 4000x4000 with ten bytes of samples", "P6\n4000 4000\n255\n0123456789", "only 10 follow"},
      {"PGM declaring more than the memory limit", "P5 1000000 1000000 255\n", "too large"},
      {"PBM dimension beyond the limit", "P4 99999999999999999999 1\n", "width and height"},
      {"PGM with maximum 0", "P5 1 1 0\n", "maximum sample value"},
      {"plain PGM sample above its maximum", "P2 2 1 10\n3 11\n", "missing or out of range"},
      {"plain PBM with too few samples", "P1 4 2\n0101 011", "missing or out of range"},
      {"plain PBM shorter than its samples could be", "P1 4 2\n0101", "only 5 follow"},
      {"raw PGM header without its final whitespace", "P5 1 1 255", "single whitespace"},
      {"PNG cut short", test::ReadBytes(ExamplePath("image.png")).substr(0, 60), "cannot read image"},
      {"PNG with a damaged header", PngWithDamagedHeader(), "cannot read image"},
  };
}

class DocumentErrors : public test::RootTest {};

TEST_F(DocumentErrors, BrokenInputsAreRefusedWithAReason) {
  int index = 0;
  for (const BrokenCase& c : BrokenCases()) {
    SCOPED_TRACE(c.name);
    // A new name for each case. It has no extension, so the type can only be found from the
    // contents.
    const std::string path = root_.file("broken" + std::to_string(index++));
    test::WriteBytes(path, c.bytes);
    std::string error;
    // An EXPECT, so the remaining cases still run after one fails.
    EXPECT_EQ(OpenDocument(path, error), nullptr);
    EXPECT_THAT(error, HasSubstr(c.expected));
  }
}

TEST_F(DocumentErrors, MissingFileAndDirectoryAreNamed) {
  std::string error;
  EXPECT_EQ(OpenDocument(root_.file("absent.pdf"), error), nullptr);
  // The quote after the name checks that the message ends the quoted path there.
  EXPECT_THAT(error, HasSubstr("absent.pdf': no such file"));
  // This path exists but is the test's own directory and not a file.
  EXPECT_EQ(OpenDocument(root_.path(), error), nullptr);
  EXPECT_THAT(error, HasSubstr("directory"));
}

struct BandCase {
  const char* name;
  int page;
  int dpi;
  int x;
  int y;
  int width;
  int height;
  std::size_t bytesPerLine;
  // Held apart from bytesPerLine so that a case can spoil one and leave the other valid.
  std::size_t bufferBytes;
  const char* expected;
};

constexpr std::size_t kRow = 128;  // bytes per line for 1000 Mono1 pixels, padded
// Each case spoils one argument of a valid request. 1000 Mono1 pixels take 125 bytes, so a line of
// 124 is too short. The last row needs no padding, so ten rows need 128 * 9 + 125 = 1277 bytes,
// and the last case gives 1276.
const BandCase kBandCases[] = {
    {"negative page", -1, 600, 0, 0, 1000, 10, kRow, kRow * 10, "out of range"},
    {"page past the end", 2, 600, 0, 0, 1000, 10, kRow, kRow * 10, "the document has 2 page(s)"},
    {"zero dpi", 0, 0, 0, 0, 1000, 10, kRow, kRow * 10, "resolution"},
    {"dpi above the maximum", 0, kMaxDpi + 1, 0, 0, 1000, 10, kRow, kRow * 10, "resolution"},
    {"negative x", 0, 600, -1, 0, 1000, 10, kRow, kRow * 10, "band"},
    {"zero height", 0, 600, 0, 0, 1000, 0, kRow, kRow * 10, "band"},
    {"rows shorter than the width", 0, 600, 0, 0, 1000, 10, 124, kRow * 10, "bytesPerLine"},
    {"buffer one byte short", 0, 600, 0, 0, 1000, 10, kRow, kRow * 9 + 124, "too small"},
};

TEST(DocumentBands, BadRequestsAreRefused) {
  std::string error;
  const auto document = OpenDocument(ExamplePath("text.pdf"), error);
  ASSERT_NE(document, nullptr) << error;
  for (const BandCase& c : kBandCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> buffer(c.bufferBytes);
    // Without this, a message left by the previous case could satisfy the check below.
    error.clear();
    EXPECT_FALSE(document->RenderBand(c.page, c.dpi, c.x, c.y, c.width, c.height, Format::Mono1, buffer,
                                      c.bytesPerLine, error));
    EXPECT_THAT(error, HasSubstr(c.expected));
  }
}

TEST(DocumentBands, ExactBufferAndRowPaddingAreHonoured) {
  std::string error;
  const auto document = OpenDocument(ExamplePath("text.pdf"), error);
  ASSERT_NE(document, nullptr) << error;
  constexpr int kWidth = 1001;  // 126 bytes, the last holding one pixel
  constexpr int kHeight = 4;
  constexpr std::uint8_t kMarker = 0xA5;
  // No padding after the last row: the exact minimum is enough.
  std::vector<std::uint8_t> buffer(kRow * (kHeight - 1) + RowBytes(Format::Mono1, kWidth), kMarker);
  ASSERT_TRUE(document->RenderBand(0, 600, 0, 0, kWidth, kHeight, Format::Mono1, buffer, kRow, error)) << error;
  for (std::size_t row = 0; row < kHeight; ++row) {
    // Byte 125 holds pixel 1000 in its top bit and seven surplus bits, so 0xFF means that the
    // whole byte was written as white over the marker.
    EXPECT_EQ(buffer[row * kRow + 125], 0xFF) << "margin pixel and surplus bits are white";
    // The buffer has 128 * 3 + 126 = 510 bytes, so for the last row index 510 would lie past its
    // end.
    if (row + 1 < kHeight) {
      EXPECT_EQ(buffer[row * kRow + 126], kMarker) << "padding untouched";
    }
  }
}

TEST(DocumentBands, BandBeyondThePageIsPaper) {
  std::string error;
  const auto document = OpenDocument(ExamplePath("text.pdf"), error);
  ASSERT_NE(document, nullptr) << error;
  // Rows count from 0, so page.height is the first row below the page and the whole band lies off
  // it.
  const PixelSize page = PagePixels(document->Pages()[0], 600);
  // Filled with 0, which is black, so the white expected below must have been written by the call.
  // A row is 10 pixels of 3 bytes.
  std::vector<std::uint8_t> buffer(30 * 10, 0);
  ASSERT_TRUE(document->RenderBand(0, 600, 0, page.height, 10, 10, Format::Rgb24, buffer, 30, error)) << error;
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(30 * 10, 0xFF));
}

}  // namespace
}  // namespace rh5k::documents
