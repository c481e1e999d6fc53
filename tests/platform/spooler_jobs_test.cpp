// Spooler jobs: ids, data, status bits, cancelling from elsewhere, listing.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/platform/file_util.h"
#include "platform/spooler.h"
#include "support/test_root.h"

namespace {

namespace spool = rh5k::platform::spool;
using rh5k::test::ReadBytes;
using rh5k::test::RootTest;

// Follows print jobs through their life: a queue is opened, a document started, data written and
// the document ended, while the job's record can be read by id at any point. SetUp provides two
// queues, and the static helpers shorten the usual steps so that the tests can concentrate on ids,
// status bits and errors. A handle carries at most one open job, so a document has to be ended
// before the next one starts on it. Records and data lie as files in the spool directory, which
// lets another process change a job and lets tests look at what remains.
class SpoolerJobs : public RootTest {
 protected:
  // Two queues are needed to check that positions, listings and handles stay separate per queue. A
  // failed ASSERT here keeps the test body from running.
  void SetUp() override {
    for (const char* name : {"Office", "Lab"}) {
      spool::PrinterInfo2 queue;
      queue.printerName = name;
      ASSERT_TRUE(spool::AddPrinter(queue));
    }
  }
  // Uses EXPECT because the function returns a value; after a failure the test goes on with
  // whatever the handle holds.
  static spool::PrinterHandle Open(const std::string& name) {
    spool::PrinterHandle h;
    EXPECT_TRUE(spool::OpenPrinter(name, h));
    return h;
  }
  // Gives the new job's id, or 0 if the document could not be started. The handle is changed: it
  // remembers the open job.
  static DWORD Start(spool::PrinterHandle& h, const std::string& doc) {
    spool::DocInfo1 info;
    info.docName = doc;
    return spool::StartDocPrinter(h, info);
  }
  // A short write counts as failure too. The count is compared only if the call itself succeeded.
  static bool Write(spool::PrinterHandle& h, const std::string& bytes) {
    DWORD written = 0;
    return spool::WritePrinter(h, bytes.data(), DWORD(bytes.size()), written) && written == bytes.size();
  }
  // Passes an empty handle, which looks a job up by id alone. A handle of a particular queue would
  // limit the lookup to that queue's jobs.
  static spool::JobInfo1 Job(DWORD id) {
    spool::JobInfo1 job;
    EXPECT_TRUE(spool::GetJob1(spool::PrinterHandle{}, id, job)) << id;
    return job;
  }
  std::string JobsDir() const { return root_.file("Spool/jobs"); }
  // Directory order is unspecified, so the names are sorted for comparison. A leading dot sorts
  // before digits, which puts .1.job.lock ahead of 1.job.
  std::vector<std::string> JobFiles() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(JobsDir())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(SpoolerJobs, IdsGrowAndAreNeverReused) {
  auto h = Open("Office");
  EXPECT_EQ(Start(h, "a"), 1u);
  ASSERT_TRUE(spool::EndDocPrinter(h));
  EXPECT_EQ(Start(h, "b"), 2u);
  ASSERT_TRUE(spool::EndDocPrinter(h));
  // Deletes the job with the highest id. An id taken from the remaining files would give 2 again,
  // so the 3 that follows shows that the number is remembered separately.
  ASSERT_TRUE(spool::DeleteJob(2));
  EXPECT_EQ(Start(h, "c"), 3u);
  ASSERT_TRUE(spool::EndDocPrinter(h));
  // Files already there for the next id (a rewound counter) are passed over.
  rh5k::test::WriteBytes(JobsDir() + "/4.spl", "stray");
  // Id 4 is skipped because a data file of that name exists, and the stray file keeps its content.
  EXPECT_EQ(Start(h, "d"), 5u);
  EXPECT_EQ(ReadBytes(JobsDir() + "/4.spl"), "stray");
}

TEST_F(SpoolerJobs, NewJobRecordsWhoAndWhat) {
  // Opened in capitals, yet the job is expected to carry the queue's stored spelling.
  auto h = Open("OFFICE");
  const DWORD id = Start(h, "Quarterly report.pdf");
  ASSERT_NE(id, 0u);
  EXPECT_EQ(h.jobId, id);
  const spool::JobInfo1 job = Job(id);
  EXPECT_EQ(job.jobId, id);
  EXPECT_EQ(job.printerName, "Office");
  EXPECT_EQ(job.document, "Quarterly report.pdf");
  EXPECT_EQ(job.dataType, "RAW");
  // Compared for equality, so no other bit may be set on a fresh job.
  EXPECT_EQ(job.status, spool::kJobStatusSpooling);
  EXPECT_EQ(job.size, 0u);
  // The owner is taken from the effective user id, so the expected name is looked up the same way.
  const passwd* pw = ::getpwuid(::geteuid());
  ASSERT_TRUE(pw);
  EXPECT_EQ(job.userName, pw->pw_name);
  // One byte more than the longest host name and zeroed, so the text is terminated in any case.
  char host[HOST_NAME_MAX + 1] = {};
  ::gethostname(host, sizeof host);
  EXPECT_EQ(job.machineName, host);
  // The whole text has to match: date, one blank, time, with leading zeros, 19 characters in all.
  EXPECT_TRUE(std::regex_match(job.submitted, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
      << job.submitted;
}

TEST_F(SpoolerJobs, DataIsAppendedAndSizeRecorded) {
  auto h = Open("Office");
  const DWORD id = Start(h, "doc");
  ASSERT_TRUE(Write(h, "abc"));
  // A NUL and a byte that is never valid in UTF-8 must pass through unchanged; the explicit length
  // keeps the part after the NUL.
  ASSERT_TRUE(Write(h, std::string("d\0\xFF", 3)));
  // Starts at a wrong value so that the check sees the call set it to 0. An empty write is
  // accepted even with a null pointer.
  DWORD written = 7;
  EXPECT_TRUE(spool::WritePrinter(h, nullptr, 0, written));
  EXPECT_EQ(written, 0u);
  // Large jobs show their size while they are still spooling.
  const std::string chunk(1 << 20, 'x');
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(Write(h, chunk));
  // By now 5 MiB and 6 bytes are written, but only 4 MiB must show. The recorded size may lag
  // behind while the job is spooling; it has to be exact only after the end.
  EXPECT_GE(Job(id).size, 4u << 20);
  EXPECT_TRUE(Job(id).status & spool::kJobStatusSpooling);

  ASSERT_TRUE(spool::EndDocPrinter(h));
  EXPECT_EQ(h.jobId, 0u);
  const spool::JobInfo1 job = Job(id);
  EXPECT_EQ(job.status, spool::kJobStatusComplete);
  // Six bytes from the first two writes plus five chunks of 1048576 make 5242886.
  EXPECT_EQ(job.size, 6u + (5u << 20));
  const std::string data = ReadBytes(spool::JobDataPath(id));
  ASSERT_EQ(data.size(), job.size);
  EXPECT_EQ(data.substr(0, 6), std::string("abcd\0\xFF", 6));

  // Ending the document cleared the job from the handle, so both a late write and a second end are
  // refused as an invalid handle.
  EXPECT_FALSE(Write(h, "late"));
  EXPECT_EQ(rh5k::platform::GetLastError(), rh5k::platform::kErrorInvalidHandle);
  EXPECT_FALSE(spool::EndDocPrinter(h));
  EXPECT_EQ(rh5k::platform::GetLastError(), rh5k::platform::kErrorInvalidHandle);
}

TEST_F(SpoolerJobs, CommandsSetAndClearStatusBits) {
  auto h = Open("Office");
  const DWORD id = Start(h, "doc");
  struct Step {
    spool::JobCommand command;
    DWORD status;
  };
  const DWORD spooling = spool::kJobStatusSpooling;
  // The rows build on each other: each status is the result of all commands so far. Restart has no
  // effect until the job is printing, then adds its bit, and the next Printing clears it.
  // LastPageEjected exchanges Printing for Printed, and Stopped drops Printing. Cancel and Delete
  // both set Deleting, which Resume does not take back.
  const Step steps[] = {
      {spool::JobCommand::Pause, spooling | spool::kJobStatusPaused},
      {spool::JobCommand::Pause, spooling | spool::kJobStatusPaused},
      {spool::JobCommand::Resume, spooling},
      {spool::JobCommand::Restart, spooling},
      {spool::JobCommand::Printing, spooling | spool::kJobStatusPrinting},
      {spool::JobCommand::Restart, spooling | spool::kJobStatusPrinting | spool::kJobStatusRestart},
      {spool::JobCommand::Printing, spooling | spool::kJobStatusPrinting},
      {spool::JobCommand::LastPageEjected, spooling | spool::kJobStatusPrinted},
      {spool::JobCommand::Printing, spooling | spool::kJobStatusPrinting},
      {spool::JobCommand::Stopped, spooling},
      {spool::JobCommand::Cancel, spooling | spool::kJobStatusDeleting},
      {spool::JobCommand::Delete, spooling | spool::kJobStatusDeleting},
      {spool::JobCommand::Resume, spooling | spool::kJobStatusDeleting},
  };
  for (const Step& s : steps) {
    // Fatal on failure, because every later row relies on this step having worked.
    ASSERT_TRUE(spool::SetJobCommand(h, id, s.command));
    EXPECT_EQ(Job(id).status, s.status) << int(s.command);
  }
  // A job ended while being deleted is deleted, not complete.
  ASSERT_TRUE(spool::EndDocPrinter(h));
  // Ending removes Spooling and adds Deleted, while Complete stays clear.
  EXPECT_EQ(Job(id).status, spool::kJobStatusDeleting | spool::kJobStatusDeleted);
}

TEST_F(SpoolerJobs, CancelFromAnotherProcessReachesTheWriter) {
  auto h = Open("Office");
  const DWORD id = Start(h, "doc");
  ASSERT_TRUE(Write(h, "page 1"));
  // The child has its own copy of memory, so its cancel can reach the parent only through the
  // stored job. It opens a handle of its own and knows the id from before the fork.
  const pid_t pid = ::fork();
  if (pid == 0) {
    spool::PrinterHandle other;
    const bool ok = spool::OpenPrinter("office", other) && spool::SetJobCommand(other, id, spool::JobCommand::Cancel);
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  spool::JobInfo1 job;
  // Asked through the writer's own handle, which was opened before the cancel and still sees the
  // new status.
  ASSERT_TRUE(spool::GetJob1(h, id, job));
  EXPECT_TRUE(job.status & spool::kJobStatusDeleting);
  // Ending a cancelled job succeeds; the cancel shows in the final status, not in the result of
  // the call.
  ASSERT_TRUE(spool::EndDocPrinter(h));
  EXPECT_TRUE(Job(id).status & spool::kJobStatusDeleted);
}

TEST_F(SpoolerJobs, EnumeratesInIdOrderPerQueue) {
  auto office = Open("Office");
  auto lab = Open("Lab");
  Start(office, "one");
  Start(lab, "two");
  // Frees the handle for its second document; Start would return 0 while the first is open.
  spool::EndDocPrinter(office);
  Start(office, "three");

  const auto all = spool::EnumJobs();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].document, "one");
  EXPECT_EQ(all[1].document, "two");
  EXPECT_EQ(all[2].document, "three");
  // Positions count within a queue, starting at 1. Job three is the second in Office, while job
  // two is the first in Lab although its id is higher than that of job one.
  EXPECT_EQ(all[2].position, 2u);
  EXPECT_EQ(all[1].position, 1u);

  const auto officeJobs = spool::EnumJobs("OFFICE");
  ASSERT_EQ(officeJobs.size(), 2u);
  // The second Office job has id 3, since id 2 belongs to Lab.
  EXPECT_EQ(officeJobs[1].jobId, 3u);
  // An unknown queue simply has no jobs; the result is an empty list.
  EXPECT_TRUE(spool::EnumJobs("Nowhere").empty());
}

TEST_F(SpoolerJobs, UnknownJobsAndForeignHandlesAreRefused) {
  auto office = Open("Office");
  auto lab = Open("Lab");
  const DWORD id = Start(office, "doc");
  spool::JobInfo1 job;
  struct Case {
    const spool::PrinterHandle* handle;
    DWORD id;
    DWORD error;
  };
  spool::PrinterHandle xcv;
  // Turns the handle into one for a port. It names no queue, so job calls reject the handle
  // itself, even with a valid id.
  xcv.xcvPort = "IP_1";
  const Case cases[] = {
      {&office, 99, rh5k::platform::kErrorInvalidParameter},
      {&office, 0, rh5k::platform::kErrorInvalidParameter},
      {&lab, id, rh5k::platform::kErrorInvalidParameter},  // another queue's job
      {&xcv, id, rh5k::platform::kErrorInvalidHandle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    rh5k::platform::SetLastError(0);
    EXPECT_FALSE(spool::GetJob1(*c.handle, c.id, job));
    EXPECT_EQ(rh5k::platform::GetLastError(), c.error);
    // Cleared again so that the second call has to set the code on its own and cannot rely on the
    // one above.
    rh5k::platform::SetLastError(0);
    EXPECT_FALSE(spool::SetJobCommand(*c.handle, c.id, spool::JobCommand::Cancel));
    EXPECT_EQ(rh5k::platform::GetLastError(), c.error);
  }
  // None of the refused cancels may have reached the real job; the status is still exactly
  // Spooling.
  EXPECT_EQ(Job(id).status, spool::kJobStatusSpooling);
  EXPECT_EQ(spool::JobDataPath(99), "");
  EXPECT_FALSE(spool::DeleteJob(99));
  EXPECT_EQ(rh5k::platform::GetLastError(), rh5k::platform::kErrorInvalidParameter);
  // Asking about unknown jobs leaves nothing behind.
  EXPECT_EQ(JobFiles(), (std::vector<std::string>{".1.job.lock", "1.job", "1.spl"}));
}

TEST_F(SpoolerJobs, DeletedJobIsGoneForEveryone) {
  auto h = Open("Office");
  const DWORD id = Start(h, "doc");
  ASSERT_TRUE(Write(h, "data"));
  // Deletes the job while its writer is still open. Record, data file and lock file all go at
  // once.
  ASSERT_TRUE(spool::DeleteJob(id));
  EXPECT_TRUE(JobFiles().empty());
  spool::JobInfo1 job;
  EXPECT_FALSE(spool::GetJob1(h, id, job));
  // The writer's handle still ends cleanly, and the record does not come back.
  EXPECT_FALSE(spool::EndDocPrinter(h));
  EXPECT_EQ(rh5k::platform::GetLastError(), rh5k::platform::kErrorInvalidParameter);
  EXPECT_EQ(h.jobId, 0u);
  EXPECT_TRUE(JobFiles().empty());
  EXPECT_TRUE(spool::EnumJobs().empty());
}

TEST_F(SpoolerJobs, StartNeedsAQueueHandleWithoutAJob) {
  spool::PrinterHandle none;
  EXPECT_EQ(Start(none, "doc"), 0u);
  EXPECT_EQ(rh5k::platform::GetLastError(), rh5k::platform::kErrorInvalidHandle);
  auto h = Open("Office");
  ASSERT_NE(Start(h, "first"), 0u);
  // A refused second start differs in its error from a handle without a queue: here the handle is
  // good but busy.
  EXPECT_EQ(Start(h, "second"), 0u);
  EXPECT_EQ(rh5k::platform::GetLastError(), rh5k::platform::kErrorInvalidParameter);
  auto lab = Open("Lab");
  // The handle was opened before its queue was removed. Opening does not keep the queue alive, so
  // the start looks it up again and fails on the name.
  ASSERT_TRUE(spool::DeletePrinter("Lab"));
  EXPECT_EQ(Start(lab, "doc"), 0u);
  EXPECT_EQ(rh5k::platform::GetLastError(), rh5k::platform::kErrorInvalidPrinterName);
}

TEST_F(SpoolerJobs, OutputFileReceivesTheDataAndIsKept) {
  auto h = Open("Office");
  spool::DocInfo1 info;
  info.docName = "to file";
  info.outputFile = root_.file("out.prn");
  const DWORD id = spool::StartDocPrinter(h, info);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(Write(h, "stream"));
  ASSERT_TRUE(spool::EndDocPrinter(h));
  // With an output file set, the data goes straight to that path and the job points to it.
  EXPECT_EQ(spool::JobDataPath(id), info.outputFile);
  EXPECT_EQ(ReadBytes(info.outputFile), "stream");
  // Deleting the job removes the job only. The output file belongs to the caller and keeps its
  // content.
  ASSERT_TRUE(spool::DeleteJob(id));
  EXPECT_EQ(ReadBytes(info.outputFile), "stream");
}

}  // namespace

TEST_F(SpoolerJobs, EndedPagesCountAndFramesNeedAnOpenDocument) {
  auto h = Open("Office");
  // Without a started document both page calls fail, before the first job just as after the last.
  EXPECT_FALSE(spool::StartPagePrinter(h));
  EXPECT_FALSE(spool::EndPagePrinter(h));
  const DWORD id = Start(h, "framed");
  for (int page = 0; page < 3; ++page) {
    ASSERT_TRUE(spool::StartPagePrinter(h));
    ASSERT_TRUE(Write(h, "page"));
    ASSERT_TRUE(spool::EndPagePrinter(h));
  }
  // Data outside a page frame is accepted and does not add to the page count, which stays at the
  // three ended pages.
  ASSERT_TRUE(Write(h, "tail"));
  ASSERT_TRUE(spool::EndDocPrinter(h));
  EXPECT_EQ(Job(id).totalPages, 3u);
  EXPECT_FALSE(spool::EndPagePrinter(h));
}
