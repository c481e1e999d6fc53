// The watermark bitmap: loading it from its file and stamping it onto pages
// at each position, cut where it leaves the page.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "band_fixture.h"
#include "imaging/bmp_files.h"
#include "pipeline/watermark.h"
#include "support/test_root.h"

namespace {

using band_test::Bilevel;
using band_test::Bytes;
using band_test::ToBuffer;
using Ink = std::function<bool(int x, int y)>;

constexpr size_t kPixelOffset = 62;  // 1-bit file: headers and two colours

// A 1-bit BMP file of width x height; ink(x, y), top line 0, is black. Bits
// beyond the width are black too, so a stamp that takes them shows it.
Bytes WatermarkFile(int width, int height, const Ink& ink) {
  std::vector<Bytes> lines;
  const size_t bytes = (static_cast<size_t>(width) + 7) / 8;
  for (int k = 0; k < height; ++k) {
    const int y = height - 1 - k;
    Bytes line(bytes, 0x00);
    for (int x = 0; x < width; ++x)
      if (!ink(x, y)) line[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    lines.push_back(std::move(line));
  }
  return rh5k::test::EncodeBmp(
      rh5k::test::Spec(1, width, height, std::move(lines), {0, 0, 0, 0, 255, 255, 255, 0}, 2));
}

class WatermarkTest : public rh5k::test::RootTest {
 protected:
  WatermarkImage Load(int width, int height, const Ink& ink) {
    const std::string path = root_.file("wm.bmp");
    rh5k::test::WriteFile(path, WatermarkFile(width, height, ink));
    WatermarkImage image;
    EXPECT_TRUE(WM_LoadBitmap(path, image));
    return image;
  }

  // A white page of width x height with lineBytes a line.
  static PAGE_JOB Page(DWORD width, DWORD height, DWORD lineBytes) {
    PAGE_JOB job;
    job.fmWidth = width;
    job.fmHeight = height;
    job.fmWidthBytes = lineBytes;
    job.lpRawData = ToBuffer(Bytes(std::size_t{lineBytes} * height, 0xFF));
    return job;
  }
};

// Mostly black, with a pattern that shows any shift or flip.
bool Pattern(int x, int y) { return (x * 3 + y) % 4 != 0; }

TEST_F(WatermarkTest, LoadedRowsStartWithTheTopLine) {
  const Ink ink = [](int x, int y) { return x == y; };
  const WatermarkImage image = Load(8, 5, ink);
  for (int y = 0; y < 5; ++y)
    EXPECT_EQ(image.file.at(kPixelOffset + 4 * static_cast<size_t>(y)),
              static_cast<std::uint8_t>(~(0x80 >> y)))
        << y;
}

TEST_F(WatermarkTest, LoadRefusesFilesThatAreNotWholeBitmaps) {
  const Bytes good = WatermarkFile(8, 5, Pattern);
  struct Case {
    const char* name;
    std::function<void(Bytes&)> spoil;
  };
  const Case cases[] = {
      {"signature", [](Bytes& f) { f[1] = 'N'; }},
      {"size field one more", [](Bytes& f) { ++f[2]; }},
      {"size field one less", [](Bytes& f) { --f[2]; }},
      {"shorter than its size field", [](Bytes& f) { f.pop_back(); }},
      {"pixels beyond the file", [](Bytes& f) { f[22] = 50; }},  // height 50, size field kept
  };
  for (const Case& c : cases) {
    Bytes file = good;
    c.spoil(file);
    const std::string path = root_.file("bad.bmp");
    rh5k::test::WriteFile(path, file);
    WatermarkImage image;
    EXPECT_FALSE(WM_LoadBitmap(path, image)) << c.name;
  }
  WatermarkImage image;
  EXPECT_FALSE(WM_LoadBitmap(root_.file("missing.bmp"), image));
}

TEST_F(WatermarkTest, NinePositionsOnThePage) {
  const WatermarkImage image = Load(16, 8, Pattern);
  constexpr DWORD kW = 64, kH = 40, kLineBytes = 9;  // one byte past the width
  for (int code = 0; code < 9; ++code) {
    SCOPED_TRACE(code);
    PAGE_JOB job = Page(kW, kH, kLineBytes);
    job.wmType = kWatermarkImage;
    job.wmImage = &image;
    job.wPosition = code;
    ASSERT_EQ(WM_ApplyImageWaterMark(job), 1);
    const int x0 = std::array{0, 24, 48}[code % 3];
    const int y0 = std::array{0, 16, 32}[code / 3];
    const Bytes expect = Bilevel(kW, kH, kLineBytes, [&](std::uint32_t x, std::uint32_t y) {
      const int wx = int(x) - x0, wy = int(y) - y0;
      return wx >= 0 && wx < 16 && wy >= 0 && wy < 8 && Pattern(wx, wy);
    });
    EXPECT_EQ(band_test::PageBits(job), expect);
  }
}

TEST_F(WatermarkTest, PlacementAndCuts) {
  struct Case {
    const char* name;
    DWORD pageW, pageH, lineBytes;
    int wmW, wmH;
    WORD type;
    int code;
    int x0, y0;  // where the watermark's top left corner lands
  };
  const Case cases[] = {
      // (58 - 32) / 2 = 13, cut down to a whole byte.
      {"centring offset 13 at 8", 58, 10, 8, 32, 4, kWatermarkImage, 1, 8, 0},
      // Only the pixels on the page: the page's bits past its width stay.
      {"wider than the page", 66, 6, 9, 70, 6, kWatermarkImage, 0, 0, 0},
      {"wider than the page, centred", 66, 6, 9, 83, 6, kWatermarkImage, 4, 0, 0},
      // The last byte's bits past the watermark's width count as white.
      {"partial last byte", 64, 4, 8, 13, 4, kWatermarkImage, 0, 0, 0},
      {"partial last byte, right", 64, 4, 8, 13, 4, kWatermarkImage, 2, 48, 0},
      // Bottom right, 10 rows too tall: rows 0..9 are lost.
      {"taller than the page at 8", 64, 40, 8, 16, 50, kWatermarkImage, 8, 48, -10},
      {"taller than the page, middle", 64, 40, 8, 16, 51, kWatermarkImage, 4, 24, -5},
      // A text watermark has the page's size: always the top left corner.
      {"text watermark", 64, 40, 8, 16, 8, kWatermarkText, 8, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WatermarkImage image = Load(c.wmW, c.wmH, Pattern);
    PAGE_JOB job = Page(c.pageW, c.pageH, c.lineBytes);
    job.wmType = c.type;
    job.wmImage = &image;
    job.wPosition = c.code;
    ASSERT_EQ(WM_ApplyImageWaterMark(job), 1);
    const Bytes expect = Bilevel(c.pageW, c.pageH, c.lineBytes, [&](std::uint32_t x, std::uint32_t y) {
      const int wx = int(x) - c.x0, wy = int(y) - c.y0;
      return wx >= 0 && wx < c.wmW && wy >= 0 && wy < c.wmH && Pattern(wx, wy);
    });
    EXPECT_EQ(band_test::PageBits(job), expect);
  }
}

TEST_F(WatermarkTest, NothingToStampLeavesThePage) {
  const WatermarkImage image = Load(16, 8, Pattern);
  PAGE_JOB none = Page(64, 8, 8);
  none.wmImage = &image;  // type 0
  EXPECT_EQ(WM_ApplyImageWaterMark(none), 0);
  PAGE_JOB noImage = Page(64, 8, 8);
  noImage.wmType = kWatermarkImage;
  EXPECT_EQ(WM_ApplyImageWaterMark(noImage), 0);
  const WatermarkImage broken{Bytes(20, 0)};
  PAGE_JOB brokenImage = Page(64, 8, 8);
  brokenImage.wmType = kWatermarkImage;
  brokenImage.wmImage = &broken;
  EXPECT_EQ(WM_ApplyImageWaterMark(brokenImage), 0);
  for (const PAGE_JOB* job : {&none, &noImage, &brokenImage})
    EXPECT_EQ(band_test::PageBits(*job), Bytes(64, 0xFF));
}

}  // namespace
