// The page pipeline end to end on small pages: Band_PrintOneBandProc then
// Band_EnhanceProc, as the page flow runs them, checked bit by bit.
#include "band_fixture.h"
#include "support/log_capture.h"

namespace {

using namespace band_test;

// Drives small pages through Band_PrintOneBandProc and then Band_EnhanceProc and compares the
// resulting sheet with one computed pixel by pixel. The PAGE_JOB carries the data between the
// steps: the first places or thresholds the image, the second sets printer polarity, turns the
// page and pairs the two colours. ContinueProc has to be 1 after the first step for the second to
// follow. Settings such as ApplyHalftone go through the shared settings file, so a test writes
// them before running its job.
class BandPipeline : public BandTest {
 protected:
  // Both steps; the sheet in printer polarity (1 = black).
  void Run(PAGE_JOB& job) {
    // A failed ASSERT here returns from Run only, so the calling test still goes on to its own
    // checks.
    ASSERT_EQ(Band_PrintOneBandProc(job), 1);
    ASSERT_EQ(job.ContinueProc, 1u);
    ASSERT_EQ(Band_EnhanceProc(job), 1);
  }
  // A grey page of the sheet's size; every pixel `grey(x, y)`.
  PAGE_JOB GreyJob(const std::function<std::uint8_t(std::uint32_t, std::uint32_t)>& grey) {
    PAGE_JOB job = Job();
    Bytes image(std::size_t{kSheetW} * kSheetH);
    for (std::uint32_t y = 0; y < kSheetH; ++y)
      for (std::uint32_t x = 0; x < kSheetW; ++x) image[y * kSheetW + x] = grey(x, y);
    SetGrey(job, kSheetW, kSheetH, image);
    // At density 3 the gamma is 1.0, so a table entry e acts as threshold 255 - e; the table file
    // test counts on that.
    job.density = 3;
    return job;
  }
};

// Printer polarity: the expected sheet has 1 where `black` holds.
Bytes Sheet(std::uint32_t w, std::uint32_t h, const std::function<bool(std::uint32_t, std::uint32_t)>& black) {
  // With inkBit true the image starts as 0x00 and black pixels are set to 1, the opposite of the
  // rendered bitmaps. Lines round up to whole bytes.
  return Bilevel(w, h, (w + 7) / 8, black, /*inkBit=*/true);
}

TEST_F(BandPipeline, MonochromePageIsPlacedAndInverted) {
  PAGE_JOB job = Job();
  job.CenterImage = 1;
  job.outXPhys = job.XPhys = kSheetW - 100;
  job.outYPhys = job.YPhys = kSheetH - 50;
  const auto drawn = [](std::uint32_t x, std::uint32_t y) { return x == y || x == 0; };
  // A width of 156 pixels needs 20 bytes a line, which leaves 4 white padding bits at the end of
  // each.
  SetBilevel(job, kSheetW - 100, kSheetH - 50, Bilevel(kSheetW - 100, kSheetH - 50, 20, drawn));
  Run(job);
  // Centring 156 x 462 on 256 x 512 gives offsets 50 and 25, but the image is expected at x = 48,
  // the byte boundary below 50.
  EXPECT_EQ(PageBits(job), Sheet(kSheetW, kSheetH, [&](auto x, auto y) {
              return x >= 48 && y >= 25 && x - 48 < kSheetW - 100 && y - 25 < kSheetH - 50 &&
                     drawn(x - 48, y - 25);
            }));
  // The diagonal has 156 pixels and the left column 462; they share (0, 0), so 617 are black.
  EXPECT_EQ(job.BlackDotCount, (kSheetW - 100) + (kSheetH - 50) - 1);
}

TEST_F(BandPipeline, LandscapePageIsTurnedClockwise) {
  PAGE_JOB job = Job();
  job.CurrentOri = job.dmOrientation = 2;
  // The physical size is swapped to match the landscape data; after the turn the page is expected
  // to be 256 x 512 again.
  job.outXPhys = job.XPhys = kSheetH;
  job.outYPhys = job.YPhys = kSheetW;
  // Landscape data, 512 x 256, with its top left pixel black.
  SetBilevel(job, kSheetH, kSheetW, Bilevel(kSheetH, kSheetW, kSheetH / 8, [](auto x, auto y) { return x == 0 && y == 0; }));
  Run(job);
  ASSERT_EQ(job.fmWidth, kSheetW);
  ASSERT_EQ(job.fmHeight, kSheetH);
  // A clockwise turn carries the top left pixel to the top right corner, x = 255, y = 0.
  EXPECT_EQ(PageBits(job), Sheet(kSheetW, kSheetH, [](auto x, auto y) { return x == kSheetW - 1 && y == 0; }));
}

TEST_F(BandPipeline, GreyPagePlainThreshold) {
  SetDebug("ApplyHalftone", "0");
  PAGE_JOB job = GreyJob([](auto x, auto y) { return static_cast<std::uint8_t>((x + y) % 256); });
  Run(job);
  EXPECT_EQ(job.fmWidthBytes, kSheetW / 8);
  // Grey 126 is the last black value and 127 the first white one.
  EXPECT_EQ(PageBits(job), Sheet(kSheetW, kSheetH, [](auto x, auto y) { return (x + y) % 256 < 127; }));
}

TEST_F(BandPipeline, GreyPageAtHalfUserScale) {
  SetDebug("ApplyHalftone", "0");
  PAGE_JOB job = GreyJob([](auto, auto) { return std::uint8_t{0}; });
  job.imgScale = 500;
  job.ScaleOption = kScaleUser;
  Run(job);
  // A scale of 500 halves both sides, so the black page covers 128 x 256 pixels at the top left
  // and the rest stays white.
  EXPECT_EQ(PageBits(job), Sheet(kSheetW, kSheetH, [](auto x, auto y) { return x < kSheetW / 2 && y < kSheetH / 2; }));
}

TEST_F(BandPipeline, QualityModePrintsEdgesBlackOverTheHalftone) {
  UseTableFile(16, 100);  // threshold 155 at density 3: grey 180 prints white
  const auto grey = [](std::uint32_t x, std::uint32_t y) -> std::uint8_t {
    if (x == 10 && y == 10) return 180;            // alone on white: an edge
    if (x >= 100 && x < 140 && y >= 100 && y < 140) return 180;  // a flat area
    return 255;
  };
  struct Case {
    BYTE mode;
    bool dotBlack;
  };
  for (const Case c : {Case{kRenderColour, false}, Case{kRenderQuality, true}}) {
    SCOPED_TRACE(int(c.mode));
    PAGE_JOB job = GreyJob(grey);
    // Set after GreyJob, because SetGrey puts the job in kRenderColour.
    job.renderMode = c.mode;
    Run(job);
    const Bytes bits = PageBits(job);
    EXPECT_EQ(Bit(bits, kSheetW / 8, 10, 10), c.dotBlack);
    EXPECT_FALSE(Bit(bits, kSheetW / 8, 11, 10));
    EXPECT_FALSE(Bit(bits, kSheetW / 8, 120, 120)) << "inside a flat area nothing is an edge";
  }
}

TEST_F(BandPipeline, TwoColourPageIsOneSheetOfBlackThenRed) {
  SetDebug("ApplyHalftone", "0");
  SheetBuffer twin;
  // Room for two full images, the black one above the red one.
  twin.height = 2 * kSheetH;
  twin.widthBytes = kSheetW / 8;
  ASSERT_TRUE(twin.bits.Allocate(std::size_t{twin.height} * twin.widthBytes));

  PAGE_JOB black = GreyJob([](auto x, auto) { return std::uint8_t(x < 8 ? 0 : 255); });
  black.renderMode = kRenderQuality;
  black.TwinColorEnable = 1;
  black.twinBuf = &twin;
  ASSERT_EQ(Band_PrintOneBandProc(black), 1);
  ASSERT_EQ(Band_EnhanceProc(black), 1);
  EXPECT_EQ(black.ContinueProc, 0u);

  // The red drawing in light grey still prints fully.
  PAGE_JOB red = GreyJob([](auto x, auto) { return std::uint8_t(x >= 248 ? 230 : 255); });
  red.renderMode = kRenderQuality;
  red.TwinColorEnable = 1;
  red.TwinPageIndex = 1;
  red.twinBuf = &twin;
  Run(red);
  EXPECT_EQ(red.fmHeight, 2 * kSheetH);
  // By the plain threshold of 127, grey 230 would be white; in the red half it is expected black.
  EXPECT_EQ(PageBits(red), Sheet(kSheetW, 2 * kSheetH, [](auto x, auto y) {
              return y < kSheetH ? x < 8 : x >= 248;
            }));
}

TEST_F(BandPipeline, FailuresStopTheStepWithTheirMessage) {
  struct Case {
    const char* label;
    std::function<void(PAGE_JOB&)> change;
    const char* message;
  };
  const Case cases[] = {
      {"n-up cells", [](PAGE_JOB& j) { j.NUP = 2; }, "NUP_PrintOneBand fail!"},
      {"no image", [](PAGE_JOB& j) { j.lpRawData.reset(); }, "Band_WholePageOut fail!"},
      {"dump without a directory",
       [](PAGE_JOB& j) {
         j.SaveBmp = 2;
         j.SavePath = "/nonexistent/dir";
       },
       "Band_SavePage Fail!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    rh5k::test::LogCapture log;
    PAGE_JOB job = Job();
    SetBilevel(job, kSheetW, kSheetH, Bytes(kSheetW / 8 * kSheetH, 0xFF));
    // The change comes after a valid job is built, so each case breaks just one thing.
    c.change(job);
    EXPECT_EQ(Band_PrintOneBandProc(job), 0);
    EXPECT_EQ(job.ContinueProc, 0u);
    EXPECT_TRUE(log.Contains(c.message)) << log.All();
  }
}

}  // namespace
