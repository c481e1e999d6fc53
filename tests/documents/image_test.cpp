// Images as one-page documents: every PNM and PNG encoding of the same
// pixels renders the same, sized by the image's resolution.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "documents/document_files.h"
#include "hosts/documents/document.h"
#include "support/test_root.h"

namespace rh5k::documents {
namespace {

constexpr int kPrinterDpi = 600;
// Tight enough to tell 11811 pixels a metre, 299.9994 dpi, from a flat 300: three pixels are
// 0.72000144 points wide at the first and 0.72 at the second.
constexpr double kPointTolerance = 1e-6;

// Held in red, green, blue order, the reverse of the bytes that RenderBand writes; Check()
// compares them crosswise.
struct Rgb {
  std::uint8_t r, g, b;
};

// Values are 0 to 255. Appending them one by one keeps zero bytes, at which a string made from a C
// literal would end.
std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int v : values) bytes += static_cast<char>(v);
  return bytes;
}

// 16-bit samples, big-endian, each 8-bit value v widened to v * 257.
std::string Wide(std::initializer_list<int> values) {
  std::string bytes;
  // Two equal bytes make v * 257, and 65535 is 255 * 257, so a sample scales back to exactly v:
  // 136 becomes 34952, and 34952 / 65535 is 136 / 255.
  for (int v : values) bytes += Bytes({v, v});
  return bytes;
}

// The three pixel sets, 3 x 2 (10 x 2 for the bitmaps), with Mono1's
// reading of each: 1 = white, grey 128 and above is white.
const std::vector<Rgb> kGreys = {{0, 0, 0}, {255, 255, 255}, {136, 136, 136}, {17, 17, 17}, {34, 34, 34}, {51, 51, 51}};
// One character for each pixel of kGreys: 255 and 136 reach 128 and are white, while 0, 17, 34 and
// 51 are black.
const char* const kGreysMono = "011000";
const std::vector<Rgb> kColours = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {136, 136, 136}, {0, 0, 0}, {255, 255, 255}};
// Green is white while red and blue are black, so the channels are weighted: a plain average would
// give 85 for all three and make them all black.
const char* const kColoursMono = "010101";
const char* const kBitmapMono = "00111111101100000001";  // PBM rows "1100000001" and "0011111110", 1 = black

std::vector<Rgb> BitmapPixels() {
  std::vector<Rgb> pixels;
  // Takes the bitmap's colours from its Mono1 string, so the two expectations cannot drift apart.
  for (const char* bit = kBitmapMono; *bit; ++bit) pixels.push_back(*bit == '1' ? Rgb{255, 255, 255} : Rgb{0, 0, 0});
  return pixels;
}

struct ImageCase {
  const char* name;
  std::string bytes;
  double dpi;  // the resolution the page size must come from
  // The height is not stored; Check() gets it by dividing the number of pixels by this.
  int width;
  // Row by row from the top, as is the mono string, which has one character for each pixel.
  std::vector<Rgb> pixels;
  const char* mono;
};

// These formats carry no resolution, so 600 dpi is expected throughout. The greys are multiples of
// 17, so a maximum of 15 expresses them exactly: 8 * 255 / 15 is 136. Ten pixels do not fill whole
// bytes, so a raw PBM row takes two bytes with six bits of padding: 0xC0 0x40 is 1100000001 and
// then padding.
std::vector<ImageCase> PnmCases() {
  return {
      {"plain PBM", "P1\n10 2\n1 1 0 0 0 0 0 0 0 1\n0 0 1 1 1 1 1 1 1 0\n", 600, 10, BitmapPixels(), kBitmapMono},
      {"plain PBM, bits run together, comments in the header", "P1\n# by hand\n10 # width\n2\n11000000010011111110",
       600, 10, BitmapPixels(), kBitmapMono},
      {"raw PBM, rows padded to bytes", "P4\n10 2\n" + Bytes({0xC0, 0x40, 0x3F, 0x80}), 600, 10, BitmapPixels(),
       kBitmapMono},
      {"plain PGM", "P2\n3 2\n255\n0 255 136\n17 34 51\n", 600, 3, kGreys, kGreysMono},
      {"plain PGM with maximum 15", "P2 3 2 15 0 15 8 1 2 3", 600, 3, kGreys, kGreysMono},
      {"raw PGM", "P5\n3 2\n255\n" + Bytes({0, 255, 136, 17, 34, 51}), 600, 3, kGreys, kGreysMono},
      {"raw PGM of 16-bit samples", "P5\n3 2\n65535\n" + Wide({0, 255, 136, 17, 34, 51}), 600, 3, kGreys, kGreysMono},
      {"plain PPM", "P3\n3 2\n255\n255 0 0  0 255 0  0 0 255\n136 136 136  0 0 0  255 255 255\n", 600, 3, kColours,
       kColoursMono},
      {"plain PPM with maximum 15", "P3 3 2 15 15 0 0 0 15 0 0 0 15 8 8 8 0 0 0 15 15 15", 600, 3, kColours,
       kColoursMono},
      {"raw PPM", "P6\n3 2\n255\n" + Bytes({255, 0, 0, 0, 255, 0, 0, 0, 255, 136, 136, 136, 0, 0, 0, 255, 255, 255}),
       600, 3, kColours, kColoursMono},
      {"raw PPM of 16-bit samples, trailing data ignored",
       "P6\n3 2\n65535\n" + Wide({255, 0, 0, 0, 255, 0, 0, 0, 255, 136, 136, 136, 0, 0, 0, 255, 255, 255}) + "P6 junk",
       600, 3, kColours, kColoursMono},
  };
}

