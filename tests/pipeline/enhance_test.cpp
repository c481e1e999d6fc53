// Preparing the finished sheet for the printer: polarity, turns, black dots,
// two-colour pairing.
#include "band_fixture.h"

namespace {

using namespace band_test;

// Runs Band_EnhanceProc alone on hand-made 1-bit pages, so its effects can be checked without the
// rendering step before it. Rendered pages have 0 for black; unless negative is set, the step
// inverts them to 1 for black. The two-colour tests share one SheetBuffer between two jobs, and
// the black job has to run before the red one.
class Enhance : public BandTest {};

TEST_F(Enhance, PolarityAndBlackDots) {
  struct Case {
    const char* label;
    DWORD negative;
    bool inverted;
  };
  const Case cases[] = {{"normal: 1 = black for the printer", 0, true},
                        {"negative: sent as rendered", 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PAGE_JOB job = Job();
    job.negative = c.negative;
    // Three black pixels on a white 16 x 4 page.
    const Bytes page = Bilevel(16, 4, 2, [](auto x, auto y) { return (x == 0 && y == 0) || (x == 15 && y == 3) || (x == 7 && y == 2); });
    SetBilevel(job, 16, 4, page);
    job.XPhys = 16;
    job.YPhys = 4;
    ASSERT_EQ(Band_EnhanceProc(job), 1);
    Bytes expected = page;
    if (c.inverted) Band_Invert(expected);
    EXPECT_EQ(PageBits(job), expected);
    // The page has 64 pixels: inverted, the 3 black ones are the set bits; sent as rendered, the
    // 61 white ones are.
    EXPECT_EQ(job.BlackDotCount, c.inverted ? 3u : 61u) << "set bits are counted";
  }
}

TEST_F(Enhance, TurnsByNinetyDegreesWhereTheFeedAsksForIt) {
  struct Case {
    const char* label;
    std::int16_t feeding, ori;
    DWORD nup;
    bool turned;
  };
  // Measured from the first case, landscape, 2-up or long edge feeding alone each calls for a
  // turn, while landscape and 2-up together cancel out.
  const Case cases[] = {
      {"portrait 1-up, short edge first", kFeedShortEdge, 1, 1, false},
      {"landscape 1-up, short edge first", kFeedShortEdge, 2, 1, true},
      {"portrait 2-up, short edge first", kFeedShortEdge, 1, 2, true},
      {"landscape 2-up, short edge first", kFeedShortEdge, 2, 2, false},
      {"portrait 1-up, long edge first", kFeedLongEdge, 1, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PAGE_JOB job = Job();
    // Keeps the rendered polarity, so the expected bytes show the turn alone.
    job.negative = 1;
    job.feeding = c.feeding;
    job.CurrentOri = c.ori;
    job.NUP = c.nup;
    // 16 x 8, first line black.
    SetBilevel(job, 16, 8, Bilevel(16, 8, 2, [](auto, auto y) { return y == 0; }));
    ASSERT_EQ(Band_EnhanceProc(job), 1);
    if (c.turned) {
      // 8 x 16 with the last column black.
      EXPECT_EQ(job.fmWidth, 8u);
      EXPECT_EQ(job.fmHeight, 16u);
      EXPECT_EQ(job.fmWidthBytes, 1u);
      EXPECT_EQ(job.CurPageDataLen, 16u);
      // The black first line becomes the last column, which clears the lowest bit of each one-byte
      // line: 0xFE.
      EXPECT_EQ(PageBits(job), Bytes(16, 0xFE));
    } else {
      EXPECT_EQ(job.fmWidth, 16u);
      EXPECT_EQ(PageBits(job).front(), 0x00);
    }
  }
}

TEST_F(Enhance, Rotate180OnAnOddByteCount) {
  PAGE_JOB job = Job();
  job.negative = 1;
  job.Rotate180 = 1;
  // One byte a line and three lines, so the middle byte has no partner to swap with and only its
  // bits are reversed.
  SetBilevel(job, 8, 3, Bytes{0x01, 0xC4, 0xF0});
  ASSERT_EQ(Band_EnhanceProc(job), 1);
  EXPECT_EQ(PageBits(job), (Bytes{0x0F, 0x23, 0x80}));
}

TEST_F(Enhance, TwoColourSheetHoldsTheBlackImageThenTheRedOne) {
  SheetBuffer twin;
  twin.height = 2 * 4;
  twin.widthBytes = 2;
  ASSERT_TRUE(twin.bits.Allocate(16));

  PAGE_JOB black = Job();
  black.TwinColorEnable = 1;
  black.twinBuf = &twin;
  // Set by hand since the first step is not run here; a 0 afterwards therefore comes from
  // Band_EnhanceProc.
  black.ContinueProc = 1;
  SetBilevel(black, 16, 4, Bytes(8, 0xF0));
  ASSERT_EQ(Band_EnhanceProc(black), 1);
  EXPECT_EQ(black.ContinueProc, 0u) << "not output before its red image";
  EXPECT_EQ(PageBits(black), Bytes(8, 0x0F));

  PAGE_JOB red = Job();
  red.TwinColorEnable = 1;
  red.TwinPageIndex = 1;
  red.twinBuf = &twin;
  red.ContinueProc = 1;
  SetBilevel(red, 16, 4, Bytes(8, 0x3C));
  ASSERT_EQ(Band_EnhanceProc(red), 1);
  EXPECT_EQ(red.ContinueProc, 1u);
  EXPECT_EQ(red.fmHeight, 8u);
  EXPECT_EQ(red.fmWidthBytes, 2u);
  EXPECT_EQ(red.fmWidth, 16u);
  EXPECT_EQ(red.CurPageDataLen, 16u);
  // Both halves are inverted: 0xF0 gives 0x0F for black, 0x3C gives 0xC3 for red.
  Bytes expected(8, 0x0F);
  expected.insert(expected.end(), 8, 0xC3);
  EXPECT_EQ(PageBits(red), expected);
  EXPECT_TRUE(twin.bits.empty()) << "the sheet moved into the page";
}

TEST_F(Enhance, RefusesPagesItCannotProcess) {
  PAGE_JOB noImage = Job();
  noImage.fmWidth = 16;
  noImage.fmHeight = 4;
  noImage.fmWidthBytes = 2;
  // The geometry is valid, so the refusal comes from the absent image data.
  EXPECT_EQ(Band_EnhanceProc(noImage), 0);

  SheetBuffer small;
  small.height = 4;
  small.widthBytes = 2;
  ASSERT_TRUE(small.bits.Allocate(8));
  PAGE_JOB red = Job();
  red.TwinColorEnable = 1;
  red.TwinPageIndex = 1;
  red.twinBuf = &small;  // room for the black image only
  SetBilevel(red, 16, 4, Bytes(8, 0xFF));
  EXPECT_EQ(Band_EnhanceProc(red), 0);
  red.twinBuf = nullptr;
  EXPECT_EQ(Band_EnhanceProc(red), 0);
}

}  // namespace
