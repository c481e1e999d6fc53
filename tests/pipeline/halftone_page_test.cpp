// A grey page becomes 1 bit by the table the settings file chooses.
#include <algorithm>
#include <string>

#include "band_fixture.h"
#include "imaging/gamma.h"
#include "imaging/halftone_tables.h"

namespace {

using namespace band_test;

class GreyToHalftone : public BandTest {
 protected:
  // One line of the given grey values halftoned at density 3 (gamma 1.0).
  Bytes Convert(const Bytes& greys) {
    PAGE_JOB job = Job();
    job.density = 3;
    SetGrey(job, static_cast<std::uint32_t>(greys.size()), 1, greys);
    EXPECT_TRUE(Band_Gray2Halftone(job));
    EXPECT_EQ(job.fmWidthBytes, (greys.size() + 7) / 8);
    EXPECT_EQ(job.CurPageDataLen, job.fmWidthBytes);
    return PageBits(job);
  }
};

TEST_F(GreyToHalftone, PlainThresholdWhenHalftoningIsOff) {
  SetDebug("ApplyHalftone", "0");
  // 127 and above print white, darker black; 0 is always black, 255 white.
  const Bytes bits = Convert({0, 1, 126, 127, 128, 200, 254, 255, 0, 127});
  EXPECT_EQ(bits, (Bytes{0x1F, 0x40})) << "pixels 3..7 white, 8 black, 9 white";
}

TEST_F(GreyToHalftone, TableFileReplacesTheBuiltInTable) {
  UseTableFile(16, 200);  // every entry 200: at gamma 1.0 the threshold is 55
  const Bytes bits = Convert({54, 55, 56, 0, 255, 54, 54, 54});
  EXPECT_EQ(bits, (Bytes{0x68}));
}

TEST_F(GreyToHalftone, BuiltInTableByDefaultSpreadsMidGrey) {
  PAGE_JOB job = Job();
  job.density = 4;
  SetGrey(job, 128, 128, Bytes(128 * 128, 128));
  ASSERT_TRUE(Band_Gray2Halftone(job));
  std::size_t white = 0;
  for (std::uint8_t b : PageBits(job)) white += static_cast<std::size_t>(__builtin_popcount(b));
  EXPECT_GT(white, 128u * 128 / 8);
  EXPECT_LT(white, 128u * 128 * 7 / 8);
}

// Every pixel of a page of all greys follows the built-in table of the
// page's resolution, entered at row fmHeight mod the table height: white
// when 255, or not 0 and at least 255 - g[entry] (g the density's curve,
// thresholds kept at 1 or more). Another table, resolution or row gives
// other pixels.
TEST_F(GreyToHalftone, BuiltInTableOfTheResolutionDecidesEveryPixel) {
  struct Case {
    DWORD dpi;
    DWORD density;
    std::uint32_t width, height;
  };
  for (const Case c : {Case{600, 4, 136, 130}, Case{600, 1, 40, 7}, Case{1200, 6, 70, 45}}) {
    SCOPED_TRACE(std::to_string(c.dpi) + " dpi, density " + std::to_string(c.density));
    PAGE_JOB job = Job();
    job.dmPrintQuality = c.dpi;
    job.density = c.density;
    Bytes grey(std::size_t{c.width} * c.height);
    for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<std::uint8_t>(i * 31 + i / 7);
    SetGrey(job, c.width, c.height, grey);
    ASSERT_TRUE(Band_Gray2Halftone(job));
    const HalftoneTableView table = BuiltInHalftoneTable(static_cast<int>(c.dpi));
    const ToneCurve g = BuildToneCurve(HalftoneGamma(static_cast<int>(c.dpi), static_cast<int>(c.density)));
    const Bytes bits = PageBits(job);
    std::size_t wrong = 0;
    for (std::uint32_t y = 0; y < c.height; ++y)
      for (std::uint32_t x = 0; x < c.width; ++x) {
        const int v = grey[std::size_t{y} * c.width + x];
        const std::size_t row = (c.height + y) % static_cast<std::size_t>(table.height);
        const int entry = table.entries[row * static_cast<std::size_t>(table.width) +
                                        x % static_cast<std::size_t>(table.width)];
        const bool white = v == 255 || (v != 0 && v >= std::max(255 - g[static_cast<std::size_t>(entry)], 1));
        if (Bit(bits, job.fmWidthBytes, x, y) != white && wrong++ < 3)
          ADD_FAILURE() << "pixel " << x << "," << y << " grey " << v << " entry " << entry;
      }
    EXPECT_EQ(wrong, 0u);
  }
}

TEST_F(GreyToHalftone, RefusesAPageSmallerThanItsGeometry) {
  PAGE_JOB job = Job();
  SetGrey(job, 16, 4, Bytes(16 * 3, 0));
  job.fmHeight = 4;
  EXPECT_FALSE(Band_Gray2Halftone(job));
  EXPECT_EQ(job.fmWidthBytes, 16u);
}

}  // namespace
