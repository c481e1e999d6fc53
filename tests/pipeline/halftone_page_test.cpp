// A grey page becomes 1 bit by the table the settings file chooses.
#include "band_fixture.h"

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

TEST_F(GreyToHalftone, RefusesAPageSmallerThanItsGeometry) {
  PAGE_JOB job = Job();
  SetGrey(job, 16, 4, Bytes(16 * 3, 0));
  job.fmHeight = 4;
  EXPECT_FALSE(Band_Gray2Halftone(job));
  EXPECT_EQ(job.fmWidthBytes, 16u);
}

}  // namespace
