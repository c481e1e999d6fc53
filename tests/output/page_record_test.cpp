// OVGDI page records: the header bytes, the data of each compression mode,
// DrvBlank records, black dots, the sampling checksum, and JBIG entities equal
// to what JBIG-KIT's own command-line encoder makes of the same page.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/log.h"
#include "output/jbig.h"
#include "output/page_patterns.h"
#include "output/stream.h"
#include "platform/profile.h"
#include "support/log_capture.h"
#include "support/test_root.h"

namespace rh5k::output {
namespace {

using Bytes = std::vector<std::uint8_t>;
using rh5k::test::LineBytes;
using rh5k::test::TextLikePage;

// Builds a page whose line size matches its width, rounded up to whole bytes; the other codes are
// fixed so that a test can change one setting and know the rest.
PrntPageInfo PageOf(std::uint32_t width, std::uint32_t height, std::uint32_t mode) {
  PrntPageInfo page;
  page.width = width;
  page.height = height;
  page.widthBytes = static_cast<std::uint32_t>(LineBytes(width));
  page.compressMode = mode;
  page.paperCode = 9;
  page.mediaCode = 1;
  page.trayCode = 1;
  page.pageIndex = 1;
  return page;
}

// A return of 1 is success. A failure is recorded but does not stop the test, so callers that
// index into the data check its size first.
Bytes Data(const PrntPageInfo& page, const Bytes& bits, PrntPageResult* result = nullptr) {
  Bytes data;
  EXPECT_EQ(Prnt_BuildPageData(page, bits, data, result), 1);
  return data;
}

// Starts from an empty record, because the writer appends; this way the header offsets count from
// byte 0.
Bytes Record(const PrntPageInfo& page, const Bytes& bits) {
  Bytes record;
  EXPECT_EQ(Prnt_WriteOneBandData(page, bits, record), 1);
  return record;
}

// The top byte is cast before its shift: a byte promotes to int, and a value of 0x80 or more
// shifted by 24 would reach the sign bit. The caller makes sure that four bytes exist at the
// offset.
std::uint32_t Le32(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// The worked example: a blank A4 page at 600 dpi in mode 1.
TEST(PageRecord, A4PagePrefixGoldenBytes) {
  const std::uint32_t w = 4960, h = 7008;
  const Bytes bits(LineBytes(w) * h, 0);
  const Bytes record = Record(PageOf(w, h, kCompressJbigStripe), bits);
  // Numbers are stored low byte first: 4960 is 0x1360, 7008 is 0x1B60, and the image size is 620 *
  // 7008 = 4344960 = 0x424C80, written 80 4C 42 00.
  const Bytes prefix = {0x1B, 0x45, 0x47, 0x44, 0x49, 0x00, 0x60, 0x13, 0x00,
                        0x00, 0x60, 0x1B, 0x00, 0x00, 0x80, 0x4C, 0x42, 0x00};
  ASSERT_GT(record.size(), kPageHeaderSize);
  EXPECT_EQ(Bytes(record.begin(), record.begin() + 18), prefix);
  // The stated length covers what follows the header, not the header itself.
  const std::uint32_t n = static_cast<std::uint32_t>(record.size() - kPageHeaderSize);
  EXPECT_EQ(Le32(record, 18), n);
  // A white page is header, a short stripe and the end marker.
  EXPECT_LT(n, 64u);
  EXPECT_EQ(record[record.size() - 2], 0xFF);
  EXPECT_EQ(record.back(), 0x02);
}

// Nearly all bytes differ, so two swapped fields or a wrong byte order would show. The 0x01
// between collate type and image count is not set from the fields here; it is the bits per sample.
TEST(PageRecord, HeaderFieldsGoldenBytes) {
  PageHeaderFields f;
  f.width = 0x01020304;
  f.height = 0x05060708;
  f.imageSize = 0x090A0B0C;
  f.dataLen = 0x0D0E0F10;
  f.blackDots = 0x11121314;
  f.paper = 0x15;
  f.media = 0x16;
  f.tray = 0x17;
  f.collateType = 51;
  f.imagesPerPage = 2;
  f.colourMode = 0x1A;
  f.compression = 3;
  std::array<std::uint8_t, kPageHeaderSize> h{};
  EXPECT_EQ(PJL_WritePageHeaderType2(f, h), kPageHeaderSize);
  const std::array<std::uint8_t, kPageHeaderSize> expected = {
      0x1B, 0x45, 'G',  'D',  'I',  0x00, 0x04, 0x03, 0x02, 0x01, 0x08, 0x07,
      0x06, 0x05, 0x0C, 0x0B, 0x0A, 0x09, 0x10, 0x0F, 0x0E, 0x0D, 0x14, 0x13,
      0x12, 0x11, 0x15, 0x16, 0x17, 51,   0x01, 0x02, 0x1A, 0x03};
  EXPECT_EQ(h, expected);
}

// A plain function pointer is enough for the change, since the lambdas below capture nothing.
struct HeaderByteCase {
  const char* name;
  void (*change)(PrntPageInfo&);
  std::size_t offset;
  std::uint8_t value;
};

class PageHeaderByte : public ::testing::TestWithParam<HeaderByteCase> {};

TEST_P(PageHeaderByte, PageSettingGivesItsByte) {
  // The bits passed below are sized for this 64 by 8 page, so a change may touch codes and flags
  // but not the dimensions.
  PrntPageInfo page = PageOf(64, 8, kCompressJbigStripe);
  GetParam().change(page);
  const Bytes record = Record(page, Bytes(LineBytes(64) * 8, 0));
  ASSERT_GE(record.size(), kPageHeaderSize);
  EXPECT_EQ(record[GetParam().offset], GetParam().value);
}

// Some settings are translated on their way into the header: the automatic tray and collate type 1
// are both written as 0, while collate type 52 goes through unchanged, and the two-colour flag
// turns into an image count of 2.
INSTANTIATE_TEST_SUITE_P(
    Fields, PageHeaderByte,
    ::testing::Values(
        HeaderByteCase{"AutomaticTrayIsZero", [](PrntPageInfo& p) { p.trayCode = kTrayCodeAuto; },
                       kOffTray, 0},
        HeaderByteCase{"TrayCode", [](PrntPageInfo& p) { p.trayCode = 3; }, kOffTray, 3},
        HeaderByteCase{"CollateTypeOneIsZero", [](PrntPageInfo& p) { p.collateType = 1; },
                       kOffCollateType, 0},
        HeaderByteCase{"CollateType52", [](PrntPageInfo& p) { p.collateType = 52; },
                       kOffCollateType, 52},
        HeaderByteCase{"TwoColourPageHasTwoImages", [](PrntPageInfo& p) { p.twoColour = true; },
                       kOffImagesPerPage, 2},
        HeaderByteCase{"OneImage", [](PrntPageInfo&) {}, kOffImagesPerPage, 1},
        HeaderByteCase{"BitsPerSample", [](PrntPageInfo&) {}, kOffBitsPerSample, 1},
        HeaderByteCase{"ColourMode", [](PrntPageInfo& p) { p.monoType = 5; }, kOffColourMode, 5},
        HeaderByteCase{"Paper", [](PrntPageInfo& p) { p.paperCode = 0x42; }, kOffPaper, 0x42},
        HeaderByteCase{"Media", [](PrntPageInfo& p) { p.mediaCode = 7; }, kOffMedia, 7}),
    [](const auto& info) { return std::string(info.param.name); });

class DrvBlankRecord : public ::testing::TestWithParam<std::uint32_t> {};

// With DrvBlank every record is 36 bytes whatever the mode, and still names it.
TEST_P(DrvBlankRecord, IsThirtySixBytes) {
  PrntPageInfo page = PageOf(64, 40, GetParam());
  page.drvBlank = true;
  const Bytes bits = TextLikePage(64, 40);
  const Bytes record = Record(page, bits);
  ASSERT_EQ(record.size(), kDrvBlankRecordSize);
  EXPECT_EQ(record[34], 0xFF);
  EXPECT_EQ(record[35], 0x02);
  // The data is just the two marker bytes, 36 less the 34 of the header, even in the modes that
  // otherwise append a checksum or send the raw page.
  EXPECT_EQ(Le32(record, kOffDataLen), 2u);
  EXPECT_EQ(record[kOffCompression], GetParam());
  EXPECT_EQ(Le32(record, kOffBlackDots), Prnt_CountBlackDots(bits)) << "the page is still counted";
}

INSTANTIATE_TEST_SUITE_P(Modes, DrvBlankRecord, ::testing::Values(0u, 1u, 2u, 3u, 4u));

TEST(DrvBlankRecord, GoldenBytes) {
  PrntPageInfo page = PageOf(64, 40, kCompressJbigStripeSum);
  page.drvBlank = true;
  // The header still states the full image size, 8 * 40 = 320 = 0x0140, though hardly any data
  // follows it.
  const Bytes expected = {0x1B, 0x45, 'G',  'D',  'I',  0x00,  // reset, magic
                          0x40, 0x00, 0x00, 0x00,              // width 64
                          0x28, 0x00, 0x00, 0x00,              // height 40
                          0x40, 0x01, 0x00, 0x00,              // 320 image bytes
                          0x02, 0x00, 0x00, 0x00,              // 2 data bytes
                          0x00, 0x00, 0x00, 0x00,              // no black dots
                          9,    1,    1,    0,    1,    1,    0,    3,  // paper .. mode
                          0xFF, 0x02};                         // empty stripe, no checksum
  EXPECT_EQ(Record(page, Bytes(8 * 40, 0)), expected);
}

TEST(PageData, ModeZeroIsThePageItself) {
  const Bytes bits = TextLikePage(100, 30);
  EXPECT_EQ(Data(PageOf(100, 30, kCompressNone), bits), bits);
}

// Modes 1 to 4 are one entity: with or without its 20-byte header, with or
// without the checksum behind it.
TEST(PageData, JbigModesShareOneEntity) {
  const std::uint32_t w = 320, h = 200;
  const Bytes bits = TextLikePage(w, h);
  const Bytes entity = Data(PageOf(w, h, kCompressJbigEntity), bits);
  const Bytes stripe = Data(PageOf(w, h, kCompressJbigStripe), bits);
  PrntPageResult summed;
  const Bytes stripeSum = Data(PageOf(w, h, kCompressJbigStripeSum), bits, &summed);
  const Bytes entitySum = Data(PageOf(w, h, kCompressJbigEntitySum), bits);

  // The entity header is big-endian, unlike the record header: width 320 is 01 40. The second 200
  // is the lines per stripe, equal to the height, so the whole page is one stripe. The last two
  // bytes are order 0 and options 8.
  const Bytes bih = {0, 0, 1, 0, 0, 0, 0x01, 0x40, 0, 0, 0, 200, 0, 0, 0, 200, 0, 0, 0, 8};
  ASSERT_GT(entity.size(), bih.size());
  EXPECT_EQ(Bytes(entity.begin(), entity.begin() + 20), bih);
  EXPECT_EQ(Bytes(entity.begin() + 20, entity.end()), stripe);
  EXPECT_EQ(stripe[stripe.size() - 2], 0xFF);
  EXPECT_EQ(stripe.back(), 0x02);

  // The sum is taken over the uncompressed page, so both checksum modes append the same four
  // bytes, low byte first.
  const std::uint32_t sum = DataPatternChkSum(bits, w, h);
  EXPECT_EQ(summed.checksum, sum);
  Bytes withSum = stripe;
  for (int i = 0; i < 4; ++i) withSum.push_back(static_cast<std::uint8_t>(sum >> (8 * i)));
  EXPECT_EQ(stripeSum, withSum);
  withSum = entity;
  for (int i = 0; i < 4; ++i) withSum.push_back(static_cast<std::uint8_t>(sum >> (8 * i)));
  EXPECT_EQ(entitySum, withSum);
}

TEST(PageData, PageOfOneLineIsOneStripe) {
  Bytes bits = {0xF0, 0x0F, 0xAA, 0x55};
  const Bytes entity = Data(PageOf(32, 1, kCompressJbigEntity), bits);
  ASSERT_GE(entity.size(), 20u);
  // Bytes 12 to 15 hold the lines per stripe, which must follow the page height down to a single
  // line.
  EXPECT_EQ(Bytes(entity.begin() + 12, entity.begin() + 16), (Bytes{0, 0, 0, 1})) << "L0 = 1";
}

TEST(PageData, RecordCountsBlackDotsAndStatesItsSizes) {
  // A width of 200 makes 25 bytes a line, hence an image size of 1250 bytes.
  const Bytes bits = TextLikePage(200, 50, 7);
  const Bytes record = Record(PageOf(200, 50, kCompressJbigStripe), bits);
  EXPECT_EQ(Le32(record, kOffWidth), 200u);
  EXPECT_EQ(Le32(record, kOffHeight), 50u);
  EXPECT_EQ(Le32(record, kOffImageSize), 25u * 50u);
  EXPECT_EQ(Le32(record, kOffDataLen), record.size() - kPageHeaderSize);
  // Counts bit by bit, independently of the counter used by the writer.
  std::uint32_t dots = 0;
  for (auto b : bits)
    for (int i = 0; i < 8; ++i) dots += (b >> i) & 1;
  EXPECT_EQ(Le32(record, kOffBlackDots), dots);
}

// A width that is not a whole number of bytes: JBIG-KIT would clear the
// padding bits in place, but the caller's page must stay as it was.
TEST(PageData, CallersPageIsNeverModified) {
  const std::uint32_t w = 13, h = 9;
  Bytes bits(LineBytes(w) * h, 0xFF);
  const Bytes before = bits;
  Bytes clean = bits;
  // Thirteen pixels leave five in the second byte of a line; 0xF8 keeps those and clears the three
  // padding bits.
  for (std::uint32_t y = 0; y < h; ++y) clean[y * 2 + 1] &= 0xF8;
  const Bytes entity = Data(PageOf(w, h, kCompressJbigEntity), bits);
  EXPECT_EQ(bits, before);
  // Dirty padding must not reach the entity either: both pages show the same pixels and so must
  // give the same bytes.
  EXPECT_EQ(entity, Data(PageOf(w, h, kCompressJbigEntity), clean));
}

// The size of the bits is kept apart from the page, so a case can hand over fewer bytes than the
// page claims.
struct FailCase {
  const char* name;
  PrntPageInfo page;
  std::size_t bitsSize;
  PrntError error;
};

class PageDataFailure : public ::testing::TestWithParam<FailCase> {};

TEST_P(PageDataFailure, FailsCleanly) {
  // Both outputs start with old content because they fail differently: page data is emptied,
  // whereas a record keeps what it already held.
  Bytes data = {9, 9};
  PrntPageResult result;
  EXPECT_EQ(Prnt_BuildPageData(GetParam().page, Bytes(GetParam().bitsSize, 0), data, &result), 0);
  EXPECT_EQ(result.error, GetParam().error);
  EXPECT_TRUE(data.empty());
  Bytes record = {1};
  EXPECT_EQ(Prnt_WriteOneBandData(GetParam().page, Bytes(GetParam().bitsSize, 0), record), 0);
  EXPECT_EQ(record, Bytes{1}) << "a failed page adds nothing";
}

// A page without pixels is kNoData; one with too few bytes is kBadPage. 64 by 10 needs 80 bytes,
// so 79 is one short.
INSTANTIATE_TEST_SUITE_P(
    Pages, PageDataFailure,
    ::testing::Values(FailCase{"EmptyPage", PageOf(0, 0, 1), 0, PrntError::kNoData},
                      FailCase{"ZeroHeightRaw", PageOf(64, 0, 0), 0, PrntError::kNoData},
                      FailCase{"FewerBitsThanThePage", PageOf(64, 10, 1), 79, PrntError::kBadPage},
                      FailCase{"FewerBitsRaw", PageOf(64, 10, 0), 20, PrntError::kBadPage}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The sampling checksum ------------------------------------------------------------

// Byte k holds (k * mul + add) mod 256.
Bytes Pattern(std::size_t size, std::size_t mul, std::size_t add) {
  Bytes b(size);
  // The cast keeps the low eight bits: with mul 7 and add 3, byte 162 is 1137 mod 256 = 113.
  for (std::size_t k = 0; k < size; ++k) b[k] = static_cast<std::uint8_t>(k * mul + add);
  return b;
}

// The page is given as bytes of its own, since its real line length may differ from the width / 8
// stride the sum uses.
struct SumCase {
  const char* name;
  std::uint32_t width, height;
  Bytes page;
  std::uint32_t sum;
};

class SamplingChecksum : public ::testing::TestWithParam<SumCase> {};

TEST_P(SamplingChecksum, HandWorkedValue) {
  EXPECT_EQ(DataPatternChkSum(GetParam().page, GetParam().width, GetParam().height),
            GetParam().sum);
}

// Every 32nd line is sampled, and the column moves along: 32 * 5 + 2 = 162, 64 * 5 + 4 = 324. The
// last byte is added in any case, even if it was sampled already; a single line of 8 bytes thus
// gives 7 + 9 = 16. Under 8 pixels the stride is 0 and so is the sum, whatever the bytes hold.
INSTANTIATE_TEST_SUITE_P(
    Pages, SamplingChecksum,
    ::testing::Values(
        // W = 5: lines 0, 32, 64 sample bytes 0, 162, 324; 324 is also the last
        // byte: 3 + 113 + 223 + 223.
        SumCase{"FortyPixelsWide", 40, 65, Pattern(325, 7, 3), 562},
        // 44 pixels take 6 bytes a line, but the stride stays W = 5: bytes 0,
        // 162, 324 and the last, 389: 0 + 162 + 68 + 133.
        SumCase{"StrideIsWidthOverEight", 44, 65, Pattern(390, 1, 0), 363},
        SumCase{"OneLine", 64, 1, Bytes{7, 0, 0, 0, 0, 0, 0, 9}, 16},
        SumCase{"NarrowerThanAByteIsZero", 4, 10, Bytes(10, 0xFF), 0},
        SumCase{"NoDataIsZero", 64, 10, Bytes{}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The capture sits in an optional so that it begins in SetUp and ends in TearDown, not with the
// life of the fixture object.
class ChecksumLog : public rh5k::test::RootTest {
 protected:
  void SetUp() override { log_.emplace(); }
  void TearDown() override { log_.reset(); }
  const std::vector<std::string>& lines() const { return log_->lines(); }
  std::optional<rh5k::test::LogCapture> log_;
};

TEST_F(ChecksumLog, FourPixelPageInModeThreeGetsZeroAndTheReport) {
  PrntPageResult result;
  // Four pixels divided by 8 give a stride of 0, so nothing can be sampled. The page must still
  // succeed and carry its four checksum bytes, all zero, with the problem visible in the log
  // alone.
  const Bytes data = Data(PageOf(4, 3, kCompressJbigStripeSum), Bytes(3, 0xF0), &result);
  EXPECT_EQ(result.checksum, 0u);
  ASSERT_GE(data.size(), 4u);
  EXPECT_EQ(Bytes(data.end() - 4, data.end()), (Bytes{0, 0, 0, 0}));
  // One matching line anywhere in the log is enough; other lines may surround it.
  bool reported = false;
  for (const auto& line : lines())
    reported |= line.find(":: API_WRONG_PARAMETER-") != std::string::npos;
  EXPECT_TRUE(reported);
}

// ---- Against JBIG-KIT's own encoder ------------------------------------------------------

constexpr const char* kPbmToJbg = "/usr/bin/pbmtojbg";

class AgainstPbmToJbg : public rh5k::test::RootTest {};

TEST_F(AgainstPbmToJbg, ModeTwoDataEqualsTheToolsEntity) {
  // The tool is optional on a build machine, so its absence skips the comparison instead of
  // failing it.
  if (!std::filesystem::exists(kPbmToJbg)) GTEST_SKIP() << kPbmToJbg << " is not installed";
  struct Size {
    std::uint32_t w, h;
  };
  // The width 1003 is no multiple of 8 and leaves five padding bits a line; the width also seeds
  // the pattern, so each size has its own content.
  for (const Size s : {Size{640, 480}, Size{1003, 211}, Size{4960, 1200}}) {
    const Bytes bits = TextLikePage(s.w, s.h, s.w);
    const std::string pbm = root_.file("page.pbm"), jbg = root_.file("page.jbg");
    {
      // The inner scope closes the stream, so the file is complete before the tool reads it. A P4
      // file stores rows as the page does, leftmost pixel in the top bit, 1 for black and lines
      // padded to bytes, so the bits go out unchanged.
      std::ofstream out(pbm, std::ios::binary);
      out << "P4\n" << s.w << ' ' << s.h << '\n';
      out.write(reinterpret_cast<const char*>(bits.data()), static_cast<std::streamsize>(bits.size()));
    }
    // These switches have to match the wrapper's settings: no resolution layers, one stripe of the
    // full height, order 0, options 8 and no adaptive template offset. A difference in one of them
    // would change the header bytes even for equal pixels.
    const std::string command = std::string(kPbmToJbg) + " -q -s " + std::to_string(s.h) +
                                " -o 0 -p 8 -m 0 " + pbm + " " + jbg;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(jbg, std::ios::binary);
    const Bytes tool((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The comparison takes in the 20-byte header, which is why the entity mode is used and not the
    // bare stripe.
    EXPECT_EQ(Data(PageOf(s.w, s.h, kCompressJbigEntity), bits), tool) << s.w << " x " << s.h;
  }
}

}  // namespace
}  // namespace rh5k::output
