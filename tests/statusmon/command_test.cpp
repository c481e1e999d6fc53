// The program's command words: the split of a command line, the word table,
// the registry commands and the wake-up job.
#include <fstream>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/storage.h"
#include "statusmon/printer_job.h"
#include "statusmon/sm_command_line.h"
#include "tests/statusmon/statusmon_fixture.h"

namespace statusmon_test {
namespace {

namespace sm = rh5k::statusmon;

// The name becomes the gtest suffix through the lambda at the end of the instantiation, so it must
// be unique and hold only letters and digits. The expected count is not stored, because the test
// takes it from the size of words.
struct SplitCase {
  const char* name;
  const char* line;
  std::vector<std::string> words;
};

class SplitCases : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitCases, WordsAsTheProgramSeesThem) {
  // Both outputs start with wrong content. Even for an empty line, SM_GetParameter has to drop
  // "left over" and turn -1 into 0, so a caller may reuse its vector.
  std::vector<std::string> words{"left over"};
  int count = -1;
  SM_GetParameter(GetParam().line, words, count);
  EXPECT_EQ(words, GetParam().words);
  EXPECT_EQ(count, static_cast<int>(GetParam().words.size()));
}

// A quote switches the meaning of a space and does not itself end a word: a"b c"d is one word, ab
// cd. An empty pair of quotes still counts as a word, so wmFile "" gives two words, the second one
// empty.
INSTANTIATE_TEST_SUITE_P(
    Lines, SplitCases,
    ::testing::Values(SplitCase{"Empty", "", {}},
                      SplitCase{"OneWord", "Tanu4k", {"Tanu4k"}},
                      SplitCase{"QuotedNameWithSpaces", "PREHEAT \"Office Laser 2\"", {"PREHEAT", "Office Laser 2"}},
                      SplitCase{"SeveralSpacesSeparateLikeOne", "SetATM   1", {"SetATM", "1"}},
                      SplitCase{"LeadingAndTrailingSpaces", "  wmPos 3 ", {"wmPos", "3"}},
                      SplitCase{"UnclosedQuoteRunsToTheEnd", "wmFile \"C:/a b", {"wmFile", "C:/a b"}},
                      SplitCase{"EmptyQuotedWord", "wmFile \"\"", {"wmFile", ""}},
                      SplitCase{"QuotesInsideAWord", "PRN a\"b c\"d", {"PRN", "ab cd"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The comparison covers the whole word with its case, so "Tanu4k" with a space behind it matches
// nothing. A start without any word runs the monitor just as "Tanu4k" does, so the empty string
// must not end up as None.
TEST(CommandWords, ExactWordsOnly) {
  struct Word {
    const char* word;
    sm::CommandKind kind;
  };
  for (const Word& w : {Word{"", sm::CommandKind::RunMonitor}, Word{"Tanu4k", sm::CommandKind::RunMonitor},
                        Word{"tanu4k", sm::CommandKind::None}, Word{"TANU4K", sm::CommandKind::None},
                        Word{"install", sm::CommandKind::Install}, Word{"Install", sm::CommandKind::None},
                        Word{"uninstall", sm::CommandKind::Uninstall},
                        Word{"CreateTextBMP", sm::CommandKind::CreateTextBmp},
                        Word{"PREHEAT", sm::CommandKind::Preheat}, Word{"preheat", sm::CommandKind::None},
                        Word{"PRN", sm::CommandKind::Prn}, Word{"SetATM", sm::CommandKind::SetAtm},
                        Word{"charset", sm::CommandKind::Charset}, Word{"wmEnable", sm::CommandKind::WmEnable},
                        Word{"wmPos", sm::CommandKind::WmPos}, Word{"wmDensity", sm::CommandKind::WmDensity},
                        Word{"wmFile", sm::CommandKind::WmFile}, Word{"accounting", sm::CommandKind::None},
                        Word{"security", sm::CommandKind::None}, Word{"Tanu4k ", sm::CommandKind::None}})
    EXPECT_EQ(sm::FindCommand(w.word), w.kind) << "'" << w.word << "'";
}

class RegistryCommandTest : public rh5k::test::RootTest {};

TEST_F(RegistryCommandTest, EachWordWritesItsValueOfTheModelKey) {
  struct Case {
    sm::CommandKind kind;
    const char* word;
    int index;
  };
  for (const Case& c : {Case{sm::CommandKind::SetAtm, "SetATM", kRegAtmMode},
                        Case{sm::CommandKind::Charset, "charset", kRegLanguage},
                        Case{sm::CommandKind::WmEnable, "wmEnable", kRegWmEnable},
                        Case{sm::CommandKind::WmPos, "wmPos", kRegWmPos},
                        Case{sm::CommandKind::WmDensity, "wmDensity", kRegWmDensity}}) {
    SCOPED_TRACE(c.word);
    // The result is 1 for a value written and 0 for a refused command. The number 1031 is accepted
    // for all five words, whatever the setting is.
    EXPECT_EQ(sm::SM_WriteRegistryCommand(c.kind, {c.word, "1031"}), 1);
    DWORD value = 0;
    EXPECT_TRUE(MISC_GetRegValue(c.index, value, kModelName));
    EXPECT_EQ(value, 1031u);
    // No second word, or a word that is no number: the value stays.
    EXPECT_EQ(sm::SM_WriteRegistryCommand(c.kind, {c.word}), 0);
    EXPECT_EQ(sm::SM_WriteRegistryCommand(c.kind, {c.word, "abc"}), 0);
    // The value is an unsigned DWORD, in which -1 would wrap to 4294967295, so a sign has to be
    // refused like a letter.
    EXPECT_EQ(sm::SM_WriteRegistryCommand(c.kind, {c.word, "-1"}), 0);
    EXPECT_TRUE(MISC_GetRegValue(c.index, value, kModelName));
    EXPECT_EQ(value, 1031u);
  }
  // This value is text, so it is read back through the open key and not with MISC_GetRegValue,
  // which fills a DWORD. The path with its space arrives as one word without quotes, the form in
  // which SM_GetParameter delivers a quoted word.
  EXPECT_EQ(sm::SM_WriteRegistryCommand(sm::CommandKind::WmFile, {"wmFile", "C:/marks/a b.bmp"}), 1);
  rh5k::platform::RegKey key;
  ASSERT_TRUE(MISC_OpenRegKey(kModelName, key));
  std::string text;
  ASSERT_EQ(rh5k::platform::RegQueryString(key, "wmFile", text), rh5k::platform::kErrorSuccess);
  EXPECT_EQ(text, "C:/marks/a b.bmp");
}

// Puts a recorder in place of the job dispatch. What SM_PreheatPrinter hands over ends up in
// sent_, and the tests compare it with the job that stands in the spooler.
class PreheatTest : public StatusmonTest {
 protected:
  void SetUp() override {
    StatusmonTest::SetUp();
    sm::SetJobDispatch([this](DWORD jobId, const std::string& printer) { sent_.push_back({jobId, printer}); });
  }
  void TearDown() override {
    // The recorder holds a pointer to this fixture, so it is taken out before the fixture goes. A
    // later dispatch would otherwise write into a destroyed sent_.
    sm::SetJobDispatch(nullptr);
    StatusmonTest::TearDown();
  }
  struct Sent {
    DWORD jobId;
    std::string printer;
  };
  std::vector<Sent> sent_;
};

TEST_F(PreheatTest, UsbPrinterGetsOnePageOfWakeUpZerosWakeUp) {
  ASSERT_EQ(SM_PreheatPrinter(kPrinter), 1);
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].printer, kPrinter);
  const auto jobs = spool::EnumJobs(kPrinter);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].jobId, sent_[0].jobId);
  EXPECT_EQ(jobs[0].document, "PreHeat");
  EXPECT_EQ(jobs[0].totalPages, 1u);
  std::ifstream in(spool::JobDataPath(jobs[0].jobId), std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(in)), {});
  // The literal is split after the first \x1b because E is a hex digit and would be read as part
  // of the escape. The percent sign is none, so the other escapes need no split.
  const std::string wakeUp(
      "\x1b" "E\x1b%-12345X@PJL WAKEUP\r\n@PJL PREHEAT\r\n@PJL SET TIMEOUT=5\r\n@PJL EOJ\r\n\x1b%-12345X");
  // Checks the literal itself: 2 + 9 + 13 + 14 + 20 + 10 + 9 = 77 bytes, from the two-byte reset
  // to the closing escape sequence. A typing slip shows here and not as a puzzling difference in
  // the job data.
  ASSERT_EQ(wakeUp.size(), 77u);
  // The whole job is 77 + 512 + 77 = 666 bytes. The zeros need the counting constructor of
  // std::string, since a C string would stop at the first one.
  EXPECT_EQ(data, wakeUp + std::string(512, '\0') + wakeUp);
}

// Each name fails for a reason of its own: Net sits on a network port, Asleep is on USB but has
// the work-offline attribute 0x400, Nobody has no queue, and the last name is empty.
TEST_F(PreheatTest, NetworkOfflineUnknownAndNamelessPrintersGetNothing) {
  AddQueue("Net", "IP_192.0.2.7");
  AddQueue("Asleep", "USB002", spool::kAttributeLocal | 0x400);
  for (const char* name : {"Net", "Asleep", "Nobody", ""}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(SM_PreheatPrinter(name), 0);
  }
  EXPECT_TRUE(sent_.empty());
  EXPECT_TRUE(spool::EnumJobs().empty());
}

}  // namespace
}  // namespace statusmon_test
