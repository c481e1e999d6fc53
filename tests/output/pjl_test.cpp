// The PJL job header and trailer: the exact bytes of whole headers, the line
// each job setting produces, the names derived for the comments and JOBNAME,
// and passwords that reach the printer but never the log.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "foundation/log.h"
#include "output/stream.h"
#include "platform/profile.h"
#include "support/log_capture.h"
#include "support/test_root.h"

namespace rh5k::output {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// The baseline job of this file. Tests change a few fields on a fresh copy, so a difference from
// the golden header comes from that change. printerIp stays unset, which is why the golden header
// has a COMMENT line with nothing after its space.
PrntJobInfo PlainJob() {
  PrntJobInfo job;
  job.jobName = "123456";
  job.waitTimeout = 300;
  job.documentName = "C:\\Users\\ann\\Report.docx";
  job.userName = "ann";
  job.machineName = "PC1";
  job.printerName = "rh5k";
  job.portName = "USB001";
  job.localTime = {2026, 3, 5, 9, 7, 2, 45};
  job.density = 4;
  job.trayCode = 1;
  // duplexEnabled is not set here, yet the mode still reaches the header: the plain job sends
  // DUPLEX=OFF together with DUPLEXTYPE=BOOKLET.
  job.duplexMode = kDuplexModeLongEdge;
  return job;
}

std::string Header(const PrntJobInfo& job) {
  std::vector<std::uint8_t> out;
  // ASSERT_EQ contains a plain return and does not compile in a function that returns a string. A
  // failed build is recorded here and the test goes on with the bytes produced.
  EXPECT_EQ(PJL_BuildStartJob(job, out), 1);
  return std::string(out.begin(), out.end());
}

// The PJL lines of a header, after its fixed escape prefix.
std::vector<std::string> Lines(const PrntJobInfo& job) {
  // The search is for two adjacent exit sequences. The opening reset is followed by a single one
  // before @PJL CANCEL, so the first match lies behind the CANCEL and EOJ lines, and those two do
  // not show up in the result.
  const std::string h = Header(job);
  const std::string start = "\x1B%-12345X\x1B%-12345X";
  std::vector<std::string> lines;
  std::size_t pos = h.find(start);
  if (pos == std::string::npos) return lines;
  pos += start.size();
  while (pos < h.size()) {
    const auto end = h.find("\r\n", pos);
    if (end == std::string::npos) break;
    lines.push_back(h.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

const std::string kUel = "\x1B%-12345X";

TEST(PjlHeader, PlainJobGoldenBytes) {
  // E is a hex digit, so ESC and E stand in separate literals; written together, \x1BE would be
  // read as one escape too large for a char.
  const std::string expected =
      "\x1B" "E" + kUel + "@PJL CANCEL\r\n@PJL EOJ\r\n" + kUel + kUel +
      "@PJL\r\n"
      "@PJL JOB NAME=\"123456\"\r\n"
      "@PJL SET TIMEOUT=300\r\n"
      "@PJL COMMENT 1, 0, 0, 3\r\n"
      "@PJL COMMENT Report.docx\r\n"
      "@PJL COMMENT ann\r\n"
      "@PJL COMMENT PC1\r\n"
      "@PJL COMMENT rh5k\r\n"
      "@PJL COMMENT USB001\r\n"
      "@PJL COMMENT \r\n"
      "@PJL COMMENT 2026/03/05\r\n"
      "@PJL COMMENT 09:07:02:45\r\n"
      "@PJL COMMENT JBIG,00,08\r\n"
      "@PJL SET JOBNAME=\"ann:Report.docx\"\r\n"
      "@PJL SET ECONOMODE=OFF\r\n"
      "@PJL SET DENSITY=4\r\n"
      "@PJL SET AUTOSELECT=OFF\r\n"
      "@PJL SET DUPLEX=OFF\r\n"
      "@PJL SET DUPLEXTYPE=BOOKLET\r\n"
      "@PJL SET RESOLUTION=600\r\n"
      "@PJL SET COPIES=1\r\n"
      "@PJL SET MEDIASOURCE=TRAY1\r\n"
      "@PJL SET JUSTIFIED=LEFT\r\n"
      "@PJL SET MIRROR=OFF\r\n"
      "@PJL SET MARGINS=NORMAL\r\n"
      "@PJL SET BIDICOMM=OFF\r\n"
      "@PJL SET ORIENTATION=PORTRAIT\r\n"
      "@PJL ENTER LANGUAGE=OVGDI\r\n";
  // Compares the raw string rather than Lines(), since that helper skips the prefix and strips the
  // line ends, and these bytes have to match as well.
  EXPECT_EQ(Header(PlainJob()), expected);
}

// Every optional line at once, to pin their order.
TEST(PjlHeader, EveryOptionalLineInOrder) {
  PrntJobInfo job = PlainJob();
  job.secLevel = 2;
  job.secPassword = "4711";
  job.secRemoveFile = 3;
  // With the hold set, secId takes the place of the user and document in JOBNAME: "Secret job"
  // instead of "ann:Report.docx".
  job.secId = "Secret job";
  job.accountingEnabled = true;
  job.actName = "sales";
  job.actPassword = "pw9";
  job.tonerSaving = true;
  job.trayCode = kTrayCodeAuto;
  job.duplexEnabled = true;
  job.duplexMode = kDuplexModeShortEdge;
  job.copies = 3;
  // The capability adds the IMPR=1 line and lets ORIENTATION follow firstPageOri, set to landscape
  // below. Without it the header says PORTRAIT.
  job.orientationCapability = true;
  job.bidiEnabled = true;
  job.firstPageOri = kOrientLandscape;
  job.printerIp = "192.168.1.20";
  const std::vector<std::string> expected = {
      "@PJL",
      "@PJL JOB NAME=\"123456\"",
      "@PJL SET TIMEOUT=300",
      "@PJL COMMENT 1, 0, 0, 3",
      "@PJL COMMENT Report.docx",
      "@PJL COMMENT ann",
      "@PJL COMMENT PC1",
      "@PJL COMMENT rh5k",
      "@PJL COMMENT USB001",
      "@PJL COMMENT 192.168.1.20",
      "@PJL COMMENT 2026/03/05",
      "@PJL COMMENT 09:07:02:45",
      "@PJL COMMENT JBIG,00,08",
      "@PJL SET HOLDTYPE=PRIVATE",
      "@PJL SET HOLDKEY=\"4711\"",
      "@PJL SET HOLDLIMIT=3",
      "@PJL SET JOBNAME=\"Secret job\"",
      "@PJL SET USERNAME=\"sales\"",
      "@PJL SET ACCTPASS=\"pw9\"",
      "@PJL SET ECONOMODE=ON",
      "@PJL SET DENSITY=4",
      "@PJL SET AUTOSELECT=ON",
      "@PJL SET DUPLEX=ON",
      "@PJL SET DUPLEXTYPE=CALENDAR",
      "@PJL SET RESOLUTION=600",
      "@PJL SET COPIES=3",
      "@PJL SET MEDIASOURCE=TRAY1",
      "@PJL SET JUSTIFIED=LEFT",
      "@PJL SET MIRROR=OFF",
      "@PJL SET MARGINS=NORMAL",
      "@PJL SET IMPR=1",
      "@PJL SET BIDICOMM=ON",
      "@PJL SET ORIENTATION=LANDSCAPE",
      "@PJL ENTER LANGUAGE=OVGDI",
  };
  EXPECT_EQ(Lines(job), expected);
}

struct LineCase {
  // Becomes the gtest name of the case, so it must be unique in the table and contain no spaces or
  // punctuation.
  const char* name;
  // A plain function pointer: the lambdas in the table convert to it because they capture nothing.
  // A case that captured a variable would not compile.
  void (*change)(PrntJobInfo&);
  std::vector<std::string> present;
  std::vector<std::string> absent;
};

class PjlHeaderLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(PjlHeaderLine, SettingGivesItsLines) {
  PrntJobInfo job = PlainJob();
  GetParam().change(job);
  const auto lines = Lines(job);
  for (const auto& line : GetParam().present) EXPECT_THAT(lines, Contains(line));
  for (const auto& line : GetParam().absent) EXPECT_THAT(lines, Not(Contains(line)));
}

// Three copies give COPIES=1 with collate set and COPIES=3 without it. DUPLEXTYPE follows
// duplexMode even with duplex off, long edge giving BOOKLET and short edge CALENDAR; mode 173 has
// no type, and manual mode has none either and turns DUPLEX to OFF. printQuality 300 with
// resolutionCode 600 replaces the RESOLUTION line by XRESOLUTION=300 and YRESOLUTION=600. A public
// hold takes JOBNAME from secId but sends no key, even with a password set. Account fields are
// left out unless accounting is enabled.
INSTANTIATE_TEST_SUITE_P(
    Settings, PjlHeaderLine,
    ::testing::Values(
        LineCase{"ThreeCopiesCollatedByTheDriver",
                 [](PrntJobInfo& j) { j.copies = 3; j.collate = true; },
                 {"@PJL SET COPIES=1"}, {"@PJL SET COPIES=3"}},
        LineCase{"ThreeCopiesByThePrinter", [](PrntJobInfo& j) { j.copies = 3; },
                 {"@PJL SET COPIES=3"}, {}},
        LineCase{"ManualDuplexIsOffWithoutType",
                 [](PrntJobInfo& j) { j.duplexEnabled = true; j.duplexMode = kDuplexModeManual; },
                 {"@PJL SET DUPLEX=OFF"},
                 {"@PJL SET DUPLEX=ON", "@PJL SET DUPLEXTYPE=BOOKLET", "@PJL SET DUPLEXTYPE=CALENDAR"}},
        LineCase{"LongEdgeIsBooklet",
                 [](PrntJobInfo& j) { j.duplexEnabled = true; j.duplexMode = kDuplexModeLongEdge; },
                 {"@PJL SET DUPLEX=ON", "@PJL SET DUPLEXTYPE=BOOKLET"}, {}},
        LineCase{"ShortEdgeIsCalendar",
                 [](PrntJobInfo& j) { j.duplexEnabled = true; j.duplexMode = kDuplexModeShortEdge; },
                 {"@PJL SET DUPLEX=ON", "@PJL SET DUPLEXTYPE=CALENDAR"}, {}},
        LineCase{"BookletModeHasNoType",
                 [](PrntJobInfo& j) { j.duplexEnabled = true; j.duplexMode = 173; },
                 {"@PJL SET DUPLEX=ON"},
                 {"@PJL SET DUPLEXTYPE=BOOKLET", "@PJL SET DUPLEXTYPE=CALENDAR"}},
        LineCase{"TypeFollowsTheModeAloneWithDuplexOff",
                 [](PrntJobInfo& j) { j.duplexEnabled = false; j.duplexMode = kDuplexModeShortEdge; },
                 {"@PJL SET DUPLEX=OFF", "@PJL SET DUPLEXTYPE=CALENDAR"}, {}},
        LineCase{"TwoUpPortraitTurnsTheSheet",
                 [](PrntJobInfo& j) { j.orientationCapability = true; j.nup = 2; },
                 {"@PJL SET IMPR=1", "@PJL SET ORIENTATION=LANDSCAPE"}, {}},
        LineCase{"FourUpPortraitStaysPortrait",
                 [](PrntJobInfo& j) { j.orientationCapability = true; j.nup = 4; },
                 {"@PJL SET ORIENTATION=PORTRAIT"}, {}},
        LineCase{"TwoUpLandscapeIsPortrait",
                 [](PrntJobInfo& j) {
                   // Two pages per sheet turn the sheet against the page: portrait becomes
                   // LANDSCAPE, and this landscape page becomes PORTRAIT. Four portrait pages
                   // leave it portrait.
                   j.orientationCapability = true; j.nup = 2; j.firstPageOri = kOrientLandscape;
                 },
                 {"@PJL SET ORIENTATION=PORTRAIT"}, {}},
        LineCase{"WithoutCapabilityAlwaysPortrait",
                 [](PrntJobInfo& j) { j.nup = 2; j.firstPageOri = kOrientPortrait; },
                 {"@PJL SET ORIENTATION=PORTRAIT"}, {"@PJL SET IMPR=1"}},
        LineCase{"AutomaticTray", [](PrntJobInfo& j) { j.trayCode = kTrayCodeAuto; },
                 {"@PJL SET AUTOSELECT=ON"}, {}},
        LineCase{"OtherQualitySendsXandY",
                 [](PrntJobInfo& j) { j.printQuality = 300; j.resolutionCode = 600; },
                 {"@PJL SET XRESOLUTION=300", "@PJL SET YRESOLUTION=600"},
                 {"@PJL SET RESOLUTION=600"}},
        LineCase{"PublicHoldHasNoKey",
                 [](PrntJobInfo& j) { j.secLevel = 1; j.secId = "ID7"; j.secPassword = "x"; },
                 {"@PJL SET HOLDTYPE=PUBLIC", "@PJL SET JOBNAME=\"ID7\""},
                 {"@PJL SET HOLDKEY=\"x\"", "@PJL SET HOLDLIMIT=0"}},
        LineCase{"AccountingOff",
                 [](PrntJobInfo& j) { j.actName = "sales"; j.actPassword = "pw"; },
                 {}, {"@PJL SET USERNAME=\"sales\"", "@PJL SET ACCTPASS=\"pw\""}}),
    [](const auto& info) { return std::string(info.param.name); });

struct NameCase {
  const char* name;
  std::string spooler;
  std::string sent;  // ANSI bytes
};

class PjlDocumentName : public ::testing::TestWithParam<NameCase> {};

TEST_P(PjlDocumentName, DerivedFromTheSpoolerName) {
  EXPECT_EQ(PJL_DocumentName(GetParam().spooler), GetParam().sent);
}

INSTANTIATE_TEST_SUITE_P(
    Names, PjlDocumentName,
    ::testing::Values(
        NameCase{"OfficeTitle", "Microsoft Word - Report.docx", "Report.docx"},
        NameCase{"PathThenOfficeTitle", "C:\\Docs\\Microsoft Excel - Budget.xlsx", "Budget.xlsx"},
        NameCase{"DashBeforeMicrosoftStays", "Report - Microsoft Word", "Report - Microsoft Word"},
        NameCase{"UncPath", "\\\\server\\share\\a.txt", "a.txt"},
        NameCase{"SixtyFourBytesStay", std::string(64, 'x'), std::string(64, 'x')},
        NameCase{"SeventyBytesCutTo63", std::string(70, 'x'), std::string(63, 'x')},
        NameCase{"LatinInAnsi", "Grüße.txt", "Gr\xFC\xDF" "e.txt"},
        NameCase{"EuroSignInAnsi", "5 €.txt", "5 \x80.txt"},
        NameCase{"MissingCharactersBecomeQuestionMarks", "日本.txt", "??.txt"},
        NameCase{"TooLongForTheBufferIsEmpty", std::string(600, 'y'), ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PjlJobName, UserAndDocumentStayWithin63Bytes) {
  // JOBNAME holds 63 bytes in total. The 25-byte user name is cut to 14, the colon takes one and
  // 48 are left for the document: 14 + 1 + 48 = 63.
  PrntJobInfo job = PlainJob();
  job.userName = "averyveryverylongusername";
  job.documentName = std::string(70, 'd');
  const auto name = PJL_JobName(job);
  ASSERT_TRUE(name);
  EXPECT_EQ(*name, "averyveryveryl:" + std::string(48, 'd'));
  EXPECT_EQ(name->size(), 63u);
}

TEST(PjlJobName, NonAsciiGoesToJobnameInUtf8AndToCommentsInAnsi) {
  // One header carries the same names in two encodings: é is the two bytes C3 A9 in JOBNAME and
  // the single byte E9 in the comments.
  PrntJobInfo job = PlainJob();
  job.userName = "José";
  job.documentName = "Café.txt";
  const auto lines = Lines(job);
  EXPECT_THAT(lines, Contains("@PJL SET JOBNAME=\"Jos\xC3\xA9:Caf\xC3\xA9.txt\""));
  EXPECT_THAT(lines, Contains("@PJL COMMENT Jos\xE9"));
  EXPECT_THAT(lines, Contains("@PJL COMMENT Caf\xE9.txt"));
}

// A title or user name holding line ends, ESC or quotes must not start PJL
// commands of its own or end a quoted value early; a COMMENT, which is not
// quoted, keeps its quotes.
TEST(PjlHeader, NamesCannotInjectPjlCommands) {
  PrntJobInfo job = PlainJob();
  // CR, LF and ESC turn into one space apiece, as the expected lines below show: "evil\r\n@PJL"
  // becomes "evil  @PJL", and "999\x1B%" becomes "999 %". The text survives but starts no new line
  // or escape sequence.
  job.documentName = "evil\r\n@PJL SET COPIES=999\x1B%-12345X\"x";
  job.userName = "ann\"\r\n@PJL RDYMSG";
  const std::string h = Header(job);
  EXPECT_THAT(h, Not(HasSubstr("\r\n@PJL SET COPIES=999")));
  EXPECT_THAT(h, Not(HasSubstr("\r\n@PJL RDYMSG")));
  // Counts over the raw header, because Lines() cuts off the prefix that holds these four.
  EXPECT_EQ(std::count(h.begin(), h.end(), '\x1B'), 4) << "only the fixed reset and three UELs";
  const auto lines = Lines(job);
  EXPECT_THAT(lines, Contains("@PJL COMMENT evil  @PJL SET COPIES=999 %-12345X\"x"));
  EXPECT_THAT(lines, Contains("@PJL COMMENT ann\"  @PJL RDYMSG"));
  for (const auto& line : lines) {
    if (line.rfind("@PJL SET JOBNAME=", 0) == 0) {
      EXPECT_EQ(std::count(line.begin(), line.end(), '"'), 2) << line;
    }
  }
}

TEST(PjlHeader, NamesTooLongForTheirBuffersAreSentEmpty) {
  PrntJobInfo job = PlainJob();
  job.portName = std::string(63, 'p');   // 63 bytes and the terminator fit in 64
  job.printerIp = std::string(49, '1');  // 49 bytes do not fit in 49
  const auto lines = Lines(job);
  EXPECT_THAT(lines, Contains("@PJL COMMENT " + std::string(63, 'p')));
  EXPECT_THAT(lines, Not(Contains("@PJL COMMENT " + std::string(49, '1'))));
  job.portName = std::string(64, 'p');
  EXPECT_THAT(Lines(job), Not(Contains("@PJL COMMENT " + std::string(64, 'p'))));
}

TEST(PjlHeader, SecureValueThatDoesNotConvertFailsTheHeader) {
  PrntJobInfo job = PlainJob();
  job.secLevel = 2;
  // Unlike an overlong port name or address, which the header survives, a hold key that does not
  // convert makes the whole build fail.
  job.secPassword = std::string(300, 'k');
  // Filled beforehand, so the last check catches both a partial header left behind and bytes of
  // the caller that were cleared.
  std::vector<std::uint8_t> out = {1, 2, 3};
  PrntError why = PrntError::kNone;
  EXPECT_EQ(PJL_BuildStartJob(job, out, nullptr, &why), 0);
  EXPECT_EQ(why, PrntError::kAnsiConversion);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{1, 2, 3})) << "nothing of the header is left";
}

TEST(PjlTrailerComment, KeepsQuotes) {
  std::vector<std::uint8_t> out;
  // The comment text is this argument, not job.documentName. Its CR and LF become two spaces
  // before the real line end.
  ASSERT_EQ(PJL_BuildCloseJob(PlainJob(), "The \"Q\" report\r\n", out), 1);
  EXPECT_THAT(std::string(out.begin(), out.end()),
              HasSubstr("\r\n@PJL COMMENT The \"Q\" report  \r\n"));
}

struct TrailerCase {
  // total is pages divided by nup in whole numbers: 5 pages two-up give 2, 16 four-up give 4, and
  // 3 four-up give 0. A nup of 0 counts as 1, so 7 pages stay 7.
  std::uint32_t pages, nup, total;
};

class PjlTrailer : public ::testing::TestWithParam<TrailerCase> {};

TEST_P(PjlTrailer, GoldenBytesWithThePageTotal) {
  PrntJobInfo job = PlainJob();
  job.pageCount = GetParam().pages;
  job.nup = GetParam().nup;
  std::vector<std::uint8_t> out;
  ASSERT_EQ(PJL_BuildCloseJob(job, "Report.docx", out), 1);
  EXPECT_EQ(std::string(out.begin(), out.end()),
            "\x1B" "E" + kUel + "@PJL\r\n@PJL COMMENT Report.docx\r\n@PJL COMMENT TOTAL," +
                std::to_string(GetParam().total) + ",PAGES\r\n@PJL SET TIMEOUT=5\r\n@PJL EOJ\r\n" +
                kUel);
}

INSTANTIATE_TEST_SUITE_P(Totals, PjlTrailer,
                         ::testing::Values(TrailerCase{5, 2, 2}, TrailerCase{5, 1, 5},
                                           TrailerCase{16, 4, 4}, TrailerCase{3, 4, 0},
                                           TrailerCase{7, 0, 7}));

// The header goes to the printer with its passwords; the log shows the lines
// without them.
class PjlLog : public rh5k::test::RootTest {
 protected:
  // The capture exists from SetUp to TearDown. lines() dereferences it without a check, so it may
  // be called only in between.
  void SetUp() override { log_.emplace(); }
  void TearDown() override { log_.reset(); }
  const std::vector<std::string>& lines() const { return log_->lines(); }
  std::optional<rh5k::test::LogCapture> log_;
};

TEST_F(PjlLog, PasswordsReachThePrinterButNotTheLog) {
  PrntJobInfo job = PlainJob();
  job.secLevel = 2;
  job.secPassword = "Hold-4711";
  job.accountingEnabled = true;
  job.actName = "sales";
  job.actPassword = "Acct-0815";
  const std::string header = Header(job);
  EXPECT_THAT(header, HasSubstr("@PJL SET HOLDKEY=\"Hold-4711\"\r\n"));
  EXPECT_THAT(header, HasSubstr("@PJL SET ACCTPASS=\"Acct-0815\"\r\n"));
  // Without this the loop below would pass on an empty log and prove nothing.
  ASSERT_FALSE(lines().empty());
  for (const auto& line : lines()) {
    EXPECT_THAT(line, Not(HasSubstr("Hold-4711")));
    EXPECT_THAT(line, Not(HasSubstr("Acct-0815")));
  }
  // Matches the end of a log line, which leaves room for a prefix in front but not for text behind
  // it, so (hidden) must come last.
  auto logged = [&](const std::string& text) {
    return std::any_of(lines().begin(), lines().end(),
                       [&](const std::string& l) { return l.ends_with(text); });
  };
  EXPECT_TRUE(logged("@PJL SET HOLDKEY=(hidden)"));
  EXPECT_TRUE(logged("@PJL SET ACCTPASS=(hidden)"));
  EXPECT_TRUE(logged("@PJL SET USERNAME=\"sales\""));
}

}  // namespace
}  // namespace rh5k::output
