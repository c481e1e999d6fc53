// The printer's reply turned into status codes, and the job checks on top.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/log.h"
#include "foundation/paths.h"
#include "langmon/lm_status.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "support/test_root.h"
#include "tests/langmon/stream_builder.h"

namespace {

using namespace lmtest;

// Builds printer replies, runs them through LM_ParseStatus() and compares the codes that come out.
// The result depends on the reply, on the stream state s_ (kind of piece, paper, tray, job name)
// and on what st_ remembers from earlier replies, so the order of calls within a test matters.
// Time comes from now_, which a test moves forward by hand. A second fixture further down switches
// the log on and checks the lines written along the way.
class LmStatus : public ::testing::Test {
 protected:
  void SetUp() override {
    rh5k::langmon::LM_SetClockForTesting([](DWORD) {}, [this] { return now_; });
    s_.state = rh5k::langmon::kStartJobCmd;
  }
  void TearDown() override { rh5k::langmon::LM_SetClockForTesting({}, {}); }
  // Parses one reply and splits the status text back into numbers. It relies on each code being
  // four characters wide plus a bar: "   6|" takes 5 characters. The returned count and the raw
  // text are kept in count_ and text_, since the count can differ from the number of items in the
  // text.
  std::vector<int> Codes(const std::vector<BYTE>& reply) {
    std::string text;
    count_ = rh5k::langmon::LM_ParseStatus(st_, s_, reply, text);
    text_ = text;
    std::vector<int> codes;
    for (std::size_t at = 0; at + 5 <= text.size();) {
      if (text.compare(at, 10, "StoreName|") == 0) {
        // A store name has no fixed width, so this jumps past the bar that ends it; reading it as
        // a code would make stoi throw or shift all later items.
        at = text.find('|', at + 10) + 1;
        continue;
      }
      codes.push_back(std::stoi(text.substr(at, 4)));
      at += 5;
    }
    return codes;
  }
  rh5k::langmon::StatusState st_;
  rh5k::langmon::StreamState s_;
  DWORD now_ = 5000;
  int count_ = 0;
  std::string text_;
};

TEST_F(LmStatus, TaggedValuesBecomeCodes) {
  struct Case {
    const char* what;
    std::vector<BYTE> reply;
    std::vector<int> codes;
  };
  std::vector<BYTE> shortReply = ReplyBuilder().Add(0, 3, 1, 1).Build();
  // Six bytes are just the fixed start of a reply, although its entry count still says 1.
  shortReply.resize(6);
  std::vector<BYTE> wrongKind = ReplyBuilder().Add(0, 3, 1, 1).Build();
  // Byte 2 is the low byte of the second 16-bit word, which Build() sets to 10.
  wrongKind[2] = 11;
  std::vector<BYTE> truncated = ReplyBuilder().Add(0, 3, 1, 1).Add(4, 3, 1, 1).Build();
  truncated.resize(truncated.size() - 1);
  std::vector<int> jam(12, 0);
  jam[9] = 1;
  // Zero values give no code, and neither does a value that its tag does not list, such as 9 for
  // tag 24. In the 32-bit row the second value is 0x10000, whose low 16 bits are zero, so it
  // counts only if all four bytes are read.
  const Case cases[] = {
      {"reply of 6 bytes", shortReply, {}},
      {"reply of another kind", wrongKind, {}},
      {"entries beyond the reply", truncated, {}},
      {"simple flags", ReplyBuilder().Add(0, 3, 1, 1).Add(25, 1, 1, 7).Add(7, 3, 1, 0).Build(),
       {256, 292}},
      {"tag 6 array, index 9", ReplyBuilder().AddArray(6, 1, jam).Build(), {283}},
      {"small value repeats for every index", ReplyBuilder().Add(26, 1, 2, 1).Build(),
       {293, 293}},
      {"array offset outside the reply", ReplyBuilder().Add(25, 1, 12, 400).Build(), {}},
      {"negative offset", ReplyBuilder().Add(25, 3, 12, -2).Build(), {}},
      {"tag 24 values", ReplyBuilder().Add(24, 3, 1, 2).Add(24, 3, 1, 5).Add(24, 3, 1, 9).Build(),
       {284, 285}},
      {"store results", ReplyBuilder().Add(20, 3, 1, 1).Add(20, 3, 1, 3).Build(), {112, 275}},
      {"32-bit array", ReplyBuilder().AddArray(25, 4, {0, 0x10000}).Build(), {292}},
      {"unknown type and tag", ReplyBuilder().Add(0, 9, 1, 1).Add(99, 3, 1, 1).Build(), {}},
      {"tray tags make no codes", Trays(9, 9, 9).Build(), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Codes(c.reply), c.codes);
    EXPECT_EQ(count_, static_cast<int>(c.codes.size()));
  }
}

TEST_F(LmStatus, RenamedStoreJobReportedUntilContinue) {
  const auto reply = ReplyBuilder().Add(20, 3, 1, 4).AddText(21, "alice:doc~1").Build();
  EXPECT_EQ(Codes(reply), std::vector<int>{277});
  EXPECT_NE(text_.find("StoreName|alice:doc~1|"), std::string::npos);
  EXPECT_EQ(Codes(reply), std::vector<int>{277}) << "second time as the dummy form";
  // The printer no longer reports the rename here, yet code and name stay, because st_ holds them
  // until renamed is cleared.
  EXPECT_EQ(Codes(ReplyBuilder().Add(20, 3, 1, 0).Add(21, 2, 0, 0).Build()),
            std::vector<int>{277});
  EXPECT_NE(text_.find("StoreName|alice:doc~1|"), std::string::npos);
  st_.renamed = false;  // what the continue signal does
  // The reply still says renamed, but a rename that was already confirmed must not come back.
  EXPECT_EQ(Codes(reply), std::vector<int>{});
}

TEST_F(LmStatus, PrinterCancelOnlyForTheDriversJob) {
  s_.jobName = "alice:doc";
  // The cancel names another job than s_.jobName, so neither the code nor the flag may appear.
  EXPECT_EQ(Codes(ReplyBuilder().Add(16, 3, 1, 1).AddText(21, "bob:other").Build()),
            std::vector<int>{});
  EXPECT_FALSE(st_.printerCancel);
  EXPECT_EQ(Codes(ReplyBuilder().Add(16, 3, 1, 1).AddText(21, "alice:doc").Build()),
            std::vector<int>{117});
  EXPECT_TRUE(st_.printerCancel);
}

TEST_F(LmStatus, PageOnlyCodesDroppedOutsidePages) {
  // Only tag 0 yields a code (256) outside a page; tags 9 and 8 are left out for a job start and
  // for a capability query alike.
  const auto reply = ReplyBuilder().Add(0, 3, 1, 1).Add(9, 3, 1, 1).Add(8, 3, 1, 1).Build();
  s_.state = rh5k::langmon::kStartJobCmd;
  EXPECT_EQ(Codes(reply), std::vector<int>{256});
  s_.state = rh5k::langmon::kCapabilityCmd;
  EXPECT_EQ(Codes(reply), std::vector<int>{256});
}

TEST_F(LmStatus, PageChecksAgainstTrays) {
  struct Case {
    const char* what;
    ReplyBuilder reply;
    int paper, tray, state;
    bool autoSelect;
    std::vector<int> codes;
    // A value of -1 means that the row does not check the tray.
    int trayAfter = -1;
  };
  ReplyBuilder firmware = Trays(1, 2, 9);
  firmware.Add(22, 3, 1, 2).Add(23, 3, 1, 9);
  // Trays are numbered from 0, the manual one, so Trays(1, 2, 9) has paper 9 in tray 2. Papers
  // need not be equal to match: page paper 130 is accepted with 2 in the tray, and auto select
  // finds it in a tray holding 143.
  const Case cases[] = {
      {"paper matches", Trays(9, 9, 9), 9, 1, rh5k::langmon::kRasterImageCmd, false, {}},
      {"the printer's own tray choice wins", firmware, 5, 1, rh5k::langmon::kRasterImageCmd, true, {}, 2},
      {"wrong paper in tray 1", Trays(9, 2, 9), 9, 1, rh5k::langmon::kRasterImageCmd, false, {35}},
      {"letter landscape page, letter in tray", Trays(9, 2, 9), 130, 1, rh5k::langmon::kRasterImageCmd,
       false, {}},
      {"wrong paper ignored at job end", Trays(9, 2, 9), 9, 1, rh5k::langmon::kEndJobCmd, false, {}},
      {"auto select finds tray 2", Trays(1, 2, 9), 9, 1, rh5k::langmon::kRasterImageCmd, true, {}, 2},
      {"auto select maps landscape letter", Trays(1, 143, 5), 130, 0, rh5k::langmon::kRasterImageCmd, true,
       {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without a fresh state the mismatch timer of one row could run on into the next.
    st_ = rh5k::langmon::StatusState{};
    s_.paperId = static_cast<BYTE>(c.paper);
    s_.curTray = static_cast<BYTE>(c.tray);
    s_.state = c.state;
    s_.autoSelect = c.autoSelect;
    EXPECT_EQ(Codes(c.reply.Build()), c.codes);
    if (c.trayAfter >= 0) {
      EXPECT_EQ(s_.curTray, c.trayAfter);
    }
  }
}

TEST_F(LmStatus, OpenAndEmptyTrays) {
  s_.state = rh5k::langmon::kRasterImageCmd;
  s_.paperId = 9;
  s_.curTray = 2;
  ReplyBuilder b;
  // Tray 1 has a 1 under tag 10 and tray 2, the page's own, a 0 under tag 12. Trays() sets
  // neither, so the arrays are built by hand.
  b.AddArray(11, 3, {9, 9, 9}).AddArray(12, 3, {10, 10, 0}).AddArray(10, 3, {0, 1, 0});
  EXPECT_EQ(Codes(b.Build()), (std::vector<int>{268, 279}));
  s_.curTray = 7;  // beyond the table: wrong paper and empty, counted without items
  EXPECT_EQ(Codes(b.Build()), std::vector<int>{});
  // Both faults are counted though the text is empty, so a caller cannot judge the count from the
  // text.
  EXPECT_EQ(count_, 2);
}

TEST_F(LmStatus, MismatchAloneGoesAfterThirtySeconds) {
  s_.state = rh5k::langmon::kRasterImageCmd;
  s_.paperId = 9;
  s_.curTray = 1;
  const auto reply = Trays(9, 2, 9).Build();
  EXPECT_EQ(Codes(reply), std::vector<int>{35});  // timer starts
  // Exactly 30000 ms after the first report the mismatch still stands; the next look, at 31000 ms,
  // drops it.
  now_ += 30000;
  EXPECT_EQ(Codes(reply), std::vector<int>{35});
  now_ += 1000;
  EXPECT_EQ(Codes(reply), std::vector<int>{});
  EXPECT_EQ(count_, 0);

  // With a second error the timer does not run.
  st_ = rh5k::langmon::StatusState{};
  // Tag 6 adds code 260. With two codes in the list the mismatch stays, even 31 seconds later.
  ReplyBuilder withJam = Trays(9, 2, 9);
  withJam.Add(6, 3, 1, 1);
  EXPECT_EQ(Codes(withJam.Build()), (std::vector<int>{260, 35}));
  EXPECT_FALSE(st_.mismatchRunning);
  now_ += 31000;
  EXPECT_EQ(Codes(withJam.Build()), (std::vector<int>{260, 35}));
}

TEST_F(LmStatus, ListTextFormat) {
  rh5k::langmon::StatusList list;
  list.AddCode(6);
  list.AddStoreName("n");
  list.AddCode(65535);
  list.AddCode(35);
  list.Remove(35);
  // Codes are padded to four characters but not cut, so 65535 takes five. The store name is in the
  // text but not in the count, which is 2 once 35 is removed.
  EXPECT_EQ(list.Text(), "   6|StoreName|n|65535|");
  EXPECT_EQ(list.count(), 2);
  // The text is 23 characters long here, and 100 more codes of 5 would make 523, so the list has
  // to stop adding at its limit.
  for (int i = 0; i < 100; ++i) list.AddCode(100 + i);
  EXPECT_LE(list.Text().size(), 259u);
}

}  // namespace

namespace {

// The monitor's own log switched on for one test.
class LmStatusLog : public rh5k::test::RootTest {
 protected:
  void SetUp() override {
    const std::string folder = rh5k::platform::KnownFolder(rh5k::platform::Folder::CommonDocuments);
    MISC_CreateUniFile(folder + "/Tanu4k.ini");  // spares the path lookup its retries
    const std::string config = folder + "/OrvPrinter.ini";
    rh5k::platform::WritePrivateProfileString("Debug", "DebugLevel", "1", config);
    rh5k::platform::WritePrivateProfileString("Debug", "LM", "1", config);
    LOG_SetSinkForTesting([this](std::string_view line) { lines_.emplace_back(line); });
    // The settings have to be in the files before this call for it to find the module switched on.
    LOG_Init(kLogModuleLM, MISC_SharedSettingsPath());
  }
  void TearDown() override {
    // The sink refers to this fixture's lines_, so it has to go before the fixture does.
    LOG_SetSinkForTesting({});
    LOG_ResetForTesting();
  }
  // Counts the lines that contain the text, not its occurrences.
  int Count(std::string_view text) const {
    int n = 0;
    for (const auto& l : lines_) n += l.find(text) != std::string::npos;
    return n;
  }
  std::vector<std::string> lines_;
};

TEST_F(LmStatusLog, SecondRenameIsLoggedAsTheDummyForm) {
  rh5k::langmon::StatusState st;
  rh5k::langmon::StreamState s;
  s.state = rh5k::langmon::kStartJobCmd;
  std::string text;
  const auto reply = lmtest::ReplyBuilder().Add(20, 3, 1, 4).Build();
  EXPECT_EQ(rh5k::langmon::LM_ParseStatus(st, s, reply, text), 1);
  EXPECT_EQ(rh5k::langmon::LM_ParseStatus(st, s, reply, text), 1);
  EXPECT_EQ(Count("dummy N_STATUS_STORE_RENAME!"), 1);
  // The dummy line contains this text too, so 2 means one plain line and one dummy line.
  EXPECT_EQ(Count("N_STATUS_STORE_RENAME!"), 2);

  // The reply has no name entry, so the cancel cannot match "mine" and gives no code.
  s.jobName = "mine";
  EXPECT_EQ(rh5k::langmon::LM_ParseStatus(st, s, lmtest::ReplyBuilder().Add(16, 3, 1, 1).Build(), text), 0)
      << "the cancel is not ours";
  EXPECT_EQ(Count("Cancel name incorrect!"), 1);
}

}  // namespace
