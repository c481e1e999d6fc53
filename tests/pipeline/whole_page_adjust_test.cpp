// Placing a single 1-bit page on the printable area of its paper, and the
// in-place crop that comes before it.
#include <random>

#include "band_fixture.h"
#include "support/log_capture.h"

namespace {

using namespace band_test;

// The sheet as its definition says: white, with the page's pixels from
// (dx, dy) on, clipped to the sheet.
Bytes Placed(const Bytes& page, std::uint32_t w, std::uint32_t h, std::uint32_t lineBytes,
             std::uint32_t sheetW, std::uint32_t sheetH, std::uint32_t dx, std::uint32_t dy) {
  const std::uint32_t sheetLine = (sheetW + 7) / 8;
  return Bilevel(sheetW, sheetH, sheetLine, [&](std::uint32_t x, std::uint32_t y) {
    // The comparisons with dx and dy come first so that the unsigned subtractions after them
    // cannot wrap.
    if (x < dx || y < dy || x - dx >= w || y - dy >= h) return false;
    // The callback answers true for black, while a set bit in the page is white, hence the
    // negation.
    return !Bit(page, lineBytes, x - dx, y - dy);
  });
}

// The same seed gives the same bytes on each run, so a failure can be repeated.
Bytes Random(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& v : b) v = static_cast<std::uint8_t>(rng());
  return b;
}

class WholePageAdjust : public BandTest {};

// The offsets written out in the cases below are worked out from this size, so a change of paper
// shows here first.
TEST_F(WholePageAdjust, ThePaperUsedHereHasA256By512PrintableArea) {
  const Size s = Printable(kPaperWidth, kPaperLength);
  EXPECT_EQ(s.width, int(kSheetW));
  EXPECT_EQ(s.height, int(kSheetH));
}

TEST_F(WholePageAdjust, PlacesThePageByItsPosition) {
  struct Case {
    const char* label;
    std::uint32_t w, h;
    bool centre;
    std::int16_t ori;
    std::uint32_t sheetW, sheetH, dx, dy;
  };
  // Centring halves the spare room, then lowers the horizontal offset to a whole byte: (256 - 37)
  // / 2 = 109 becomes 104. The vertical offset is not lowered: (512 - 21) / 2 = 245.
  const Case cases[] = {
      {"smaller, top left", 200, 300, false, 1, kSheetW, kSheetH, 0, 0},
      {"100 narrower, 50 shorter, centred: 48 and 25", kSheetW - 100, kSheetH - 50, true, 1,
       kSheetW, kSheetH, 48, 25},
      {"wider than the sheet: offset 0, clipped at the right", kSheetW + 40, kSheetH - 10, true, 1,
       kSheetW, kSheetH, 0, 5},
      {"taller than the sheet: clipped at the bottom", 64, kSheetH + 30, false, 1, kSheetW,
       kSheetH, 0, 0},
      {"landscape data: width and height swapped", 300, 200, false, 2, kSheetH, kSheetW, 0, 0},
      {"width not a multiple of 8, centred", 37, 21, true, 1, kSheetW, kSheetH, 104, 245},
  };
  unsigned seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PAGE_JOB job = Job();
    job.CenterImage = c.centre;
    job.CurrentOri = c.ori;
    const std::uint32_t lineBytes = (c.w + 7) / 8;
    // Lines of the 37-pixel page end in random padding bits, which must not reach the sheet; the
    // reference takes only pixels inside the width.
    const Bytes page = Random(std::size_t{lineBytes} * c.h, seed++);
    SetBilevel(job, c.w, c.h, page);
    ASSERT_EQ(Band_WholePageAdjust(job), 1);
    EXPECT_EQ(job.fmWidth, c.sheetW);
    EXPECT_EQ(job.fmHeight, c.sheetH);
    EXPECT_EQ(job.fmWidthBytes, (c.sheetW + 7) / 8);
    EXPECT_EQ(job.CurPageDataLen, job.fmWidthBytes * c.sheetH);
    EXPECT_EQ(PageBits(job), Placed(page, c.w, c.h, lineBytes, c.sheetW, c.sheetH, c.dx, c.dy));
  }
}

TEST_F(WholePageAdjust, APageOfThePrintableSizePassesUnchanged) {
  rh5k::test::LogCapture log;
  PAGE_JOB job = Job();
  const Bytes page = Random(kSheetW / 8 * kSheetH, 9);
  SetBilevel(job, kSheetW, kSheetH, page);
  const std::uint8_t* before = job.lpRawData.data();
  ASSERT_EQ(Band_WholePageAdjust(job), 1);
  // An unchanged address shows that the page was neither copied nor replaced.
  EXPECT_EQ(job.lpRawData.data(), before);
  EXPECT_EQ(PageBits(job), page);
  EXPECT_TRUE(log.Contains("pass past"));
}

TEST_F(WholePageAdjust, RefusesAPageWithoutImage) {
  rh5k::test::LogCapture log;
  PAGE_JOB job = Job();
  // The size alone is set, with no image behind it.
  job.fmWidth = 64;
  job.fmHeight = 64;
  job.fmWidthBytes = 8;
  EXPECT_EQ(Band_WholePageAdjust(job), 0);
  EXPECT_TRUE(log.Contains("application image buffer null!"));

  // The buffer holds 504 bytes. Raising the height afterwards makes the page claim 512, which must
  // be refused.
  SetBilevel(job, 64, 63, Bytes(8 * 63, 0));
  job.fmHeight = 64;  // one line short of its size
  EXPECT_EQ(Band_WholePageAdjust(job), 0);
  // A refusal leaves the page's own width, not the sheet's.
  EXPECT_EQ(job.fmWidth, 64u);
}

TEST(BandCrop, MovesLinesToTheTargetLength) {
  struct Case {
    const char* label;
    std::uint32_t sh, slb, th, tlb;
    bool sameBuffer;
  };
  const Case cases[] = {
      {"narrower and shorter, in place", 10, 9, 7, 4, true},
      {"narrower, taller target, in place", 6, 5, 9, 3, true},
      {"wider target lines, in place", 6, 3, 6, 5, true},
      {"into another buffer", 8, 6, 5, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Bytes source = Random(std::size_t{c.slb} * c.sh + 64, c.sh);
    // Kept apart from the working buffer, because an in-place crop overwrites its own source.
    Bytes buffer = source;
    // The buffer must also hold the target when that is larger: 6 lines of 5 bytes need 30 where
    // the source took 18.
    buffer.resize(std::max(buffer.size(), std::size_t{c.tlb} * c.th + 64));
    Bytes other(buffer.size(), 0xEE);
    std::uint8_t* target = c.sameBuffer ? buffer.data() : other.data();
    Band_CropImage(buffer.data(), 8 * c.slb, c.sh, c.slb, target, 8 * c.tlb, c.th, c.tlb);
    // Only the lines and bytes that both images have are compared; a target with 9 lines from 6 is
    // checked for its first 6.
    const std::uint32_t lines = std::min(c.sh, c.th);
    const std::uint32_t bytes = std::min(c.slb, c.tlb);
    for (std::uint32_t i = 0; i < lines; ++i)
      for (std::uint32_t k = 0; k < bytes; ++k)
        ASSERT_EQ(target[i * c.tlb + k], source[i * c.slb + k]) << "line " << i << " byte " << k;
  }
}

}  // namespace
