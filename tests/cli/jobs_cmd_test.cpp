// rh5k jobs and rh5k cancel over the spooler store.
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "hosts/cli/command.h"
#include "platform/spooler.h"
#include "support/command_run.h"
#include "support/test_root.h"

namespace rh5k::cli {
namespace {

namespace spool = rh5k::platform::spool;
using ::testing::HasSubstr;
using ::testing::Not;

using Result = rh5k::test::CommandResult;

Result Rh5k(std::vector<std::string> args) {
  return rh5k::test::RunCommand(Main, args);
}

// Two empty queues, Office and Lab, stand ready for the tests. The tests also count on job numbers
// starting at 1 in each of them: several expect the literal ids 1 and 2.
class JobCommands : public rh5k::test::RootTest {
 protected:
  void SetUp() override {
    for (const char* name : {"Office", "Lab"}) {
      spool::PrinterInfo2 queue;
      queue.printerName = name;
      // A fatal failure here makes GoogleTest skip the test body, so no job is submitted to a
      // queue that was not added.
      ASSERT_TRUE(spool::AddPrinter(queue));
    }
  }
  // A job with some data; left spooling unless ended.
  DWORD Submit(const std::string& printer, const std::string& doc, bool end) {
    spool::PrinterHandle h;
    EXPECT_TRUE(spool::OpenPrinter(printer, h));
    spool::DocInfo1 info;
    info.docName = doc;
    const DWORD id = spool::StartDocPrinter(h, info);
    DWORD written = 0;
    // Five bytes go in; the listing test looks for " 5 " in the job's row.
    spool::WritePrinter(h, "12345", 5, written);
    if (end) spool::EndDocPrinter(h);
    return id;
  }
  // Looks the job up by id alone, through a handle that was never opened for a queue. A failed
  // lookup is reported but does not stop the test, which then goes on with a default JobInfo1.
  static spool::JobInfo1 Job(DWORD id) {
    spool::JobInfo1 job;
    EXPECT_TRUE(spool::GetJob1(spool::PrinterHandle{}, id, job));
    return job;
  }
};

TEST_F(JobCommands, EmptyStoreSaysSo) {
  Result r = Rh5k({"jobs"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "No jobs.\n");
  r = Rh5k({"jobs", "--printer", "Office"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "No jobs for printer 'Office'.\n");
  r = Rh5k({"jobs", "Office"});
  EXPECT_EQ(r.out, "No jobs for printer 'Office'.\n");
  // A queue that exists but is empty is a success; a name no queue has is a usage error, status 2.
  r = Rh5k({"jobs", "--printer", "Nowhere"});
  EXPECT_EQ(r.status, 2);
  EXPECT_THAT(r.err, HasSubstr("no printer 'Nowhere'"));
  EXPECT_EQ(Rh5k({"jobs", "Office", "Lab"}).status, 2);
}

TEST_F(JobCommands, ListsEveryJobWithItsStatus) {
  Submit("Office", "report.pdf", true);
  // The name holds an escape sequence: ESC starts it and BEL ends it. Each of these two control
  // characters must become one '?', while the printable text between them stays.
  Submit("Lab", "scan\x1b]0;pwned\x07.png", false);
  Result r = Rh5k({"jobs"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.out);
  std::string header, first, second, extra;
  std::getline(lines, header);
  std::getline(lines, first);
  std::getline(lines, second);
  // Two jobs make a header and two rows, so a fourth read must fail.
  EXPECT_FALSE(std::getline(lines, extra));
  EXPECT_THAT(header, HasSubstr("ID"));
  EXPECT_THAT(header, HasSubstr("SUBMITTED"));
  // With 0 as the start, rfind can match only at the beginning, so this is a prefix test: the row
  // opens with id 1, and the blank rules out 10 or 12.
  EXPECT_EQ(first.rfind("1 ", 0), 0u) << first;
  EXPECT_THAT(first, HasSubstr("Office"));
  EXPECT_THAT(first, HasSubstr("report.pdf"));
  EXPECT_THAT(first, HasSubstr("complete"));
  EXPECT_THAT(first, HasSubstr(" 5 "));
  // User and time are compared with what the spooler recorded, so the test depends on neither the
  // account nor the clock.
  EXPECT_THAT(first, HasSubstr(Job(1).userName));
  EXPECT_THAT(first, HasSubstr(Job(1).submitted));
  EXPECT_THAT(second, HasSubstr("spooling"));
  // Control characters of a document name never reach the terminal.
  EXPECT_THAT(second, HasSubstr("scan?]0;pwned?.png"));
  EXPECT_THAT(r.out, Not(HasSubstr("\x1b")));

  // The queue was added as "Lab"; the lower-case name must find it too.
  r = Rh5k({"jobs", "--printer", "lab"});
  EXPECT_EQ(r.status, 0);
  EXPECT_THAT(r.out, Not(HasSubstr("report.pdf")));
  EXPECT_THAT(r.out, HasSubstr("Lab"));
}

TEST_F(JobCommands, CancelMarksJobsDeleting) {
  const DWORD a = Submit("Office", "a", false);
  const DWORD b = Submit("Lab", "b", false);
  Result r = Rh5k({"cancel", std::to_string(a), std::to_string(b)});
  EXPECT_EQ(r.status, 0) << r.err;
  // The answers follow the order of the arguments, one line for each job.
  EXPECT_EQ(r.out, "job 1: deleting\njob 2: deleting\n");
  // Cancelling sets a flag and leaves the job in the store, which is why it can still be read back
  // and listed.
  EXPECT_TRUE(Job(a).status & spool::kJobStatusDeleting);
  EXPECT_TRUE(Job(b).status & spool::kJobStatusDeleting);
  // Neither job was ended, so the spooling flag stays set beside the new one, and the list joins
  // both names with a comma.
  EXPECT_THAT(Rh5k({"jobs"}).out, HasSubstr("deleting,spooling"));
}

TEST_F(JobCommands, CancelOfUnknownJobsAndBadArguments) {
  const DWORD a = Submit("Office", "a", true);
  // The unknown id stands first on purpose: the command has to go on to the known job after it and
  // still return 2.
  Result r = Rh5k({"cancel", "7", std::to_string(a)});
  EXPECT_EQ(r.status, 2);
  EXPECT_THAT(r.err, HasSubstr("no job 7"));
  EXPECT_TRUE(Job(a).status & spool::kJobStatusDeleting) << "the known one is still cancelled";

  // Ids must be whole numbers above zero that fit the id type; 99999999999 is past the 32-bit
  // limit of 4294967295. The other rows leave out a needed value or give one name too many.
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"cancel"}, {"cancel", "x1"}, {"cancel", "-1"}, {"cancel", "0"}, {"cancel", "99999999999"},
           {"restart"}, {"restart", "x1"}, {"jobs", "--printer"}, {"jobs", "Office", "extra"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    r = Rh5k(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("usage: rh5k " + args[0]));
  }
  for (const char* command : {"jobs", "cancel", "restart"}) {
    r = Rh5k({command, "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_THAT(r.out, HasSubstr(std::string("usage: rh5k ") + command));
  }
}

}  // namespace
}  // namespace rh5k::cli