// PNG stores whole pixels per metre: 300 / 0.0254 is 11811.02, which rounds to this.
constexpr std::uint32_t kPerMetreAt300Dpi = 11811;

std::vector<ImageCase> PngCases() {
  // The third value is the unit: 1 is the metre and 0 leaves it unknown. Where the unit is
  // unknown, or where one pixel a metre would make a 3-pixel image about 8504 points wide, the
  // cases expect 600 dpi instead.
  const test::PngPhys at300{kPerMetreAt300Dpi, kPerMetreAt300Dpi, 1};
  // The same six colours as kColours in the same order, so the indexes 0 to 5 in the palette case
  // give those pixels.
  const std::string palette = Bytes({255, 0, 0, 0, 255, 0, 0, 0, 255, 136, 136, 136, 0, 0, 0, 255, 255, 255});
  return {
      {"RGB with pHYs of 300 dpi",
       test::MakePng(3, 2, 2, 8, {Bytes({255, 0, 0, 0, 255, 0, 0, 0, 255}), Bytes({136, 136, 136, 0, 0, 0, 255, 255, 255})},
                     at300),
       11811 * 0.0254, 3, kColours, kColoursMono},
      {"grey", test::MakePng(3, 2, 0, 8, {Bytes({0, 255, 136}), Bytes({17, 34, 51})}), 600, 3, kGreys, kGreysMono},
      {"grey with alpha: transparent pixels are paper",
       test::MakePng(3, 2, 4, 8, {Bytes({0, 255, 99, 0, 136, 255}), Bytes({17, 255, 34, 255, 51, 255})}), 600, 3,
       kGreys, kGreysMono},
      {"palette", test::MakePng(3, 2, 3, 8, {Bytes({0, 1, 2}), Bytes({3, 4, 5})}, {}, palette), 600, 3, kColours,
       kColoursMono},
      {"pHYs without a unit gives only the pixel shape",
       test::MakePng(3, 2, 0, 8, {Bytes({0, 255, 136}), Bytes({17, 34, 51})}, test::PngPhys{1, 1, 0}), 600, 3,
       kGreys, kGreysMono},
      {"pHYs of one pixel a metre is ignored",
       test::MakePng(3, 2, 0, 8, {Bytes({0, 255, 136}), Bytes({17, 34, 51})}, test::PngPhys{1, 1, 1}), 600, 3,
       kGreys, kGreysMono},
  };
}

class ImageDocuments : public test::RootTest {
 protected:
  // A failed ASSERT in here returns from this method alone, so the caller's loop goes on to the
  // next case.
  void Check(const ImageCase& c, DocumentType type) {
    SCOPED_TRACE(c.name);
    // No extension, so the type checked below has to come from the bytes.
    const std::string path = root_.file("image");
    test::WriteBytes(path, c.bytes);
    std::string error;
    const auto document = OpenDocument(path, error);
    ASSERT_NE(document, nullptr) << error;
    EXPECT_EQ(document->Type(), type);
    ASSERT_EQ(document->PageCount(), 1);
    // Rows must be complete: 20 pixels at width 10, or 6 at width 3, give 2.
    const int height = static_cast<int>(c.pixels.size()) / c.width;
    EXPECT_NEAR(document->Pages()[0].widthPt, c.width * 72 / c.dpi, kPointTolerance);
    EXPECT_NEAR(document->Pages()[0].heightPt, height * 72 / c.dpi, kPointTolerance);

    // At the image's own resolution every pixel is copied.
    const int dpi = static_cast<int>(c.dpi + 0.5);
    const std::size_t rgbStride = RowBytes(Format::Rgb24, c.width);
    std::vector<std::uint8_t> rgb(rgbStride * static_cast<std::size_t>(height));
    ASSERT_TRUE(document->RenderBand(0, dpi, 0, 0, c.width, height, Format::Rgb24, rgb, rgbStride, error)) << error;
    const std::size_t monoStride = RowBytes(Format::Mono1, c.width);
    std::vector<std::uint8_t> mono(monoStride * static_cast<std::size_t>(height));
    ASSERT_TRUE(document->RenderBand(0, dpi, 0, 0, c.width, height, Format::Mono1, mono, monoStride, error)) << error;
    for (std::size_t i = 0; i < c.pixels.size(); ++i) {
      // Turns the running index into column and row: at width 10, pixel 13 is column 3 of row 1.
      const std::size_t x = i % static_cast<std::size_t>(c.width);
      const std::size_t y = i / static_cast<std::size_t>(c.width);
      const std::uint8_t* bgr = rgb.data() + y * rgbStride + 3 * x;
      EXPECT_EQ(bgr[0], c.pixels[i].b) << "pixel " << i;
      EXPECT_EQ(bgr[1], c.pixels[i].g) << "pixel " << i;
      EXPECT_EQ(bgr[2], c.pixels[i].r) << "pixel " << i;
      // The leftmost pixel is the highest bit of its byte: x = 9 is bit 0x40 of byte 1.
      const bool white = mono[y * monoStride + x / 8] & (0x80u >> (x % 8));
      EXPECT_EQ(white, c.mono[i] == '1') << "pixel " << i;
    }
  }
};

