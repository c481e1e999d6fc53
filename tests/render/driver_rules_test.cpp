// The driver's pure rules against tables of cases.
#include <cstdint>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/gray.h"
#include "render/driver_rules.h"
#include "render/instance_cache.h"
#include "render/job_services.h"
#include "platform/system.h"
#include "driver_fixture.h"

namespace {

// Feeds fixed inputs to the driver's rule functions and compares the results, without enabling the
// driver or building an instance. Most inputs sit close to a limit, so a changed comparison or
// rounding step shows up as a failed case. The memory test changes the process environment, and
// does so through ScopedEnv, which undoes the change. The line scan is held against the per-pixel
// rule instead of a table, on pseudo-random lines from a fixed seed.
TEST(ThreadBudget, PagesInFlightFollowFreeMemory) {
  struct Case {
    bool wanted;
    long mb;
    bool oneBit;
    bool enable;
    // The rows that switch threads off still expect 30 here, so the budget has to fill max even
    // when enable is false.
    DWORD max;
  };
  const Case cases[] = {
      {true, 250, true, true, 12},      // (250 - 200) / 4
      {true, 150, true, false, 30},     // too little: threads off
      {true, 200, true, false, 30},     // the reserve itself is too little
      {true, 500, false, true, 3},      // 24-bit: (500 - 200) / 100
      {true, 201, true, true, 1},       // at least one
      {true, 250, false, true, 1},      // 50 / 100 rounds to 0, clamped to 1
      {true, 100000, true, true, 30},   // memory counts up to 400 MB: 100, clamped to 30
      {true, 100000, false, true, 4},   // 400 / 100
      {false, 100000, true, false, 30}, // switched off
      {true, -1, true, false, 30},      // unknown memory
  };
  for (const Case& c : cases) {
    const ThreadBudget b = ThreadJBIGBudget(c.wanted, c.mb, c.oneBit);
    EXPECT_EQ(b.enable, c.enable) << c.mb << " MB";
    EXPECT_EQ(b.max, c.max) << c.mb << " MB";
  }
}

TEST(AvailableMemory, ReadFromTheSystemUnlessOverridden) {
  EXPECT_GT(rh5k::platform::AvailablePhysicalMemoryMB(), 0);
  {
    // The block ends this override before the next one begins: the destructor puts back the
    // earlier value or unsets the name.
    rh5k::render::test::ScopedEnv env("RH5K_MEMAVAILABLE_MB", "123");
    EXPECT_EQ(rh5k::platform::AvailablePhysicalMemoryMB(), 123);
  }
  rh5k::render::test::ScopedEnv env("RH5K_MEMAVAILABLE_MB", "plenty");
  EXPECT_GT(rh5k::platform::AvailablePhysicalMemoryMB(), 0) << "a malformed override is ignored";
}

TEST(CompressMode, FeatureBitsChooseTheMode) {
  EXPECT_EQ(CompressModeFromFeatures(0), 1u);
  EXPECT_EQ(CompressModeFromFeatures(0x10), 3u);
  EXPECT_EQ(CompressModeFromFeatures(0x40), 0u);
  EXPECT_EQ(CompressModeFromFeatures(0x50), 0u);  // 0x40 wins over 0x10
  EXPECT_EQ(CompressModeFromFeatures(0x20 | 0x8), 1u);
}

// The result is per mille. A factor out of range is not clamped but drops the whole scale to 1000:
// 100 x 401 would otherwise give 4010.
TEST(UserScale, BothFactorsMustBeInRange) {
  EXPECT_EQ(UserImgScale(50, 200), 1000);  // 50 % of 200 %
  EXPECT_EQ(UserImgScale(20, 100), 1000);  // dmScale out of range
  EXPECT_EQ(UserImgScale(100, 401), 1000);
  EXPECT_EQ(UserImgScale(50, 100), 500);
  // 25 % of 25 % is 6.25 %, cut to a whole 6 before it becomes per mille, hence 60 and not 62.
  EXPECT_EQ(UserImgScale(25, 25), 60);     // 6 %, per mille
  EXPECT_EQ(UserImgScale(400, 100), 4000);
}

TEST(BandGeometry, OneBitA4IsDrawnInOnePiece) {
  const BandGeometry g = CalBandGeometry(4768, 6816, 1, 1000, 600);
  EXPECT_TRUE(g.noBanding);
  EXPECT_EQ(g.PG_Cross, 4768u);
  EXPECT_EQ(g.stripeBytes, 596u);
  EXPECT_EQ(g.PG_Down, 6816u);
  EXPECT_EQ(g.totalBands, 1u);
  // The undivided page gets no room for scaling, while the banded page below doubles its buffer at
  // the same scale of 1000.
  EXPECT_EQ(g.bandBufSz, 596u * 6816u);
}

TEST(BandGeometry, TwentyFourBitPageGetsEqualBands) {
  const BandGeometry g = CalBandGeometry(4960, 7008, 24, 1000, 600);
  EXPECT_FALSE(g.noBanding);
  EXPECT_EQ(g.stripeBytes, 14880u);
  EXPECT_EQ(g.PG_Down, 1168u);
  EXPECT_EQ(g.totalBands, 6u);
  // Room for scaling: the whole part of (imgScale + 1000) / 1000.
  EXPECT_EQ(g.bandBufSz, std::size_t{14880} * 1168 * 2);
  // Only the last argument differs from the call above: 1200 instead of 600 adds 8000 bytes to the
  // doubled band.
  EXPECT_EQ(CalBandGeometry(4960, 7008, 24, 1000, 1200).bandBufSz,
            std::size_t{14880} * 1168 * 2 + 8000);
}

TEST(BandGeometry, StripeBytesFollowTheBitDepth) {
  const struct {
    DWORD bits;
    // Bytes for 32 pixels. The page is 64 wide, hence the factor 2 below: at 24 bits 32 x 24 / 8 =
    // 96, and 2 x 96 = 192.
    DWORD stripe;
  } cases[] = {{1, 4}, {4, 16}, {8, 32}, {16, 64}, {24, 96}};
  for (const auto& c : cases) EXPECT_EQ(CalBandGeometry(64, 8, c.bits, 1000, 600).stripeBytes, 2 * c.stripe);
}

TEST(PaperFormat, ScaledAndTurnedForTheDrawing) {
  PAPERFORMAT f;
  f.xPhy = f.XPhyScaled = 4768;
  f.yPhy = f.YPhyScaled = 6816;
  f.XPaperSize = 4960;
  f.YPaperSize = 7015;
  f.XPrintingOffset = 96;
  f.YPrintingOffset = 99;

  EXPECT_EQ(ResetPaperFormat(f, 1000, true, false), f);

  const PAPERFORMAT half = ResetPaperFormat(f, 500, true, false);
  EXPECT_EQ(half.xPhy, 2368);  // 2384 cut to a multiple of 32
  EXPECT_EQ(half.yPhy, 3392);  // 3408 cut
  EXPECT_EQ(half.XPhyScaled, 4768);
  // The paper size is halved but not cut to a multiple of 32, which would have made it 2464.
  EXPECT_EQ(half.XPaperSize, 2480);
  EXPECT_EQ(half.XPrintingOffset, 48);

  // With the third argument false the drawing size still shrinks, but the paper size keeps its
  // full 4960.
  const PAPERFORMAT grey = ResetPaperFormat(f, 500, false, false);
  EXPECT_EQ(grey.xPhy, 2368);  // 500 x 4768 / 32000 x 32
  EXPECT_EQ(grey.yPhy, 3392);
  EXPECT_EQ(grey.XPaperSize, 4960);

  const PAPERFORMAT landscape = ResetPaperFormat(f, 1000, true, true);
  EXPECT_EQ(landscape.xPhy, 6816);
  EXPECT_EQ(landscape.XPhyScaled, 6816);
  EXPECT_EQ(landscape.YPaperSize, 4960);
}

TEST(BrushColour, RedWhiteAndPlain) {
  // Red goes into the lowest byte, the reverse of the 0x00RRGGBB values the fixture uses for page
  // colours.
  const auto rgb = [](ULONG r, ULONG g, ULONG b) { return r | g << 8 | b << 16; };
  EXPECT_EQ(CheckBrushColor(rgb(255, 0, 0), 30), kBrushClassRed);
  // Brushes have no brightness floor: a red of 140 passes here, while the pixel rule below refuses
  // 150.
  EXPECT_EQ(CheckBrushColor(rgb(140, 0, 0), 30), kBrushClassRed);      // e = 110
  EXPECT_EQ(CheckBrushColor(rgb(255, 200, 0), 30), kBrushClassRed);    // e = 225 > 200
  EXPECT_EQ(CheckBrushColor(rgb(255, 230, 230), 30), kBrushClassPlain);  // 230 >= 225
  EXPECT_EQ(CheckBrushColor(rgb(255, 255, 255), 30), kBrushClassWhite);
  EXPECT_EQ(CheckBrushColor(rgb(0, 0, 0), 30), kBrushClassPlain);
  EXPECT_EQ(CheckBrushColor(kNoSolidColor, 30), kBrushClassPlain);
}

TEST(RedSplit, RedNeedsALeadAndBrightness) {
  // The channels come as blue, green, red, the byte order of a 24-bit pixel, followed by the lead
  // red must have.
  EXPECT_TRUE(IsRedPixel(0, 0, 255, 30));
  EXPECT_FALSE(IsRedPixel(0, 0, 150, 30));     // not above 150
  EXPECT_TRUE(IsRedPixel(120, 100, 151, 0));
  EXPECT_FALSE(IsRedPixel(121, 100, 151, 30));  // 121 is not below 151 - 30
  EXPECT_FALSE(IsRedPixel(255, 255, 255, 30));
}

// The vector scan that finds a line's first red pixel agrees with the
// per-pixel rule, at every place in and after its 16-pixel steps and for
// pixels on either side of each threshold.
TEST(RedSplit, LineScanFindsTheFirstPixelThePixelRuleCallsRed) {
  // The values crowd the limits: 150 and 151 straddle the brightness floor, 120 and 121 meet 151 -
  // 30, and 224 to 226 surround 255 - 30.
  const std::uint8_t near[] = {0, 1, 119, 120, 121, 149, 150, 151, 152, 180, 224, 225, 226, 254, 255};
  std::uint32_t seed = 12345;
  const auto next = [&seed] {
    // The product wraps modulo 2^32, and the low bits of such a generator repeat quickly, so the
    // shift drops them before the remainders are taken. The seed runs on through all loops, so a
    // failing trial depends on those before it.
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  // At 255 no pixel can be red, as no channel lies below 255 - 255 = 0, so the scan must run to
  // the end of the line.
  for (const std::uint8_t difference : {0, 1, 30, 254, 255}) {
    for (std::size_t width : {1u, 15u, 16u, 17u, 40u, 100u}) {
      for (int trial = 0; trial < 200; ++trial) {
        std::vector<std::uint8_t> line(3 * width);
        for (auto& byte : line) byte = near[next() % sizeof near];
        // Mostly plain lines with at most a few red candidates.
        for (std::size_t x = 0; x < width; ++x)
          if (next() % 4 != 0) line[3 * x + 2] = line[3 * x];
        // The width itself stands for a line without red, and the scan has to return the same
        // value then.
        std::size_t expected = width;
        for (std::size_t x = 0; x < width && expected == width; ++x)
          if (IsRedPixel(line[3 * x], line[3 * x + 1], line[3 * x + 2], difference)) expected = x;
        ASSERT_EQ(iBitmap_FindRedPixel(line.data(), width, difference, kRedMinimum), expected)
            << "difference " << int{difference} << ", width " << width << ", trial " << trial;
      }
    }
  }
}

TEST(Gamma, DensityPicksTheCurve) {
  EXPECT_FLOAT_EQ(DensityGamma(1, false, false), 0.4f);
  EXPECT_FLOAT_EQ(DensityGamma(4, false, false), 1.35f);
  EXPECT_FLOAT_EQ(DensityGamma(7, false, false), 3.5f);
  EXPECT_FLOAT_EQ(DensityGamma(7, true, false), 1.0f);
  EXPECT_FLOAT_EQ(DensityGamma(7, false, true), 1.0f);
}

TEST(DriverTestMode, ToolNamesMatchTheirBeginning) {
  EXPECT_TRUE(IsDriverTestProgram("PRINTDRVSTRESS.EXE"));
  EXPECT_TRUE(IsDriverTestProgram("prdevicecapabilities.exe"));
  EXPECT_TRUE(IsDriverTestProgram("PGremlin2.exe.bak"));
  // The extension belongs to the compared beginning, so the bare tool name does not match, while
  // text after .exe does no harm.
  EXPECT_FALSE(IsDriverTestProgram("printdrvstress"));
  EXPECT_FALSE(IsDriverTestProgram("test_render"));
}

// True when name has the shape xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx
// (x an upper-case hex digit, y one of 8, 9, A, B).
bool HasSpoolDirShape(std::string_view name) {
  constexpr std::string_view kShape = "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx";
  // Equal lengths let the loop index both strings with i.
  if (name.size() != kShape.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    switch (kShape[i]) {
      case 'x':
        if (std::string_view("0123456789ABCDEF").find(c) == std::string_view::npos) return false;
        break;
      case 'y':
        if (std::string_view("89AB").find(c) == std::string_view::npos) return false;
        break;
      default:
        if (c != kShape[i]) return false;
    }
  }
  return true;
}

TEST(SpoolDirectory, NamesFollowTheTemplate) {
  std::mt19937 random(7);
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(HasSpoolDirShape(SpoolDirName(random)));
  // Checks the checker: a 5 stands where the shape demands 4, so a helper that accepted everything
  // would fail here.
  EXPECT_FALSE(HasSpoolDirShape("0123ABCD-0123-5123-8123-0123456789AB"));
}

}  // namespace
