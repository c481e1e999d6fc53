/*
 * Feeds script text to ParseScript and checks what comes out: the faults and printer state of an
 * accepted script, or the exact message for a refused one. The tests are mostly tables of text and
 * expected result, and each row starts with a fresh Script and error string, so nothing carries
 * over between rows. The last test ties the help text to the parser, so that the two cannot drift
 * apart on how a fault may end.
 */
#include <gtest/gtest.h>

#include "tools/emulator/fault_script.h"

namespace rh5k::test {
namespace {

using namespace std::chrono_literals;
using emulator::FaultEnd;
using emulator::FaultKind;
using emulator::ParseScript;
using emulator::Script;

TEST(EmulatorScript, ReadsEachStatement) {
  struct Case {
    const char* line;
    FaultKind kind;
    // What where means depends on the statement: a tray number for the tray faults, but a place
    // for jam and cover-open, such as 1 for rear and 4 for duplex-under. A beforePage of 0 means
    // at-start, which is free for that use because pages count from 1.
    std::size_t where, beforePage;
    // Leaving out the end and writing nothing both give kConnection. The duration is nonzero only
    // together with kTime.
    FaultEnd end;
    std::chrono::milliseconds duration;
  };
  const Case cases[] = {
      {"jam before-page 3 clear-after 5s", FaultKind::kJam, 0, 3, FaultEnd::kTime, 5000ms},
      {"jam duplex-under at-start", FaultKind::kJam, 4, 0, FaultEnd::kConnection, 0ms},
      {"mismatch tray 1 before-page 2 until continue", FaultKind::kMismatch, 1, 2,
       FaultEnd::kContinue, 0ms},
      {"cover-open at-start for 2s", FaultKind::kCoverOpen, 0, 0, FaultEnd::kTime, 2000ms},
      {"  cover-open rear before-page 1 for 250ms  # comment", FaultKind::kCoverOpen, 1, 1,
       FaultEnd::kTime, 250ms},
      {"tray-open tray 2 at-start for 1s", FaultKind::kTrayOpen, 2, 0, FaultEnd::kTime, 1000ms},
      {"tray-empty tray 0 before-page 4", FaultKind::kTrayEmpty, 0, 4, FaultEnd::kConnection, 0ms},
      {"toner-empty at-start until continue", FaultKind::kTonerEmpty, 0, 0, FaultEnd::kContinue,
       0ms},
      {"cancel before-page 2", FaultKind::kCancel, 0, 2, FaultEnd::kConnection, 0ms},
      {"store-rename before-page 1 until continue", FaultKind::kStoreRename, 0, 1,
       FaultEnd::kContinue, 0ms},
      {"store-full at-start for 3s", FaultKind::kStoreFull, 0, 0, FaultEnd::kTime, 3000ms},
      {"jam rear before-page 2 nothing", FaultKind::kJam, 1, 2, FaultEnd::kConnection, 0ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Script s;
    std::string error;
    ASSERT_TRUE(ParseScript(c.line, s, error)) << error;
    // Must hold before faults[0] is read. A failed ASSERT leaves the whole test, so later rows are
    // not tried.
    ASSERT_EQ(s.faults.size(), 1u);
    const auto& f = s.faults[0];
    EXPECT_EQ(f.kind, c.kind);
    EXPECT_EQ(f.where, c.where);
    EXPECT_EQ(f.beforePage, c.beforePage);
    EXPECT_EQ(f.end, c.end);
    EXPECT_EQ(f.duration, c.duration);
  }
}

TEST(EmulatorScript, LoadsTraysAndToner) {
  Script s;
  std::string error;
  // Mixes CRLF and LF line ends with a comment and a blank line, none of which may disturb the
  // statements around them.
  ASSERT_TRUE(ParseScript("# trays\r\ntray 1 paper 15 quantity 0\ntray 4 paper 16\n\ntoner low\n",
                          s, error))
      << error;
  // Trays are indexed by their number, so tray 4 needs five entries, 0 to 4.
  ASSERT_EQ(s.state.trays.size(), 5u);
  EXPECT_EQ(s.state.trays[1].paper, 15);
  EXPECT_EQ(s.state.trays[1].quantity, 0);
  EXPECT_EQ(s.state.trays[4].paper, 16);
  EXPECT_TRUE(s.state.tonerLow);
  EXPECT_TRUE(s.faults.empty());
}

TEST(EmulatorScript, RejectsWhatItDoesNotKnowWithTheLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"smoke at-start", "line 1: unknown statement 'smoke'"},
      {"\njam", "line 2: expected 'at-start' or 'before-page N', got ''"},
      {"jam before-page 0", "line 1: before-page needs a page number from 1"},
      {"jam before-page x", "line 1: before-page needs a page number from 1"},
      {"jam at-start clear-after 5", "line 1: 'clear-after' needs a duration like 5s or 500ms"},
      {"jam at-start for 5min", "line 1: 'for' needs a duration like 5s or 500ms"},
      {"jam at-start for 99999999999s", "line 1: 'for' needs a duration like 5s or 500ms"},
      {"jam at-start until paper", "line 1: expected 'clear-after D', 'for D', 'until continue' or 'nothing'"},
      {"jam at-start for 1s now", "line 1: unexpected 'now'"},
      {"mismatch tray 7 at-start", "line 1: no such tray '7'"},
      {"mismatch at-start", "line 1: 'mismatch' needs 'tray N'"},
      {"cancel at-start for 1s", "line 1: a cancel ends with its job; it takes no end"},
      {"tray 6 paper 2", "line 1: tray needs a number below 6"},
      {"tray 1 paper 256", "line 1: paper needs a code from 0 to 255"},
      {"tray 1 paper 2 quantity 40000", "line 1: quantity needs a number from 0 to 32767"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    Script s;
    std::string error;
    EXPECT_FALSE(ParseScript(text, s, error));
    EXPECT_EQ(error, message);
  }
}

// Every way to end a fault that the help lists is one the parser takes.
TEST(EmulatorScript, HelpAndParserAgreeOnTheEnds) {
  const std::string_view help = emulator::ScriptHelp();
  struct End {
    const char* inHelp;
    const char* written;
  } const ends[] = {{"clear-after D", "clear-after 5s"},
                    {"for D", "for 5s"},
                    {"until continue", "until continue"},
                    {"nothing", "nothing"}};
  // The help shows a placeholder where a script has a value: "for D" is looked up in the help,
  // then "jam at-start for 5s" is parsed. A new kind of end needs its own row here to be covered.
  for (const End& end : ends) {
    SCOPED_TRACE(end.written);
    EXPECT_NE(help.find(end.inHelp), std::string_view::npos) << "not in the help";
    Script s;
    std::string error;
    EXPECT_TRUE(ParseScript(std::string("jam at-start ") + end.written, s, error)) << error;
  }
}

}  // namespace
}  // namespace rh5k::test
