/*
 * Runs four BMP conversions (to grey, density, halftone and line art) and compares the results
 * with expected bytes. A passing case encodes a BmpSpec into the source file, calls the conversion
 * with both paths, expects 1, then reads the target back and checks header fields or padded pixel
 * lines. Refusals are judged by the return code alone: -7 for bad arguments, -5 for a file cut
 * short, -4 for a missing source and -3 for a picture the conversion does not take.
 */
#include "imaging/bmp_convert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bmp_files.h"
#include "imaging/halftone_tables.h"
#include "support/test_root.h"

namespace rh5k::test {
namespace {

// 54 bytes of headers plus 256 table entries of 4 bytes: 54 + 1024 = 1078.
constexpr size_t kGreyOffset = 1078;
// A two-entry table takes 8 bytes, so 54 + 8 = 62.
constexpr size_t kBilevelOffset = 62;

class BmpConvertTest : public RootTest {
 protected:
  // root_ comes from the base class, so it is already constructed when these initialisers ask it
  // for paths.
  std::string source_ = root_.file("source.bmp");
  std::string target_ = root_.file("target.bmp");
  iBitmap bitmap_;

  void Source(const BmpSpec& spec) { WriteFile(source_, EncodeBmp(spec)); }
  Bytes Target() { return ReadFile(target_); }
};

// ---- to grey ----

TEST_F(BmpConvertTest, ColourPictureBecomesGrey) {
  // 3 x 2 at 24 bits (lines of 9 bytes padded to 12), 300 dpi.
  BmpSpec spec =
      Spec(24, 3, 2, {{0, 0, 255, 0, 255, 0, 255, 0, 0}, {255, 255, 255, 0, 0, 0, 10, 10, 10}});
  // 300 / 0.0254 = 11811.02 pixels a metre; the grey file has to carry the same value.
  spec.pelsPerMeter = 11811;
  Source(spec);
  ASSERT_EQ(iBitmap_ConvertToGray(bitmap_, source_, target_), 1);
  const Bytes out = Target();
  // The depth field is two bytes wide; reading four would mix in the compression field behind it.
  EXPECT_EQ(LeAt(out, 28, 2), 8u);
  EXPECT_EQ(LeAt(out, 10), kGreyOffset);
  EXPECT_EQ(LeAt(out, 18), 3u);
  EXPECT_EQ(LeAt(out, 22), 2u);
  EXPECT_EQ(LeAt(out, 38), 11811u);
  // Source bytes run blue, green, red, so the first pixel (0, 0, 255) is red and becomes 76, the
  // green one 135 and the blue one 43. Equal channels keep their value, as 10, 10, 10 does. Three
  // grey bytes take one byte of padding.
  EXPECT_EQ(LinesOf(out, kGreyOffset, 4, 2),
            (std::vector<Bytes>{{76, 135, 43, 0}, {255, 0, 10, 0}}));
}

struct GreyCase {
  const char* name;
  BmpSpec spec;
  std::vector<Bytes> expected;  // padded grey lines
};

class ToGreyTest : public BmpConvertTest, public ::testing::WithParamInterface<GreyCase> {};

TEST_P(ToGreyTest, IndexedPictures) {
  Source(GetParam().spec);
  ASSERT_EQ(iBitmap_ConvertToGray(bitmap_, source_, target_), 1);
  const auto& expected = GetParam().expected;
  // The first expected line sets the stride, so it must include its padding: 5 pixels are listed
  // as 8 bytes.
  EXPECT_EQ(LinesOf(Target(), kGreyOffset, expected[0].size(), expected.size()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Depths, ToGreyTest,
    ::testing::Values(
        // 1 bit: bits are white and black whatever the table says.
        GreyCase{"OneBit", Spec(1, 5, 1, {{0b1011'0000}}, {9, 9, 9, 0, 7, 7, 7, 0}, 2),
                 {{255, 0, 255, 255, 0, 0, 0, 0}}},
        // 8 bits with a table of only two entries: index 2 is black.
        GreyCase{"ShortTable", Spec(8, 3, 1, {{1, 0, 2}}, {0, 0, 255, 0, 255, 255, 255, 0}, 2),
                 {{255, 76, 0, 0}}},
        // 4 bits, table size 0: the full 16 entries are read.
        GreyCase{"FourBitFullTable", Spec(4, 2, 1, {{0xF0}}, [] {
                   Bytes p(16 * 4, 0);
                   // Entries are blue, green, red and a spare byte, so byte 61 is the green of
                   // entry 15. The pixel byte 0xF0 holds index 15 first, then 0, hence 135
                   // followed by 0.
                   p[4 * 15 + 1] = 255;  // entry 15: green
                   return p;
                 }()),
                 {{135, 0, 0, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BmpConvertTest, PictureLargerThanOneBlockConvertsEveryLine) {
  // 2200 pixels at 24 bits: 6600-byte lines, 977 to a block, so two blocks.
  constexpr int kWidth = 2200, kHeight = 1100;
  BmpSpec spec = Spec(24, kWidth, kHeight, {});
  for (int y = 0; y < kHeight; ++y) {
    Bytes line;
    // All three channels hold (x + y) mod 256, so the grey equals that value, and a line lost or
    // repeated where the first 977 lines meet the other 123 would show.
    for (int x = 0; x < kWidth; ++x) line.insert(line.end(), 3, static_cast<std::uint8_t>(x + y));
    spec.lines.push_back(std::move(line));
  }
  Source(spec);
  ASSERT_EQ(iBitmap_ConvertToGray(bitmap_, source_, target_), 1);
  // 2200 is a multiple of 4, so the grey lines have no padding and the width serves as the stride.
  const auto lines = LinesOf(Target(), kGreyOffset, kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      ASSERT_EQ(lines[y][x], static_cast<std::uint8_t>(x + y)) << x << "," << y;
}

struct FailCase {
  const char* name;
  std::string sourceBytes;  // "" for no source file
  bool emptySourceName;
  bool emptyTargetName;
  int expected;
};

// 4 x 2 pixels without padding make 1078 + 8 = 1086 bytes, the full length that the shortened
// cases cut down.
Bytes Valid8Bit() {
  return EncodeBmp(Spec(8, 4, 2, {{1, 2, 3, 4}, {5, 6, 7, 8}}, GreyPalette()));
}

// Copies by length, so the zero bytes in a BMP survive; a C string would end at the first one.
std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Overwrites a field in place, low byte first, and leaves the file length alone: Patched(22,
// 0xFFFFFFFE, 4) stores FE FF FF FF, a height of -2.
std::string Patched(size_t offset, std::uint32_t value, int bytes) {
  Bytes file = Valid8Bit();
  for (int i = 0; i < bytes; ++i) file[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  return AsText(file);
}

class FailureTest : public BmpConvertTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(FailureTest, EveryConversionReportsTheSameCode) {
  const auto& c = GetParam();
  // Without bytes the file is never written, so source_ names nothing on disk. The empty-name
  // cases do write a valid file, which leaves the name as the one cause of their -7.
  if (!c.sourceBytes.empty()) WriteFile(source_, Bytes(c.sourceBytes.begin(), c.sourceBytes.end()));
  const std::string source = c.emptySourceName ? "" : source_;
  const std::string target = c.emptyTargetName ? "" : target_;
  EXPECT_EQ(iBitmap_ConvertToGray(bitmap_, source, target), c.expected);
  EXPECT_EQ(iBitmap_BMPApplyDensity(bitmap_, source, target, 2, true), c.expected);
  EXPECT_EQ(iBitmap_BMPGrayToHalftone(bitmap_, source, target, kHalftoneTable600, 128, 128),
            c.expected);
  EXPECT_EQ(iBitmap_BMPGrayToLineart(bitmap_, source, target), c.expected);
}

// The cuts fall in successive parts of the file: 3 bytes end inside the file header, 30 inside the
// info header, 300 inside the table and 1083 inside the pixels. The patched files keep their full
// length, so their -3 comes from the changed field.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailureTest,
    ::testing::Values(FailCase{"EmptySourceName", AsText(Valid8Bit()), true, false, -7},
                      FailCase{"EmptyTargetName", AsText(Valid8Bit()), false, true, -7},
                      FailCase{"NoSourceFile", "", false, false, -4},
                      FailCase{"ShortFileHeader", "BM\x10", false, false, -5},
                      FailCase{"ShortInfoHeader", AsText(Valid8Bit()).substr(0, 30), false, false, -5},
                      FailCase{"ShortColourTable", AsText(Valid8Bit()).substr(0, 300), false, false, -5},
                      FailCase{"ShortPixels", AsText(Valid8Bit()).substr(0, 1078 + 5), false, false, -5},
                      FailCase{"ZeroWidth", Patched(18, 0, 4), false, false, -3},
                      FailCase{"TopDownHeight", Patched(22, 0xFFFFFFFE, 4), false, false, -3},
                      FailCase{"TwoBitDepth", Patched(28, 2, 2), false, false, -3}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- density ----

struct DensityCase {
  const char* name;
  BmpSpec spec;
  // Selects the exponent: 0 stands for 0.25 and 4 for 4.0 in the cases below.
  unsigned wDensity;
  bool apply;
  size_t dataOffset;
  std::vector<Bytes> expected;  // padded lines
};

class DensityTest : public BmpConvertTest, public ::testing::WithParamInterface<DensityCase> {};

TEST_P(DensityTest, CurveAppliedToColourBytesOnly) {
  const auto& c = GetParam();
  Source(c.spec);
  ASSERT_EQ(iBitmap_BMPApplyDensity(bitmap_, source_, target_, c.wDensity, c.apply), 1);
  const Bytes out = Target();
  // Depth and resolution must come through unchanged, whatever the curve does to the pixels.
  EXPECT_EQ(LeAt(out, 28, 2), static_cast<std::uint32_t>(c.spec.bitDepth));
  EXPECT_EQ(LeAt(out, 38), static_cast<std::uint32_t>(c.spec.pelsPerMeter));
  EXPECT_EQ(LinesOf(out, c.dataOffset, c.expected[0].size(), c.expected.size()), c.expected);
}

// Expected values follow 255 x (v / 255)^e, rounded to nearest: 128 at exponent 4.0 gives 16.19,
// so 16; at 0.25 it gives 214.6, so 215, while 64 gives 180.49, so 180.
INSTANTIATE_TEST_SUITE_P(
    Cases, DensityTest,
    ::testing::Values(
        // Exponent 4.0: 128 becomes 16; 0 and 255 stay.
        DensityCase{"Grey4", Spec(8, 3, 1, {{0, 128, 255}}, GreyPalette()), 4, true, kGreyOffset,
                    {{0, 16, 255, 0}}},
        // Values past the table use its last exponent.
        DensityCase{"GreyBeyondTable", Spec(8, 1, 1, {{128}}, GreyPalette()), 9, true, kGreyOffset,
                    {{16, 0, 0, 0}}},
        DensityCase{"GreyNotApplied", Spec(8, 3, 1, {{0, 128, 255}}, GreyPalette()), 4, false,
                    kGreyOffset, {{0, 128, 255, 0}}},
        // Exponent 0.25 on every colour byte: 128 to 215, 64 to 180.
        DensityCase{"Colour0", Spec(24, 1, 2, {{128, 64, 0}, {255, 128, 64}}), 0, true, 54,
                    {{215, 180, 0, 0}, {255, 215, 180, 0}}},
        // 1-bit pictures are copied as they are.
        DensityCase{"OneBitCopied", Spec(1, 8, 1, {{0x5A}}, {0, 0, 0, 0, 255, 255, 255, 0}, 2), 4,
                    true, kBilevelOffset, {{0x5A, 0, 0, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- halftone and line art ----

BmpSpec GreyPicture(int width, int height, std::uint8_t grey) {
  return Spec(8, width, height,
              std::vector<Bytes>(static_cast<size_t>(height), Bytes(static_cast<size_t>(width), grey)),
              GreyPalette());
}

TEST_F(BmpConvertTest, HalftoneLineUsesTableRowInFileOrder) {
  // 16 x 16 table: row r holds 10 x r, so grey 100 is white on rows 0..10.
  Bytes table(16 * 16);
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint8_t>(10 * (i / 16));
  Source(GreyPicture(10, 18, 100));
  ASSERT_EQ(iBitmap_BMPGrayToHalftone(bitmap_, source_, target_, table, 16, 16), 1);
  const Bytes out = Target();
  EXPECT_EQ(LeAt(out, 28, 2), 1u);
  EXPECT_EQ(LeAt(out, 10), kBilevelOffset);
  const auto lines = LinesOf(out, kBilevelOffset, 4, 18);
  for (size_t k = 0; k < 18; ++k) {
    const bool white = k % 16 <= 10;
    // 10 pixels: the bits past the width and the padding bytes stay 0.
    EXPECT_EQ(lines[k], white ? (Bytes{0xFF, 0xC0, 0, 0}) : (Bytes{0, 0, 0, 0})) << k;
  }
}

TEST_F(BmpConvertTest, HalftoneColumnsRepeatAcrossAndBlackHasNoExemption) {
  // Entry 0 in column 0: even grey 0 is "at least" it, so it prints white.
  Bytes table(16 * 16, 255);
  // Elsewhere the entry 255 keeps grey 0 black. Twenty pixels put columns 0 and 16 on the top bits
  // of bytes 0 and 2, which gives 0x80, 0x00, 0x80.
  for (size_t r = 0; r < 16; ++r) table[r * 16] = 0;
  Source(GreyPicture(20, 1, 0));
  ASSERT_EQ(iBitmap_BMPGrayToHalftone(bitmap_, source_, target_, table, 16, 16), 1);
  // Columns 0 and 16 are white.
  EXPECT_EQ(LinesOf(Target(), kBilevelOffset, 4, 1)[0], (Bytes{0x80, 0x00, 0x80, 0}));
}

struct TableSizeCase {
  const char* name;
  int width;
  int height;
  int expected;
};

class HalftoneTableSizeTest : public BmpConvertTest,
                              public ::testing::WithParamInterface<TableSizeCase> {};

TEST_P(HalftoneTableSizeTest, SidesFrom16To128) {
  const auto& c = GetParam();
  Source(GreyPicture(4, 4, 200));
  // Holds exactly width x height entries, so a refusal comes from the sides and not from a table
  // that is too short.
  const Bytes table(static_cast<size_t>(c.width * c.height), 128);
  EXPECT_EQ(iBitmap_BMPGrayToHalftone(bitmap_, source_, target_, table, c.width, c.height),
            c.expected);
}

// 16 and 128 are the accepted ends. 15 and 129 lie just outside, each paired with a good side, so
// width and height are tested separately.
INSTANTIATE_TEST_SUITE_P(Sizes, HalftoneTableSizeTest,
                         ::testing::Values(TableSizeCase{"Side16", 16, 16, 1},
                                           TableSizeCase{"Side128", 128, 128, 1},
                                           TableSizeCase{"Wide128Tall16", 128, 16, 1},
                                           TableSizeCase{"Side256", 256, 256, -7},
                                           TableSizeCase{"Width15", 15, 16, -7},
                                           TableSizeCase{"Height129", 16, 129, -7}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BmpConvertTest, HalftoneWithoutTableIsRefused) {
  Source(GreyPicture(4, 4, 200));
  EXPECT_EQ(iBitmap_BMPGrayToHalftone(bitmap_, source_, target_, {}, 16, 16), -7);
  // One entry short of the 256 that 16 x 16 needs.
  const Bytes shortTable(16 * 16 - 1, 128);
  EXPECT_EQ(iBitmap_BMPGrayToHalftone(bitmap_, source_, target_, shortTable, 16, 16), -7);
}

TEST_F(BmpConvertTest, LineartWhiteFrom128) {
  BmpSpec spec = GreyPicture(9, 1, 0);
  // Pixels fill a byte from its top bit: 127 is black and 128 white, so the first eight give 0110
  // 1010, and the ninth, 128, starts the next byte as 0x80.
  spec.lines[0] = {127, 128, 255, 0, 129, 1, 200, 100, 128};
  Source(spec);
  ASSERT_EQ(iBitmap_BMPGrayToLineart(bitmap_, source_, target_), 1);
  EXPECT_EQ(LinesOf(Target(), kBilevelOffset, 4, 1)[0], (Bytes{0b0110'1010, 0x80, 0, 0}));
}

// The to-grey conversion accepts 24-bit files, but these two do not convert on the fly: colour has
// to be turned grey first, otherwise they return -3.
TEST_F(BmpConvertTest, BilevelNeedsGreySource) {
  Source(Spec(24, 2, 1, {{1, 2, 3, 4, 5, 6}}));
  EXPECT_EQ(iBitmap_BMPGrayToLineart(bitmap_, source_, target_), -3);
  EXPECT_EQ(iBitmap_BMPGrayToHalftone(bitmap_, source_, target_, kHalftoneTable600, 128, 128), -3);
}

}  // namespace
}  // namespace rh5k::test
