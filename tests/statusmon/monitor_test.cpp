// The resident monitor's poll: status lists in the exchange file become
// messages on the display, queue status and job actions in the spooler.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include <gtest/gtest.h>

#include "foundation/storage.h"
#include "statusmon/sm_messages.h"
#include "statusmon/status_monitor.h"
#include "tests/statusmon/statusmon_fixture.h"

namespace statusmon_test {
namespace {

namespace sm = rh5k::statusmon;
namespace fs = std::filesystem;

// Runs the monitor without a real timer: Publish writes the exchange file, OnTimer is called by
// hand, and the results are read from the recording display, the exchange keys and the spooler.
class MonitorTest : public StatusmonTest {
 protected:
  void SetUp() override {
    StatusmonTest::SetUp();
    SetKey("Printer Information", "PrinterName", kPrinter);
  }
  sm::StatusMonitor& Monitor() {
    // The monitor is built and started on first use, not in SetUp, so a test can still change the
    // exchange keys before Start runs.
    if (!monitor_) {
      monitor_.emplace(display_, statusFile_, Catalogue());
      monitor_->Start();
    }
    return *monitor_;
  }
  // One update of the language monitor, then a few polls.
  void Update(const std::string& list, long stamp, int polls = 3) {
    Publish(sm::kMsgStatus, list, stamp);
    // More than one poll per update, so that a list handled twice would show as a second dialog.
    for (int i = 0; i < polls; ++i) ASSERT_TRUE(Monitor().OnTimer());
  }

