// Builder -> reader: every compression mode gives back the very page, every
// header field and setting is read back, and the checks catch pages whose
// stated facts are wrong.
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "decode/stream_builder.h"
#include "tools/decode/stream_reader.h"

namespace rh5k::decode {
namespace {

using test::Bytes;
using test::BuildStream;
using test::MakePage;
using test::TestJob;
using test::TestPage;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Keeps the bitmaps that the reader hands over, for comparison after the read has ended.
struct Captured {
  std::map<std::size_t, Bytes> pages;  // by page number
  PageCallback Callback() {
    // The callback holds a pointer to this object, so the object must stay in place until
    // ReadStream returns.
    return [this](const JobReport&, const PageReport& page, std::span<const std::uint8_t> bits) {
      // The span is only a view, so the bits are copied. The page number runs on through all jobs
      // of a stream, which keeps pages of a second job from overwriting those of the first.
      pages[page.number].assign(bits.begin(), bits.end());
    };
  }
};

struct ModeCase {
  std::uint32_t mode;
  std::uint32_t width, height;
};

class RoundTrip : public ::testing::TestWithParam<ModeCase> {};

TEST_P(RoundTrip, PageComesBackBitForBit) {
  const auto [mode, w, h] = GetParam();
  // The seed changes with mode and width, while the second page has a fixed one. A reader that
  // gave out the same page twice, or swapped the two, would be caught.
  TestPage page = MakePage(w, h, mode, w + mode);
  page.info.collateType = 51;
  page.info.monoType = 3;
  // Replaces the tray code 1 from MakePage; the header then has to read back as tray 0.
  page.info.trayCode = rh5k::output::kTrayCodeAuto;
  const Bytes stream = BuildStream(TestJob(), {page, MakePage(w, h, mode, 99)});
  Captured got;
  // The default options apply, so even the largest case, 620 bytes by 7008 lines or 4344960 bytes,
  // has to lie within the default decoding limit.
  const StreamReport r = ReadStream(stream, {}, got.Callback());
  ASSERT_TRUE(r.ok()) << r.breakMessage;
  ASSERT_EQ(r.jobs.size(), 1u);
  ASSERT_EQ(r.jobs[0].pages.size(), 2u);
  const PageReport& p = r.jobs[0].pages[0];
  EXPECT_TRUE(p.decoded);
  EXPECT_FALSE(p.blank);
  EXPECT_EQ(got.pages[1], page.bits);
  EXPECT_EQ(p.width, w);
  EXPECT_EQ(p.height, h);
  EXPECT_EQ(p.imageSize, test::LineBytes(w) * h);
  EXPECT_EQ(p.compression, mode);
  EXPECT_EQ(p.paper, 9);
  EXPECT_EQ(p.media, 1);
  EXPECT_EQ(p.tray, 0);
  EXPECT_EQ(p.collateType, 51);
  EXPECT_EQ(p.colourMode, 3);
  EXPECT_EQ(p.imagesPerPage, 1);
  // The number stated in the page header against the number counted in the decoded bitmap.
  EXPECT_EQ(p.blackDotsCounted, p.blackDots);
  // Modes 3 and 4 append a checksum to the data; the others have none, so the field must be empty
  // for them.
  EXPECT_EQ(p.checksum.has_value(), mode == 3 || mode == 4);
  if (p.checksum) {
    EXPECT_EQ(p.checksum, p.checksumComputed);
  }
  EXPECT_EQ(p.jbig.has_value(), mode != 0);
  if (p.jbig) {
    // Modes 2 and 4 carry the JBIG header in their data. For modes 1 and 3 the reader has to put
    // the same values together from the page header and the options announced by the job, so the
    // three checks below hold for both.
    EXPECT_EQ(p.jbig->fromData, mode == 2 || mode == 4);
    EXPECT_EQ(p.jbig->xd, w);
    // The lines per stripe equal the height, so the whole page is one stripe.
    EXPECT_EQ(p.jbig->l0, h);
    EXPECT_EQ(p.jbig->options, 8u);
  }
  EXPECT_EQ(got.pages[2], MakePage(w, h, mode, 99).bits);
}

// A width of 320 fills its 40 bytes exactly, while 333 leaves 3 padding bits in the last of 42
// bytes. The last case is a page of several megabytes.
INSTANTIATE_TEST_SUITE_P(Modes, RoundTrip,
                         ::testing::Values(ModeCase{0, 320, 96}, ModeCase{1, 320, 96},
                                           ModeCase{2, 320, 96}, ModeCase{3, 320, 96},
                                           ModeCase{4, 320, 96}, ModeCase{0, 333, 41},
                                           ModeCase{1, 333, 41}, ModeCase{4, 333, 41},
                                           ModeCase{3, 4960, 7008}),
                         [](const auto& info) {
                           return "Mode" + std::to_string(info.param.mode) + "_" +
                                  std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

TEST(ReadStream, HeaderAndTrailerAreReadBack) {
  rh5k::output::PrntJobInfo job = TestJob();
  // Collating changes how copies are sent: with 3 copies asked for, COPIES reads 1 in the settings
  // below.
  job.collate = true;
  job.copies = 3;
  job.nup = 2;
  job.orientationCapability = true;
  job.duplexEnabled = true;
  job.duplexMode = rh5k::output::kDuplexModeShortEdge;
  job.secLevel = 2;
  job.secPassword = "4711";
  // The security id comes back as the JOBNAME setting, while the report's jobName is still the
  // job's own 987654.
  job.secId = "ID9";
  const Bytes stream = BuildStream(job, {MakePage(64, 16, 1)});
  const StreamReport r = ReadStream(stream);
  ASSERT_TRUE(r.ok()) << r.breakMessage;
  const JobReport& j = r.jobs[0];
  EXPECT_EQ(j.offset, 0u);
  EXPECT_EQ(j.jobName, "987654");
  // The order counts here, as the comments are told apart by their position. The parts of the time
  // are padded with zeros, so hour 9 reads 09.
  EXPECT_THAT(j.comments, ElementsAre("1, 0, 0, 3", "Report.docx", "ann", "PC1", "rh5k", "USB001",
                                      "", "2026/03/05", "09:07:02:45", "JBIG,00,08"));
  EXPECT_EQ(j.jbigOrder, 0);
  EXPECT_EQ(j.jbigOptions, 8);
  const std::map<std::string, std::string> expected = {
      {"TIMEOUT", "300"},        {"HOLDTYPE", "PRIVATE"},    {"HOLDKEY", "4711"},
      {"HOLDLIMIT", "0"},        {"JOBNAME", "ID9"},         {"ECONOMODE", "OFF"},
      {"DENSITY", "4"},          {"AUTOSELECT", "OFF"},      {"DUPLEX", "ON"},
      {"DUPLEXTYPE", "CALENDAR"}, {"RESOLUTION", "600"},     {"COPIES", "1"},
      {"MEDIASOURCE", "TRAY1"},  {"JUSTIFIED", "LEFT"},      {"MIRROR", "OFF"},
      {"MARGINS", "NORMAL"},     {"IMPR", "1"},              {"BIDICOMM", "OFF"},
      {"ORIENTATION", "LANDSCAPE"}};
  std::map<std::string, std::string> settings;
  for (const auto& s : j.settings) settings[s.key] = s.value;
  // Comparing the whole map also catches a setting that should not be there, which single lookups
  // would miss.
  EXPECT_EQ(settings, expected);
  EXPECT_TRUE(j.hasTrailer);
  EXPECT_EQ(j.trailerDocument, "Report.docx");
  // The page count is divided by the pages per sheet in whole numbers, so 1 / 2 gives 0.
  EXPECT_EQ(j.totalPages, 0u) << "1 page / 2-up";
  EXPECT_EQ(j.trailerTimeout, 5);
  EXPECT_TRUE(j.complete);
  // The page header takes 34 bytes, and the trailer begins right after the data of the only page.
  EXPECT_EQ(j.pages[0].offset + 34 + j.pages[0].dataLen, j.trailerOffset);
}

TEST(ReadStream, ManualDuplexStreamHoldsTwoJobs) {
  rh5k::output::PrntJobInfo job = TestJob();
  job.duplexEnabled = true;
  job.duplexMode = rh5k::output::kDuplexModeManual;
  Bytes stream;
  test::AppendJob(job, {MakePage(64, 16, 3, 1), MakePage(64, 16, 3, 3)}, stream);
  // Taken between the two jobs, this is the offset at which the second one must be found.
  const std::size_t second = stream.size();
  test::AppendJob(job, {MakePage(64, 16, 3, 2), MakePage(64, 16, 3, 4)}, stream);
  Captured got;
  const StreamReport r = ReadStream(stream, {}, got.Callback());
  ASSERT_TRUE(r.ok()) << r.breakMessage;
  ASSERT_EQ(r.jobs.size(), 2u);
  EXPECT_EQ(r.jobs[1].offset, second);
  EXPECT_EQ(r.PageCount(), 4u);
  // The first page of the second job is number 3 of the stream, made with seed 2.
  EXPECT_EQ(got.pages[3], MakePage(64, 16, 3, 2).bits);
  // Each job holds the pages for one pass through the printer, so the printer itself is told not
  // to print both sides although the job asks for duplex.
  EXPECT_EQ(r.jobs[1].Setting("DUPLEX"), "OFF");
}

TEST(ReadStream, DrvBlankPagesAreEmptyStripes) {
  TestPage page = MakePage(96, 20, 3);
  // The bitmap still has its text; the flag alone makes the builder send an empty page.
  page.info.drvBlank = true;
  Captured got;
  const StreamReport r = ReadStream(BuildStream(TestJob(), {page}), {}, got.Callback());
  ASSERT_TRUE(r.ok()) << r.breakMessage;
  const PageReport& p = r.jobs[0].pages[0];
  EXPECT_TRUE(p.blank);
  // Two bytes leave no room for the four of a checksum, though mode 3 normally ends with one.
  EXPECT_EQ(p.dataLen, 2u);
  EXPECT_EQ(got.pages[1], Bytes(12 * 20, 0)) << "prints white";
}

TEST(ReadStream, BlankSideWithZeroChecksum) {
  Bytes stream;
  std::string doc;
  // The builder fills doc with the document name, which the closing call needs for the trailer.
  ASSERT_EQ(rh5k::output::PJL_BuildStartJob(TestJob(), stream, &doc), 1);
  rh5k::output::PageHeaderFields f;
  f.width = 64;
  f.height = 10;
  f.imageSize = 80;
  f.compression = 3;
  // The page record is written directly so that its data can be chosen: the two bytes of an empty
  // stripe and then four zero bytes, which are read as a checksum of 0. The image size is still
  // that of the full bitmap, 8 * 10 = 80.
  rh5k::output::Prnt_BuildPageRecord(f, Bytes{0xFF, 0x02, 0, 0, 0, 0}, stream);
  ASSERT_EQ(rh5k::output::PJL_BuildCloseJob(TestJob(), doc, stream), 1);
  const StreamReport r = ReadStream(stream);
  ASSERT_TRUE(r.ok()) << r.breakMessage;
  EXPECT_TRUE(r.jobs[0].pages[0].blank);
  EXPECT_EQ(r.jobs[0].pages[0].checksum, 0u);
}

TEST(ReadStream, TwoColourPageIsOneBitmapOfDoubleHeight) {
  // The height passed in is already the doubled one: 60 rows for two images of 30 rows each.
  TestPage page = MakePage(128, 2 * 30, 1);
  page.info.twoColour = true;
  Captured got;
  const StreamReport r = ReadStream(BuildStream(TestJob(), {page}), {}, got.Callback());
  ASSERT_TRUE(r.ok()) << r.breakMessage;
  EXPECT_EQ(r.jobs[0].pages[0].imagesPerPage, 2);
  EXPECT_EQ(got.pages[1], page.bits);
}

// A stripe without its header decodes with the options that the job's JBIG
// comment announces, not with values the reader assumes. (Only typical
// prediction changes the stripe of a single layer.)
TEST(ReadStream, StripeDecodesWithTheAnnouncedOptions) {
  rh5k::output::PrntJobInfo job = TestJob();
  // The job's options are what the comment announces, the page's options are how the stripe is
  // coded. Both have to be set to 0 for the first stream to be consistent.
  job.jbigOptions = 0;
  TestPage page = MakePage(200, 80, 1);
  page.info.jbigOptions = 0;
  const Bytes stream = BuildStream(job, {page});
  EXPECT_NE(std::string(stream.begin(), stream.end()).find("@PJL COMMENT JBIG,00,00\r\n"),
            std::string::npos);
  const StreamReport good = ReadStream(stream);
  EXPECT_TRUE(good.ok()) << good.breakMessage;
  // TestJob announces options 08 for a stripe coded with 0. The stream's parts still fit together,
  // so it is not broken and the fault shows up at the page.
  const StreamReport wrong = ReadStream(BuildStream(TestJob(), {page}));
  ASSERT_FALSE(wrong.broken);
  EXPECT_FALSE(wrong.jobs[0].pages[0].ok()) << "coded without TPBON but announced with it";
}

struct TamperCase {
  const char* name;
  std::uint32_t mode;
  std::size_t offsetFromRecord;  // from the record's first byte; SIZE_MAX - n: n before its end
  std::uint8_t xorWith;
  const char* problem;
};

class TamperedPage : public ::testing::TestWithParam<TamperCase> {};

// Changes one byte of a sound page and expects the check for that fact to be the first to
// complain. None of the cases touches the data length, so the reader can still find its way to the
// end.
TEST_P(TamperedPage, CheckFails) {
  const TamperCase& c = GetParam();
  Bytes stream = BuildStream(TestJob(), {MakePage(320, 64, c.mode)});
  const StreamReport before = ReadStream(stream);
  ASSERT_TRUE(before.ok());
  const PageReport& p = before.jobs[0].pages[0];
  const std::size_t end = p.dataOffset + p.dataLen;
  // Values in the upper half of the range count back from the end: SIZE_MAX - 2 gives end - 2,
  // which is inside the four checksum bytes. Small values count from the start of the record.
  const std::size_t at =
      c.offsetFromRecord > SIZE_MAX / 2 ? end - (SIZE_MAX - c.offsetFromRecord) : p.offset + c.offsetFromRecord;
  stream[at] ^= c.xorWith;
  const StreamReport r = ReadStream(stream);
  ASSERT_FALSE(r.broken) << r.breakMessage;
  ASSERT_FALSE(r.ok());
  ASSERT_FALSE(r.jobs[0].pages[0].problems.empty());
  EXPECT_THAT(r.jobs[0].pages[0].problems[0], HasSubstr(c.problem));
}

// Offsets below 34 are in the page header, those from 34 on in the data. Flipping 0x08 at 33 turns
// mode 1 into 9. At 34 + 7 it is the low byte of the width in the JBIG header, so 320 becomes 321.
INSTANTIATE_TEST_SUITE_P(
    Pages, TamperedPage,
    ::testing::Values(
        TamperCase{"BlackDotCount", 1, 22, 0x01, "black dots"},
        TamperCase{"StoredChecksum", 3, SIZE_MAX - 2, 0x01, "checksum"},
        TamperCase{"ImageSizeField", 1, 14, 0x01, "image data size"},
        TamperCase{"BitsPerSample", 0, 30, 0x02, "bits per sample"},
        TamperCase{"UnknownMode", 1, 33, 0x08, "unknown compression mode 9"},
        TamperCase{"EntityClaimsAnotherWidth", 2, 34 + 7, 0x01, "JBIG image is"},
        TamperCase{"EntityWithTwoLayers", 4, 34 + 1, 0x01, "JBIG header has DL 0, D 1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadStream, PageAboveTheDecodingLimitIsReportedAndSkipped) {
  const Bytes stream = BuildStream(TestJob(), {MakePage(640, 100, 1), MakePage(64, 8, 1)});
  ReadOptions options;
  // The first page needs 80 * 100 = 8000 bytes and the limit is 7999, one too few. The second
  // needs only 64.
  options.maxPageBytes = 80 * 100 - 1;
  Captured got;
  const StreamReport r = ReadStream(stream, options, got.Callback());
  ASSERT_FALSE(r.broken);
  EXPECT_FALSE(r.jobs[0].pages[0].decoded);
  EXPECT_THAT(r.jobs[0].pages[0].problems.at(0), HasSubstr("decoding limit"));
  EXPECT_TRUE(r.jobs[0].pages[1].decoded) << "reading goes on behind it";
  // The callback is not called for a page that was skipped. Using count avoids adding an empty
  // entry, as operator[] would.
  EXPECT_EQ(got.pages.count(1), 0u);
}

}  // namespace
}  // namespace rh5k::decode
