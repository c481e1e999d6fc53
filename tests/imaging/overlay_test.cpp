// Overlay pictures made into watermark bitmaps: fitting a BMP into the page
// and the whole chain from a user's picture to a 1-bit file.
#include <gtest/gtest.h>

#include <Magick++.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "bmp_files.h"
#include "imaging/bmp_convert.h"
#include "imaging/bmp_format.h"
#include "imaging/bmp_read.h"
#include "imaging/bmp_tile.h"
#include "imaging/overlay.h"
#include "imaging/scale.h"
#include "platform/folders.h"
#include "support/log_capture.h"
#include "support/test_root.h"

namespace rh5k::test {
namespace {

using MagickLib::Quantum;  // named by GraphicsMagick's scaling macros

// An 8-bit grey BMP of width x height whose picture line y (top 0) is filled
// by value(x, y).
template <typename Value>
Bytes GreyBmp(int width, int height, Value value) {
  std::vector<Bytes> lines;
  for (int k = 0; k < height; ++k) {
    Bytes line(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x) line[x] = static_cast<std::uint8_t>(value(x, height - 1 - k));
    lines.push_back(std::move(line));
  }
  return EncodeBmp(Spec(8, width, height, std::move(lines), GreyPalette()));
}

// Pixel (x, y), top line 0, of a 1-bit or 8-bit BMP: the stored value.
std::uint32_t PixelAt(const BmpImage& image, int x, int y) {
  return BmpGetPixel(image.Line(static_cast<size_t>(image.headers.height - 1 - y)),
                     image.headers.bitCount, static_cast<size_t>(x));
}

size_t FilesIn(const std::string& dir) {
  if (!std::filesystem::exists(dir)) return 0;
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

class FitTest : public RootTest {
 protected:
  std::string Source(const Bytes& bmp) {
    const std::string path = root_.file("source.bmp");
    WriteFile(path, bmp);
    return path;
  }
  iBitmap bitmap_;
};

TEST_F(FitTest, ChecksEndTheCallWithTheirCodes) {
  const std::string good = Source(GreyBmp(10, 10, [](int, int) { return 0; }));
  const std::string out = root_.file("out.bmp");
  const std::string shortFile = root_.file("short.bmp");
  WriteFile(shortFile, Bytes(20, 0));
  Bytes noWidth = GreyBmp(10, 10, [](int, int) { return 0; });
  noWidth[18] = 0;  // biWidth low byte: width 0
  const std::string zeroWidth = root_.file("zero.bmp");
  WriteFile(zeroWidth, noWidth);
  Bytes badDepth = GreyBmp(10, 10, [](int, int) { return 0; });
  badDepth[28] = 7;  // no line length for 7 bits
  const std::string depth7 = root_.file("depth7.bmp");
  WriteFile(depth7, badDepth);

  struct Case {
    const char* name;
    std::string source, target;
    double ratio;
    int dstScale;
    int rc;
  };
  const Case cases[] = {
      {"no source name", "", out, 1.0, 1, -7},
      {"no target name", good, "", 1.0, 1, -7},
      {"resolution factor 0", good, out, 1.0, 0, -7},
      {"resolution factor 3", good, out, 1.0, 3, -7},
      {"ratio 0", good, out, 0.0, 1, -7},
      {"negative ratio", good, out, -1.0, 1, -7},
      {"missing source", root_.file("none.bmp"), out, 1.0, 1, -4},
      {"short header", shortFile, out, 1.0, 1, -5},
      {"width 0", zeroWidth, out, 1.0, 1, -3},
      {"depth without lines", depth7, out, 1.0, 1, -3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(iBitmap_BMPFitRatioScale(bitmap_, c.source, c.target, 100, 100, c.ratio, c.dstScale, 2),
              c.rc)
        << c.name;
  }
  EXPECT_EQ(iBitmap_BMPFitRatioScale(bitmap_, good, out, 100, 100, 1.0, 2, 2), 1);
}

TEST_F(FitTest, TargetSizeFollowsResizeModeAndRatio) {
  // Top half white, bottom half black: the line order must survive scaling,
  // and a line the scaler left out would show as black at the top.
  const std::string source = Source(GreyBmp(100, 50, [](int, int y) { return y < 25 ? 255 : 0; }));
  struct Case {
    int width, height;
    double ratio;
    int wResize;
    int expectW, expectH;
  };
  const Case cases[] = {
      {250, 70, 1.0, 0, 100, 50},  // own size
      {250, 70, 1.0, 1, 100, 50},  // tiled later: own size here
      {250, 70, 1.0, 2, 140, 70},  // the height limits; 50 x 1.4 is exactly 70
      {50, 200, 1.0, 2, 50, 25},   // the width limits: shrinks
      {250, 70, 0.5, 0, 70, 35},   // any other ratio: the fit times the ratio
      {250, 70, 0.5, 2, 140, 70},  // ... but a fit ignores it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " ratio " << c.ratio
                                      << " resize " << c.wResize);
    const std::string out = root_.file("fit.bmp");
    ASSERT_EQ(iBitmap_BMPFitRatioScale(bitmap_, source, out, c.width, c.height, c.ratio, 1, c.wResize), 1);
    BmpImage image;
    ASSERT_EQ(ReadBmpFile(out, image), 1);
    EXPECT_EQ(image.headers.width, c.expectW);
    EXPECT_EQ(image.headers.height, c.expectH);
    EXPECT_EQ(image.headers.bitCount, 8);
    EXPECT_EQ(image.dpi, 600);
    const int h = image.headers.height;
    for (int y = 0; y < h; ++y) {
      // Every line holds the picture: white above the middle, black below.
      if (y < h / 2 - 1) {
        ASSERT_EQ(PixelAt(image, c.expectW - 1, y), 255u) << y;
      } else if (y > h / 2) {
        ASSERT_EQ(PixelAt(image, 0, y), 0u) << y;
      }
    }
  }
}

// Float factors can leave the scaler a line short (7 lines to 31): the last
// line is repeated rather than the file's zero (black) line left at the top.
TEST_F(FitTest, EveryTargetLineIsWritten) {
  const std::string source = Source(GreyBmp(4, 7, [](int, int y) { return y < 3 ? 255 : 0; }));
  const std::string out = root_.file("fit.bmp");
  ASSERT_EQ(iBitmap_BMPFitRatioScale(bitmap_, source, out, 10000, 31, 1.0, 1, 2), 1);
  BmpImage image;
  ASSERT_EQ(ReadBmpFile(out, image), 1);
  ASSERT_EQ(image.headers.width, 17);
  ASSERT_EQ(image.headers.height, 31);
  EXPECT_EQ(PixelAt(image, 0, 0), 255u);
  EXPECT_EQ(PixelAt(image, 16, 30), 0u);
}

// A picture larger than one block of lines (2016 of 3200 bytes), enlarged
// by 1.25: the first block's last target line leans on the second block's
// first line, and the result equals the picture scaled in one piece.
TEST_F(FitTest, BlocksGiveThePictureScaledInOnePiece) {
  constexpr int kW = 3200, kH = 2048, kFitW = 4000, kFitH = 2560;
  static_assert(size_t{kW} * kH > kBmpBlockBytes);
  const auto value = [](int x, int y) { return (x * 7 + y * 13) % 251; };
  const std::string source = Source(GreyBmp(kW, kH, value));
  const std::string out = root_.file("big.bmp");
  ASSERT_EQ(iBitmap_BMPFitRatioScale(bitmap_, source, out, kFitW, kFitH, 1.0, 1, 2), 1);
  BmpImage ours;
  ASSERT_EQ(ReadBmpFile(out, ours), 1);
  ASSERT_EQ(ours.headers.width, kFitW);
  ASSERT_EQ(ours.headers.height, kFitH);

  BmpImage src;
  ASSERT_EQ(ReadBmpFile(source, src), 1);
  Bytes whole(ours.pixels.size() + 2 * ours.lineBytes, 0);
  iBitmap one;
  const int made = iBitmap_ScaleProcess(one, src.pixels, kW, kH, static_cast<int>(src.lineBytes), kH,
                                        whole, kFitW, static_cast<int>(ours.lineBytes),
                                        float(kFitW) / kW, float(kFitH) / kH, 8);
  iBitmap_ScaleProcess(one);
  ASSERT_GE(made, kFitH);
  whole.resize(ours.pixels.size());
  EXPECT_TRUE(whole == ours.pixels);
}

class OverlayTest : public RootTest {
 protected:
  static void SetUpTestSuite() { Magick::InitializeMagick(nullptr); }

  // 40 x 20, black above line 10, white below, as a 24-bit BMP or a PNG.
  static constexpr int kW = 40, kH = 20;
  static bool Black(int, int y) { return y < kH / 2; }

  std::string BmpSource() {
    std::vector<Bytes> lines;
    for (int k = 0; k < kH; ++k)
      lines.emplace_back(size_t{3} * kW, Black(0, kH - 1 - k) ? 0 : 255);
    const std::string path = root_.file("picture.BMP");
    WriteFile(path, EncodeBmp(Spec(24, kW, kH, std::move(lines))));
    return path;
  }
  std::string PngSource() {
    Magick::Image image(Magick::Geometry(kW, kH), Magick::Color("white"));
    image.modifyImage();
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (Black(x, y)) image.pixelColor(x, y, Magick::Color(0, 0, 0));
    const std::string path = root_.file("picture.png");
    image.write("PNG:" + path);
    return path;
  }
  std::string TempDir() const { return rh5k::platform::KnownFolder(rh5k::platform::Folder::Temp); }

  int Create(const std::string& source, const std::string& target, int width, int height,
             int wResize, int method, unsigned options) {
    return MISC_CreateOverlayWM(source, target, width, height, 1, 100, 4, table_, kTable, kTable, 2,
                                wResize, method, options);
  }

  static constexpr int kTable = 16;
  const Bytes table_ = Bytes(kTable * kTable, 128);
};

TEST_F(OverlayTest, PicturesBecomeOneBitBitmaps) {
  struct Case {
    const char* name;
    int wResize, method;
    unsigned options;
    int expectW, expectH;
  };
  // Asked for 100 x 100.
  const Case cases[] = {
      {"own size, halftone", 0, 0, kOverlayDriverOptions, kW, kH},
      {"fit keeps the aspect", 2, 0, kOverlayDriverOptions, 100, 50},
      {"tiled fills the page", 1, 1, kOverlayDriverOptions, 100, 100},
      {"line art", 0, 0, kOverlayLineart, kW, kH},
  };
  const std::string sources[] = {BmpSource(), PngSource()};
  const size_t tempsBefore = FilesIn(TempDir());
  for (const std::string& source : sources) {
    for (const Case& c : cases) {
      SCOPED_TRACE(source + ": " + c.name);
      const std::string target = root_.file("wm.bmp");
      ASSERT_EQ(Create(source, target, 100, 100, c.wResize, c.method, c.options), 1);
      BmpImage image;
      ASSERT_EQ(ReadBmpFile(target, image), 1);
      ASSERT_EQ(image.headers.bitCount, 1);
      ASSERT_EQ(image.headers.width, c.expectW);
      ASSERT_EQ(image.headers.height, c.expectH);
      // The picture stands upright; tiles repeat it every kH lines.
      const int period = c.method == kOverlayMethodTile ? kH : c.expectH;
      for (int y = 0; y < c.expectH; ++y) {
        const int row = y % period;
        if (row == period / 2 - 1 || row == period / 2) continue;  // the scaled edge
        const std::uint32_t expect = row < period / 2 ? 0 : 1;
        for (int x = 0; x < c.expectW; x += 7) ASSERT_EQ(PixelAt(image, x, y), expect) << x << "," << y;
      }
      EXPECT_EQ(FilesIn(TempDir()), tempsBefore);
    }
  }
}

TEST_F(OverlayTest, FailuresReturnTheirCodesAndLeaveNothingBehind) {
  const std::string source = BmpSource();
  const std::string target = root_.file("wm.bmp");
  struct Case {
    const char* name;
    std::string source, target;
    int width, height, method;
    int rc;
  };
  const Case cases[] = {
      {"no source name", "", target, 100, 100, 0, -7},
      {"no target name", source, "", 100, 100, 0, -7},
      {"width 0", source, target, 0, 100, 0, -7},
      {"height 0", source, target, 100, 0, 0, -7},
      {"method 2", source, target, 100, 100, 2, -7},
      {"missing source", root_.file("none.png"), target, 100, 100, 0, -4},
  };
  const size_t tempsBefore = FilesIn(TempDir());
  for (const Case& c : cases) {
    EXPECT_EQ(MISC_CreateOverlayWM(c.source, c.target, c.width, c.height, 1, 100, 4, table_, kTable,
                                   kTable, 2, 0, c.method, kOverlayDriverOptions),
              c.rc)
        << c.name;
  }
  // A step failing half way (a table the halftone refuses) removes its
  // temporary files and writes no target.
  const Bytes small(8 * 8, 128);
  EXPECT_EQ(MISC_CreateOverlayWM(source, target, 100, 100, 1, 100, 4, small, 8, 8, 2, 0, 0,
                                 kOverlayDriverOptions),
            -7);
  // So does a picture that is no picture.
  const std::string junk = root_.file("junk.png");
  WriteFile(junk, Bytes(100, 0x42));
  EXPECT_EQ(Create(junk, target, 100, 100, 0, 0, kOverlayDriverOptions), -1);
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_EQ(FilesIn(TempDir()), tempsBefore);
}

// Sets a BMP's width and height fields.
void ClaimSize(Bytes& bmp, std::uint32_t width, std::uint32_t height) {
  for (int i = 0; i < 4; ++i) {
    bmp[18 + i] = static_cast<std::uint8_t>(width >> (8 * i));
    bmp[22 + i] = static_cast<std::uint8_t>(height >> (8 * i));
  }
}

// A header claiming more than its file holds, or a picture far larger than
// the page, is refused before any step writes a file of that size.
TEST_F(OverlayTest, PicturesTooLargeForTheirFileOrThePageAreRefused) {
  const std::string target = root_.file("wm.bmp");
  Bytes lying = GreyBmp(40, 20, [](int, int) { return 0; });
  ClaimSize(lying, 100000, 100000);
  const std::string lyingPath = root_.file("lying.bmp");
  WriteFile(lyingPath, lying);

  // 1 bit, 8192 x 8000: an honest 8 MB file, but 65 million pixels for a
  // page of 100 x 100.
  const int bigW = 8192, bigH = 8000;
  std::vector<Bytes> lines(bigH, Bytes(bigW / 8, 0xAA));
  const std::string bigPath = root_.file("big.bmp");
  WriteFile(bigPath, EncodeBmp(Spec(1, bigW, bigH, std::move(lines), Bytes{0, 0, 0, 0, 255, 255, 255, 0})));

  const size_t tempsBefore = FilesIn(TempDir());
  LogCapture log;
  EXPECT_EQ(Create(lyingPath, target, 100, 100, 0, 0, kOverlayDriverOptions), -5);
  EXPECT_EQ(Create(bigPath, target, 100, 100, 0, 0, kOverlayDriverOptions), -3);
  EXPECT_TRUE(log.Contains("overlay picture " + bigPath + " refused"));
  EXPECT_TRUE(log.Contains("8192 x 8000"));
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_EQ(FilesIn(TempDir()), tempsBefore);
}

// Each step refuses lines its source does not hold before creating its target.
TEST_F(OverlayTest, StepsRefuseHeadersLongerThanTheirFile) {
  Bytes lying = GreyBmp(40, 20, [](int, int) { return 0; });
  ClaimSize(lying, 3000, 3000);
  const std::string source = root_.file("lying.bmp");
  WriteFile(source, lying);
  iBitmap bitmap;
  const std::string gray = root_.file("gray.bmp"), fit = root_.file("fit.bmp"),
                    tiled = root_.file("tiled.bmp");
  EXPECT_EQ(iBitmap_ConvertToGray(bitmap, source, gray), -5);
  EXPECT_EQ(iBitmap_BMPFitRatioScale(bitmap, source, fit, 100, 100, 1.0, 1, 0), -5);
  EXPECT_EQ(iBitmap_BMPTiledImage(bitmap, source, tiled, 100, 100), -5);
  for (const std::string& out : {gray, fit, tiled}) EXPECT_FALSE(std::filesystem::exists(out)) << out;
}

// The BMP size fields are 32 bits; a picture they cannot describe is not made.
TEST_F(OverlayTest, CreateRefusesPicturesBeyondTheSizeFields) {
  iBitmap bitmap;
  const std::string path = root_.file("huge.bmp");
  EXPECT_EQ(iBitmap_CreateBMP(bitmap, path, 24, 600, 40000, 40000), -3);
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(OverlayTest, DiagnosticLogKeepsACopyOfEachStep) {
  const std::string source = BmpSource();
  LogCapture log;
  ASSERT_EQ(Create(source, root_.file("wm.bmp"), 100, 100, 0, 0, kOverlayDriverOptions), 1);
  ASSERT_EQ(Create(source, root_.file("wm2.bmp"), 100, 100, 1, 1, kOverlayLineart), 1);
  std::vector<std::string> kept;
  for (const auto& entry : std::filesystem::directory_iterator(TempDir())) {
    const std::string name = entry.path().filename().string();
    for (const char* suffix : {"1gray.bmp", "2density.bmp", "3scale.bmp", "4FillUp.bmp",
                               "5halftone.bmp", "6bw.bmp"})
      if (name.ends_with(suffix)) kept.push_back(suffix);
  }
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{"1gray.bmp", "1gray.bmp", "2density.bmp", "3scale.bmp",
                                            "4FillUp.bmp", "5halftone.bmp", "6bw.bmp"}));
  EXPECT_TRUE(log.Contains("rc = 1"));
}

}  // namespace
}  // namespace rh5k::test