  RecordingDisplay display_;
  // Declared after display_ and so destroyed before it, because the monitor works on that display.
  std::optional<sm::StatusMonitor> monitor_;
};

// showContinue is compared only when a message is expected. A queueStatus of 0 means that the
// queue shows no fault after the update.
struct ListCase {
  const char* name;
  const char* list;
  const char* message;  // "" when nothing is shown
  bool showContinue;
  DWORD queueStatus;
};

class ListCases : public MonitorTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(ListCases, FirstCodeShownAndMirroredInTheQueue) {
  const ListCase& c = GetParam();
  Update(c.list, 4711);
  if (*c.message) {
    ASSERT_EQ(display_.shown.size(), 1u);
    const sm::StatusDialog& d = display_.shown[0];
    EXPECT_EQ(d.message, c.message);
    EXPECT_EQ(d.showContinue, c.showContinue);
    EXPECT_EQ(d.caption, "MFP Status Monitor");
    EXPECT_EQ(d.group, "Status Message");
    EXPECT_EQ(d.deleteText, "Delete");
    EXPECT_EQ(d.continueText, "Continue");
  } else {
    EXPECT_TRUE(display_.shown.empty());
  }
  EXPECT_EQ(QueueStatus(), c.queueStatus);
}

// A code stands right-aligned in four characters and ends with a bar. The first code that counts
// decides both text and queue: 260 before 268 gives 0x8, although 268 alone sets 0x400000. Code
// 112 is dropped when another follows, so 5 decides there. The word after StoreName is put into
// the text of 277.
INSTANTIATE_TEST_SUITE_P(
    Lists, ListCases,
    ::testing::Values(ListCase{"PaperMismatch", "  35|", "Paper Mismatch.", true, 0x40},
                      ListCase{"JamBeforeTrayOpen", " 260| 268|", "Paper jam.", false, 0x8},
                      ListCase{"StoredJobRenamed", "StoreName|abc| 277|", "Store job name change to abc.", true, 0x2},
                      ListCase{"BusyAloneIsNoError", " 112|", "", false, 0},
                      ListCase{"BusyDroppedBeforeTheFault", " 112|   5|", "Front cover open.", false, 0x400000},
                      ListCase{"BuiltInTextKeepsItsSpelling", "   3|", "Companent Fail.", false, 0x2},
                      ListCase{"SilentCodeSetsTheQueueOnly", "   4|", "", false, 0x2},
                      ListCase{"UnknownCodeChangesNothing", " 292|", "", false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Two conditions stand between an update and a new dialog: the stamp is not zero and not the one
// handled last, and the list differs from the one on display. Of the five updates here two meet
// both.
TEST_F(MonitorTest, EachListIsHandledOncePerStamp) {
  Update("  35|", 100);
  ASSERT_EQ(display_.shown.size(), 1u);
  // The same stamp again, however often the timer fires.
  Update("  33|", 100, 5);
  EXPECT_EQ(display_.shown.size(), 1u);
  // A new stamp with the list already shown: nothing new.
  Update("  35|", 101);
  EXPECT_EQ(display_.shown.size(), 1u);
  // A new stamp with another list: the dialog changes.
  Update("  33|", 102);
  ASSERT_EQ(display_.shown.size(), 2u);
  EXPECT_EQ(display_.shown[1].message, "Paper Jam.");
  EXPECT_FALSE(display_.shown[1].showContinue);
  // A zero stamp is no update.
  Update("  32|", 0);
  EXPECT_EQ(display_.shown.size(), 2u);
}

TEST_F(MonitorTest, JobCanceledCodeDeletesTheHeldJobAndShowsNothing) {
  const DWORD job = HeldJob();
  Update(" 117|", 7);
  EXPECT_TRUE(display_.shown.empty());
  spool::JobInfo1 info;
  ASSERT_TRUE(spool::GetJob1(spool::PrinterHandle{}, job, info));
  // The job is only marked as being deleted. It can still be read from the spooler, and the mark
  // is one bit among others, hence the mask.
  EXPECT_TRUE(info.status & spool::kJobStatusDeleting) << info.status;
}

TEST_F(MonitorTest, RestartCodeRestartsTheHeldJob) {
  const DWORD job = HeldJob();
  spool::PrinterHandle queue;
  ASSERT_TRUE(spool::OpenPrinter(kPrinter, queue));
  // Code 118 is to meet a job that is already printing, not one that waits in the queue.
  ASSERT_TRUE(spool::SetJobCommand(queue, job, spool::JobCommand::Printing));
  Update(" 118|", 7);
  EXPECT_TRUE(display_.shown.empty());
  spool::JobInfo1 info;
  ASSERT_TRUE(spool::GetJob1(spool::PrinterHandle{}, job, info));
  EXPECT_TRUE(info.status & spool::kJobStatusRestart) << info.status;
}

TEST_F(MonitorTest, HiddenMonitorStillSetsTheQueueStatus) {
  // Has to be set before the first Update, which creates the monitor. The key holds back the
  // dialog only; the queue gets 0x40 just as in the visible case.
  SetKey("Printer Information", "ShowOrvSM", "0");
  Update("  35|", 9);
  EXPECT_TRUE(display_.shown.empty());
  EXPECT_EQ(QueueStatus(), 0x40u);
}

TEST_F(MonitorTest, ContinueSignalsTheLanguageMonitorAndClosesTheDialog) {
  Update("  35|", 1);
  Monitor().OnAction(sm::DialogAction::Continue);
  // This key is how the answer reaches the language monitor, through the same exchange file that
  // brings the status lists.
  EXPECT_EQ(Key("Printer Information", "ContinuePrint"), "1");
  EXPECT_FALSE(display_.visible);
  // Not a reset: the exchange and the queue are left as they are.
  EXPECT_EQ(Key("Printer Information", "Message"), "1027");
  EXPECT_EQ(QueueStatus(), 0x40u);
  // The same fault later in the job is asked about again.
  Update("  35|", 2);
  // A new stamp with an unchanged list normally shows nothing. The second dialog proves that
  // Continue made the monitor forget the list it had displayed.
  EXPECT_EQ(display_.shown.size(), 2u);
}

TEST_F(MonitorTest, DeleteCancelsTheJobAndResetsTheDisplay) {
  const DWORD job = HeldJob();
  Update(" 260|", 1);
  ASSERT_EQ(QueueStatus(), 0x8u);
  // Delete goes further than Continue: it marks the job for deletion, sets the message back to 0,
  // clears the queue status and forgets the displayed codes.
  Monitor().OnAction(sm::DialogAction::Delete);
  spool::JobInfo1 info;
  ASSERT_TRUE(spool::GetJob1(spool::PrinterHandle{}, job, info));
  EXPECT_TRUE(info.status & spool::kJobStatusDeleting);
  EXPECT_FALSE(display_.visible);
  EXPECT_EQ(Key("Printer Information", "Message"), "0");
  EXPECT_EQ(QueueStatus(), 0u);
  EXPECT_EQ(Monitor().displayedCodes(), sm::CodeList{});
}

TEST_F(MonitorTest, DeleteAfterTheJobLeftStillCloses) {
  SetKey("Job Information", "JobID", "999");
  Update(" 260|", 1);
  // Called directly first to show that the cancel really fails for job 999. The Delete below meets
  // the same failure and must still close the dialog and reset the message, or the dialog would
  // stay up for a job that is gone.
  EXPECT_EQ(SM_SetPrinterJob(kSmJobCancel), 0);
  Monitor().OnAction(sm::DialogAction::Delete);
  EXPECT_FALSE(display_.visible);
  EXPECT_EQ(Key("Printer Information", "Message"), "0");
}

TEST_F(MonitorTest, CloseMessageResetsTheDisplaySoTheSameFaultShowsAgain) {
  Update("  35|", 1);
  Publish(sm::kMsgExit, "", 2);
  // The close message ends the display, not the monitor: OnTimer still returns true, and the next
  // list is handled as usual. It needs a new stamp like any other message.
  ASSERT_TRUE(Monitor().OnTimer());
  EXPECT_FALSE(display_.visible);
  EXPECT_EQ(Key("Printer Information", "Message"), "0");
  EXPECT_EQ(QueueStatus(), 0u);
  Update("  35|", 3);
  EXPECT_EQ(display_.shown.size(), 2u);
}

TEST_F(MonitorTest, EndOfTheMonitorHidesAndClearsTheQueue) {
  Update(" 268|", 1);
  ASSERT_EQ(QueueStatus(), 0x400000u);
  // Without this clean-up the queue would go on showing 0x400000 with no monitor left to clear it.
  Monitor().Finish();
  EXPECT_FALSE(display_.visible);
  EXPECT_EQ(QueueStatus(), 0u);
}

TEST_F(MonitorTest, StopFlagEndsTheLoop) {
  std::atomic<bool> stop{false};
  // Built here because Monitor() passes no stop flag. The monitor gets only the address, so the
  // flag is declared first and lives longer.
  sm::StatusMonitor monitor(display_, statusFile_, Catalogue(), &stop);
  EXPECT_TRUE(monitor.OnTimer());
  stop = true;
  EXPECT_FALSE(monitor.OnTimer());
}

TEST_F(MonitorTest, SameQueueStatusTwiceCallsTheSpoolerOnce) {
  // No StatusMonitor exists in this test: the last value is remembered behind the SM_ functions
  // themselves.
  ASSERT_EQ(SM_SetSpoolerStatus(0x8), 1);
  // Somebody else changes the queue; the second request of the same value
  // does not reach the spooler, so it stays.
  SetQueueStatus(0x2);
  ASSERT_EQ(SM_SetSpoolerStatus(0x8), 1);
  EXPECT_EQ(QueueStatus(), 0x2u);
  // A clear forgets the value, so it goes through again.
  ASSERT_EQ(SM_ClearSpoolerStatus(), 1);
  EXPECT_EQ(QueueStatus(), 0u);
  ASSERT_EQ(SM_SetSpoolerStatus(0x8), 1);
  EXPECT_EQ(QueueStatus(), 0x8u);
}

TEST_F(MonitorTest, QueueStatusOfAnUnknownPrinterFails) {
  // Replaces the name from SetUp. The function takes no printer argument and finds its queue
  // through this key.
  SetKey("Printer Information", "PrinterName", "Nobody");
  EXPECT_EQ(SM_SetSpoolerStatus(0x8), 0);
}

// The catalogue of the registry's language, installed in the system folder;
// Polish has none, so its texts are the built-in English ones.
TEST_F(MonitorTest, MessagesComeInTheRegistryLanguage) {
  std::string system;
  // The directory has to come back with its separator at the end, because the file names are
  // simply appended to it.
  ASSERT_TRUE(MISC_GetPathName(system, kMaxPathChars, kBaseSystem | kFileDirectory));
  for (const char* name : {"Tanusmgr.ini", "Tanusmfr.ini", "Tanusmen.ini"})
    fs::copy_file(std::string(RH5K_SOURCE_DIR) + "/statusmon/catalogues/" + name, system + name);

  struct Language {
    DWORD id;
    const char* mismatch;
    const char* deleteText;
  };
  for (const Language& l : {Language{1031, "Papier passt nicht.", "Löschen"},
                            Language{1036, "Papier non conforme.", "Supprimer"},
                            Language{1045, "Paper Mismatch.", "Delete"},
                            Language{1033, "Paper Mismatch.", "Delete"}}) {
    SCOPED_TRACE(l.id);
    ASSERT_TRUE(MISC_SetRegValue(kRegLanguage, l.id, kModelName));
    RecordingDisplay display;
    // A new monitor for each language, since Monitor() would keep returning the one it built
    // first.
    sm::StatusMonitor monitor(display, statusFile_, Catalogue());
    monitor.Start();
    // The language id also serves as the stamp: it is not zero and differs in each round.
    Publish(sm::kMsgStatus, "  35|", l.id);
    monitor.OnTimer();
    ASSERT_EQ(display.shown.size(), 1u);
    EXPECT_EQ(display.shown[0].message, l.mismatch);
    EXPECT_EQ(display.shown[0].deleteText, l.deleteText);
    // The caption is the one text that stays the same in all four languages.
    EXPECT_EQ(display.shown[0].caption, "MFP Status Monitor");
  }
}

// The shipped English catalogue holds every key with the built-in text.
TEST(Catalogue, EnglishCatalogueMatchesTheBuiltInTexts) {
  const std::string english = std::string(RH5K_SOURCE_DIR) + "/statusmon/catalogues/Tanusmen.ini";
  // These are 48 codes, as many as the keys msg001 to msg048 checked below. Code 4 is not among
  // them because it has no text and only sets the queue status. A new message needs its code here
  // and a higher limit in the loop.
  for (int code : {1, 2, 3, 5, 6, 7, 32, 33, 34, 35, 80, 112, 126, 129, 130, 133, 134, 135, 136, 256, 257, 258,
                   259, 260, 261, 262, 263, 264, 265, 266, 267, 268, 269, 270, 271, 272, 273, 274, 275, 276, 277,
                   278, 279, 280, 281, 282, 283, 65535}) {
    const auto message = sm::MessageOfCode(code);
    ASSERT_TRUE(message) << code;
    // The default differs from the built-in texts, so an absent key fails the comparison and
    // cannot pass unnoticed.
    EXPECT_EQ(sm::CatalogueText(english, message->key, "(missing)"), message->text) << code;
  }
  for (const char* other : {"Tanusmgr.ini", "Tanusmfr.ini"}) {
    const std::string file = std::string(RH5K_SOURCE_DIR) + "/statusmon/catalogues/" + other;
    for (int i = 1; i <= 48; ++i) {
      char key[8];
      // Gives msg001 to msg048, six characters and the closing zero, which fit into the eight
      // bytes.
      std::snprintf(key, sizeof key, "msg%03d", i);
      // For the translations only the presence of a text is checked. With an empty default, an
      // absent key and an empty one fail alike.
      EXPECT_NE(sm::CatalogueText(file, key, ""), "") << other << " " << key;
    }
  }
}

}  // namespace
}  // namespace statusmon_test
