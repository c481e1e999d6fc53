/*
 * Checks the text and exit codes of the status command against values in the shared settings file.
 * Put writes the keys a monitor would publish, so no job has to run; Rh5k runs the command and
 * leaves its text in out_. The steps build on one another, since keys stay in the file until they
 * are overwritten.
 */
#include "platform/folders.h"
#include "platform/profile.h"
#include "tests/job_sender/job_sender_fixture.h"

namespace {

class StatusCommandTest : public job_sender_test::JobSenderTest {
 protected:
  void Put(const std::string& section, const std::string& key, const std::string& value) {
    const std::string file = rh5k::platform::KnownFolder(rh5k::platform::Folder::CommonDocuments) + "/Tanu4k.ini";
    ASSERT_TRUE(rh5k::platform::WritePrivateProfileString(section, key, value, file));
  }
};

TEST_F(StatusCommandTest, ShowsWhatTheMonitorPublished) {
  AddPrinter("desk", "null:");
  AddPrinter("other", "null:");
  ASSERT_EQ(Rh5k({"status"}), 0);
  EXPECT_EQ(out_.str(), "no printer has reported a status yet\n");

  Put("Printer Information", "PrinterName", "desk");
  Put("Printer Information", "Message", "1027");
  // Fields are split at the bars and trimmed. StoreName takes the next field as its value, and 999
  // has no text of its own, so the number is repeated.
  Put("Printer Information", "Status", "  35| 268|StoreName|alice:doc~1| 999|");
  Put("Job Information", "JobID", "12");
  Put("Job Information", "LMRun", "1");
  // The name matches in any case, but the published spelling is printed.
  ASSERT_EQ(Rh5k({"status", "DESK"}), 0);
  EXPECT_EQ(out_.str(),
            "printer:  desk\n"
            "job:      12 being sent\n"
            "message:  1027 (status reported)\n"
            "status:   35  the paper in the tray does not match the page\n"
            "          268  main tray open\n"
            "          stored job: alice:doc~1\n"
            "          999  printer status 999\n");

  Put("Printer Information", "Message", "1026");
  Put("Printer Information", "Status", "");
  Put("Job Information", "LMRun", "0");
  Put("Job Information", "JobID", "0");
  ASSERT_EQ(Rh5k({"status"}), 0);
  EXPECT_EQ(out_.str(),
            "printer:  desk\n"
            "job:      none\n"
            "message:  1026 (status display closed)\n"
            "status:   no errors\n");

  ASSERT_EQ(Rh5k({"status", "other"}), 0);
  EXPECT_NE(out_.str().find("no status reported"), std::string::npos);
  // An unknown printer and a surplus argument both give 2.
  EXPECT_EQ(Rh5k({"status", "ghost"}), 2);
  EXPECT_EQ(Rh5k({"status", "desk", "other"}), 2);
}

}  // namespace