TEST_F(ImageDocuments, EveryPnmEncodingGivesTheSamePixels) {
  for (const ImageCase& c : PnmCases()) Check(c, DocumentType::Pnm);
}

TEST_F(ImageDocuments, EveryPngKindGivesTheSamePixels) {
  for (const ImageCase& c : PngCases()) Check(c, DocumentType::Png);
}

TEST_F(ImageDocuments, GreyThresholdIsHalfWay) {
  const std::string path = root_.file("threshold.pgm");
  // The two values on either side of the limit: 127 must be black and 128 white.
  test::WriteBytes(path, "P5 2 1 255\n" + Bytes({127, 128}));
  std::string error;
  const auto document = OpenDocument(path, error);
  ASSERT_NE(document, nullptr) << error;
  std::vector<std::uint8_t> mono(1);
  // A PGM has no resolution and is taken as 600 dpi, so at this resolution its two pixels come out
  // unscaled.
  ASSERT_TRUE(document->RenderBand(0, kPrinterDpi, 0, 0, 2, 1, Format::Mono1, mono, 1, error)) << error;
  EXPECT_EQ(mono[0], 0x7F);  // black, white, then the surplus bits white
}

// image.png: 240 x 120 at 300 dpi, red, green and blue bars over a grey ramp.
TEST(ImageScaling, PrinterResolutionRepeatsEachPixelTwice) {
  std::string error;
  const auto document = OpenDocument(test::ExamplePath("image.png"), error);
  ASSERT_NE(document, nullptr) << error;
  constexpr int kWidth = 240, kHeight = 120, kNativeDpi = 300;
  // 240 pixels at 300 dpi are 57.6 points, which make 480 pixels at 600 dpi.
  const PixelSize printed = PagePixels(document->Pages()[0], kPrinterDpi);
  ASSERT_EQ(printed.width, 2 * kWidth);
  ASSERT_EQ(printed.height, 2 * kHeight);

  std::vector<std::uint8_t> native(3 * kWidth * kHeight);
  ASSERT_TRUE(document->RenderBand(0, kNativeDpi, 0, 0, kWidth, kHeight, Format::Rgb24, native, 3 * kWidth, error));
  // Points at the blue byte of a pixel in the unscaled rendering, which serves as the reference
  // for the scaled band below.
  const auto at = [&](int x, int y) { return native.data() + 3 * (y * kWidth + x); };
  const std::uint8_t red[] = {0, 0, 255}, green[] = {0, 255, 0}, blue[] = {255, 0, 0};
  EXPECT_TRUE(std::equal(red, red + 3, at(0, 0)));
  EXPECT_TRUE(std::equal(green, green + 3, at(kWidth / 2, 10)));
  // The last pixel of the upper half, just above the grey ramp.
  EXPECT_TRUE(std::equal(blue, blue + 3, at(kWidth - 1, kHeight / 2 - 1)));
  // The ramp runs from black at the left edge to white at the right.
  EXPECT_EQ(at(0, kHeight - 1)[0], 0);
  EXPECT_EQ(at(kWidth - 1, kHeight - 1)[0], 255);

  // A band in the middle of the page at the printer's resolution.
  constexpr int kX = 101, kY = 77, kBandWidth = 250, kBandHeight = 90;
  // The band starts at odd coordinates, so its first column and row are the second copy of an
  // image pixel. A renderer that started its scaling anew at the band's corner would be off by one
  // copy.
  std::vector<std::uint8_t> band(3 * kBandWidth * kBandHeight);
  ASSERT_TRUE(document->RenderBand(0, kPrinterDpi, kX, kY, kBandWidth, kBandHeight, Format::Rgb24, band,
                                   3 * kBandWidth, error));
  // Halving the page coordinate gives the source pixel: the band's first pixel, page (101, 77),
  // must equal image pixel (50, 38), and the next one, page (102, 77), must equal (51, 38).
  for (int y = 0; y < kBandHeight; ++y)
    for (int x = 0; x < kBandWidth; ++x)
      ASSERT_TRUE(std::equal(band.data() + 3 * (y * kBandWidth + x), band.data() + 3 * (y * kBandWidth + x) + 3,
                             at((kX + x) / 2, (kY + y) / 2)))
          << x << ", " << y;
}

}  // namespace
}  // namespace rh5k::documents
