// Scaling grey pages by the page's scale factor.
#include <algorithm>
#include <cmath>

#include "band_fixture.h"

namespace {

using namespace band_test;

class ScalePage : public BandTest {
 protected:
  // An all-black grey page of width x height on an output of outW x outH.
  PAGE_JOB BlackPage(std::uint32_t width, std::uint32_t height, std::uint32_t outW,
                     std::uint32_t outH, std::int16_t scale, std::int16_t option) {
    PAGE_JOB job = Job();
    // Grey 0 is black and 255 is white, so the extent of the scaled image can be read straight off
    // the result.
    SetGrey(job, width, height, Bytes(std::size_t{width} * height, 0));
    job.outXPhys = outW;
    job.outYPhys = outH;
    // The scale is in thousandths: 1000 is full size and 500 is half.
    job.imgScale = scale;
    job.ScaleOption = option;
    return job;
  }
};

// Where a black page scaled by `scale` is black: the top left corner of
// floor(w x s) x floor(lines x s), lines being the source lines scaled.
void ExpectBlackCorner(const PAGE_JOB& job, std::size_t blackW, std::size_t blackH) {
  // The loop below steps by fmWidth, which is only right when lines have no padding. A failed
  // ASSERT leaves this helper, not the test that called it.
  ASSERT_EQ(job.fmWidthBytes, job.fmWidth);
  ASSERT_GE(job.lpRawData.size(), std::size_t{job.fmWidth} * job.fmHeight);
  const std::uint8_t* p = job.lpRawData.data();
  std::size_t wrong = 0;
  for (std::size_t y = 0; y < job.fmHeight; ++y)
    for (std::size_t x = 0; x < job.fmWidth; ++x) {
      const std::uint8_t want = (x < blackW && y < blackH) ? 0 : 255;
      // wrong is incremented only for a pixel that differs, because && stops before it otherwise.
      // The first five are printed; the rest are only counted, so a fully wrong page does not
      // flood the log.
      if (p[y * job.fmWidth + x] != want && wrong++ < 5)
        ADD_FAILURE() << "pixel " << x << "," << y << " is " << int(p[y * job.fmWidth + x]);
    }
  EXPECT_EQ(wrong, 0u);
}

TEST_F(ScalePage, FullScaleLeavesThePageAlone) {
  PAGE_JOB job = BlackPage(40, 30, 64, 64, 1000, kScaleFitToPaper);
  const std::uint8_t* before = job.lpRawData.data();
  EXPECT_EQ(Band_ScalePage(job), 1);
  // The same address shows that the page was not moved to a new buffer.
  EXPECT_EQ(job.lpRawData.data(), before);
  EXPECT_EQ(job.fmWidth, 40u);
  EXPECT_EQ(job.fmHeight, 30u);
  ExpectBlackCorner(job, 40, 30);
}

TEST_F(ScalePage, NoBandingPagesAreNotScaled) {
  // Half scale would leave a 20 x 15 corner; the full 40 x 30 expected below shows the scale was
  // ignored.
  PAGE_JOB job = BlackPage(40, 30, 64, 64, 500, kScaleUser);
  job.noBanding = true;
  EXPECT_EQ(Band_ScalePage(job), 1);
  ExpectBlackCorner(job, 40, 30);
}

TEST_F(ScalePage, HalfUserScaleKeepsTheSizeWithTheImageTopLeftAndWhiteElsewhere) {
  // The page is black to its right edge: no column of it is repeated beyond
  // the scaled image.
  PAGE_JOB job = BlackPage(64, 64, 64, 64, 500, kScaleUser);
  EXPECT_EQ(Band_ScalePage(job), 1);
  EXPECT_EQ(job.fmWidth, 64u);
  EXPECT_EQ(job.fmHeight, 64u);
  ExpectBlackCorner(job, 32, 32);
}

// Every column the scaled image reaches keeps its pixels: the width is
// width x scale rounded up, never a float product that falls short.
TEST_F(ScalePage, ScaledWidthKeepsTheLastColumnOfTheImage) {
  struct Case {
    const char* label;
    std::uint32_t w;
    std::int16_t scale;
    std::size_t blackW;
  };
  // 37 x 0.5 is 18.5 and 37 x 0.25 is 9.25, so the partly covered last column counts as a whole
  // one: 19 and 10.
  const Case cases[] = {
      {"10 at 70 % is 7 columns", 10, 700, 7},
      {"37 at 50 % ends in half a column", 37, 500, 19},
      {"37 at 25 % ends in a quarter column", 37, 250, 10},
      {"64 at 50 % is exact", 64, 500, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Eight lines still give two at 25 %, so the first line always holds image.
    PAGE_JOB job = BlackPage(c.w, 8, c.w, 8, c.scale, kScaleUser);
    EXPECT_EQ(Band_ScalePage(job), 1);
    const std::uint8_t* p = job.lpRawData.data();
    // The first line: black up to the scaled width, white after it.
    std::size_t black = 0;
    while (black < job.fmWidth && p[black] == 0) ++black;
    // The count stops at the first pixel that is not exactly 0, so a last column blended with
    // white would also fail.
    EXPECT_EQ(black, c.blackW);
    for (std::size_t x = black; x < job.fmWidth; ++x) EXPECT_EQ(p[x], 255) << x;
  }
}

TEST_F(ScalePage, HalfUserScaleAveragesNeighbours) {
  PAGE_JOB job = Job();
  Bytes grey(16 * 2);
  // Both lines are alike, so averaging them vertically changes nothing; each horizontal pair of
  // 100 and 200 gives 150.
  for (std::size_t x = 0; x < 16; ++x) grey[x] = grey[16 + x] = x % 2 ? 200 : 100;
  SetGrey(job, 16, 2, grey);
  job.outXPhys = 16;
  job.outYPhys = 2;
  job.imgScale = 500;
  job.ScaleOption = kScaleUser;
  EXPECT_EQ(Band_ScalePage(job), 1);
  EXPECT_EQ(job.lpRawData.data()[0], 150);
  EXPECT_EQ(job.lpRawData.data()[7], 150);
  // Sixteen columns become 8, so column 8 is the first white one. Two lines become one, so index
  // 16, the start of the second line, is white as well.
  EXPECT_EQ(job.lpRawData.data()[8], 255);
  EXPECT_EQ(job.lpRawData.data()[16], 255);
}

TEST_F(ScalePage, FitToPaperMakesThePageTheOutputSizeAndWhitensTheRest) {
  // Half of 64 x 64 is 32 x 32, which fits the 48 x 40 output whole and leaves white at the right
  // and below.
  PAGE_JOB job = BlackPage(64, 64, 48, 40, 500, kScaleFitToPaper);
  EXPECT_EQ(Band_ScalePage(job), 1);
  EXPECT_EQ(job.fmWidth, 48u);
  EXPECT_EQ(job.fmHeight, 40u);
  ExpectBlackCorner(job, 32, 32);
}

TEST_F(ScalePage, OddGeometryStaysInsideEveryBuffer) {
  struct Case {
    const char* label;
    std::uint32_t w, h, outW, outH;
    std::int16_t scale, option;
    DWORD nup;
  };
  const Case cases[] = {
      {"user 25 % onto a far wider output", 37, 21, 400, 30, 250, kScaleUser, 1},
      {"user 150 % keeps the size", 37, 21, 50, 50, 1500, kScaleUser, 1},
      {"user 200 %, output smaller than the page", 64, 64, 20, 10, 2000, kScaleUser, 1},
      {"user 50 %, output taller than the page", 30, 10, 30, 400, 500, kScaleUser, 1},
      {"fit 300 % beyond the output", 33, 17, 40, 20, 3000, kScaleFitToPaper, 1},
      {"fit 10 % of a tiny page", 5, 3, 9, 9, 100, kScaleFitToPaper, 1},
      {"n-up 50 %", 31, 29, 17, 15, 500, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PAGE_JOB job = BlackPage(c.w, c.h, c.outW, c.outH, c.scale, c.option);
    job.NUP = c.nup;
    EXPECT_EQ(Band_ScalePage(job), 1);
    const float rate = static_cast<float>(c.scale) / 1000.0f;
    // More than one page per sheet is sized like fit to paper, whatever the option says.
    const bool fit = c.option == kScaleFitToPaper || c.nup > 1;
    // When a user scale enlarges, only the source lines that still fit the page height once scaled
    // are used: 21 lines at 150 % take 21 * 1000 / 1500 = 14 lines, which become 21 again.
    const std::uint32_t block = (!fit && c.scale > 1000) ? c.h * 1000 / c.scale : c.h;
    // Width rounds up in whole numbers while height rounds down: 37 x 21 at 25 % is (9250 + 999) /
    // 1000 = 10 columns and floor(5.25) = 5 lines.
    const std::size_t scaledW = (std::size_t{c.w} * c.scale + 999) / 1000;  // rounded up
    const auto scaledH = static_cast<std::size_t>(std::floor(block * rate));
    if (fit) {
      EXPECT_EQ(job.fmWidth, c.outW);
      EXPECT_EQ(job.fmHeight, c.outH);
    } else {
      EXPECT_EQ(job.fmWidth, c.w);
      EXPECT_EQ(job.fmHeight, c.h);
    }
    // The image is also cut at the output size: 64 x 64 at 200 % reaches only 20 x 10 there,
    // though the page stays 64 x 64. Where the output is larger than the page, the helper checks
    // only up to the page's own edges.
    ExpectBlackCorner(job, std::min<std::size_t>(scaledW, c.outW),
                      std::min<std::size_t>(scaledH, c.outH));
  }
}

TEST_F(ScalePage, BadGeometryLeavesThePageUnchanged) {
  struct Case {
    const char* label;
    std::int16_t scale;
    std::uint32_t outW, outH;
    std::size_t bytes;
  };
  const Case cases[] = {
      {"negative scale", -500, 32, 32, 16 * 16},
      {"no output", 500, 0, 32, 16 * 16},
      {"image smaller than its size", 500, 32, 32, 16 * 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PAGE_JOB job = Job();
    SetGrey(job, 16, 16, Bytes(c.bytes, 7));
    job.outXPhys = c.outW;
    job.outYPhys = c.outH;
    job.imgScale = c.scale;
    job.ScaleOption = kScaleFitToPaper;
    // Unusable geometry still returns 1, so a caller learns nothing from the result; the page just
    // keeps its size and pixels.
    EXPECT_EQ(Band_ScalePage(job), 1);
    EXPECT_EQ(job.fmWidth, 16u);
    EXPECT_EQ(job.fmHeight, 16u);
    // Only c.bytes are compared, because the short image has 240 bytes where 16 x 16 needs 256.
    EXPECT_EQ(Bytes(job.lpRawData.data(), job.lpRawData.data() + c.bytes), Bytes(c.bytes, 7));
  }
}

}  // namespace
