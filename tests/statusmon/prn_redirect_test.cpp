// Dispatching job files to the printers of this driver: the turn kept in
// the status file, the A3 rule, the pages the spooler sees, the notes and the
// lock that keeps parallel dispatches apart.
#include "statusmon/prn_redirect.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "foundation/paths.h"
#include "foundation/storage.h"
#include "output/stream.h"
#include "platform/profile.h"
#include "platform/spooler.h"
#include "platform/system.h"
#include "settings/record.h"
#include "support/test_root.h"

namespace {

namespace spool = rh5k::platform::spool;
using rh5k::statusmon::DispatchNotePath;

// The A3 rule works from a list of papers that need no A3 printer. A code outside it, like 9,
// restricts the job to A3 printers, while a page with code 2 may go to any candidate.
constexpr std::uint8_t kPaperA4Code = 9;     // not in the no-A3 list
constexpr std::uint8_t kPaperLetterCode = 2; // in it

// Returns the settings record this driver gives a new printer. The dispatcher recognises its own
// queues by such a record, so a queue that is to be a candidate needs one.
std::vector<std::uint8_t> OwnRecord(const std::string& name) {
  ENVIRONMENT env;
  SetDefaultDevMode(env, name, true);
  return {env.bytes().begin(), env.bytes().end()};
}

// The defaults make a queue that is online and local. All queues share one port, so only the
// record, the status and the attributes decide whether a queue is a candidate.
void AddQueue(const std::string& name, std::vector<std::uint8_t> devMode, DWORD status = 0,
              DWORD attributes = spool::kAttributeLocal) {
  spool::AddPlainPort("USB001");
  spool::PrinterInfo2 info;
  info.printerName = name;
  info.portName = "USB001";
  info.driverName = "Tanu4k";
  info.devMode = std::move(devMode);
  info.status = status;
  info.attributes = attributes;
  ASSERT_TRUE(spool::AddPrinter(info)) << name;
}

// A job as the driver writes it: header, one page record per paper code, trailer.
std::vector<std::uint8_t> BuildJob(const std::string& document, const std::vector<std::uint8_t>& papers) {
  rh5k::output::PrntJobInfo job;
  job.jobName = "12345";
  job.documentName = document;
  job.userName = "user";
  job.machineName = "host";
  job.printerName = "P";
  job.portName = "USB001";
  job.pageCount = static_cast<std::uint32_t>(papers.size());
  std::vector<std::uint8_t> out;
  // Filled by PJL_BuildStartJob and handed on to PJL_BuildCloseJob, so header and trailer have to
  // be built in this order and for the same job.
  std::string sent;
  EXPECT_EQ(rh5k::output::PJL_BuildStartJob(job, out, &sent), 1);
  const std::vector<std::uint8_t> data = {0xFF, 0x02, 0x10, 0x20};
  for (std::uint8_t paper : papers) {
    rh5k::output::PageHeaderFields fields;
    fields.width = 64;
    fields.height = 8;
    fields.imageSize = 64;
    fields.paper = paper;
    std::vector<std::uint8_t> record;
    EXPECT_EQ(rh5k::output::Prnt_BuildPageRecord(fields, data, record), 1);
    out.insert(out.end(), record.begin(), record.end());
  }
  EXPECT_EQ(rh5k::output::PJL_BuildCloseJob(job, sent, out), 1);
  return out;
}

// A file that cannot be opened reads as an empty string, so an absent note fails the comparison
// with its expected text.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// statusFile_ carries the turn from one dispatch to the next: SM_RedirectPRN reads LastPrinterName
// there and stores the printer it chose. Tests preset this key to decide who is next.
class PrnRedirectTest : public rh5k::test::RootTest {
 protected:
  void SetUp() override { statusFile_ = MISC_SharedSettingsPath(); }

  std::string WriteJob(const std::vector<std::uint8_t>& bytes, const std::string& name = "job.prn") {
    const std::string path = root_.file(name);
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before a dispatch opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  // Dispatches a job and returns the printer that got it ("" for none).
  std::string Dispatch(const std::string& document = "Report", std::vector<std::uint8_t> papers = {kPaperLetterCode}) {
    const auto before = spool::EnumJobs();
    const std::string path = WriteJob(BuildJob(document, papers));
    // The result is 1 even when no printer takes the job. Who got it can only be seen by comparing
    // the spooler before and after.
    EXPECT_EQ(SM_RedirectPRN(statusFile_, path), 1);
    EXPECT_FALSE(std::filesystem::exists(path)) << "the job file is deleted in every case";
    const auto after = spool::EnumJobs();
    if (after.size() == before.size()) return {};
    EXPECT_EQ(after.size(), before.size() + 1);
    // Relies on EnumJobs listing the newest job last.
    return after.back().printerName;
  }

  std::string LastPrinter() {
    std::string out;
    rh5k::platform::GetPrivateProfileString(kJobInformationSection, "LastPrinterName", "", out, 260,
                                            statusFile_);
    return out;
  }

  std::string statusFile_;
};

TEST_F(PrnRedirectTest, GoesRoundTheCandidatesAfterTheLastPrinter) {
  AddQueue("First", OwnRecord("First"));
  AddQueue("Second", OwnRecord("Second"));
  AddQueue("Third", OwnRecord("Third"));
  ASSERT_TRUE(rh5k::platform::WritePrivateProfileString(kJobInformationSection, "LastPrinterName", "Second",
                                                        statusFile_));
  // Third follows Second, and after the last of the three the turn wraps to First. The second
  // dispatch depends on the name the first one stored.
  EXPECT_EQ(Dispatch("One"), "Third");
  EXPECT_EQ(LastPrinter(), "Third");
  EXPECT_EQ(Dispatch("Two"), "First");
  EXPECT_EQ(LastPrinter(), "First");
  EXPECT_EQ(ReadFile(DispatchNotePath("Third")), "One\r\n");
  EXPECT_EQ(ReadFile(DispatchNotePath("First")), "Two\r\n");
}

TEST_F(PrnRedirectTest, UnknownLastPrinterStartsWithTheFirst) {
  AddQueue("First", OwnRecord("First"));
  AddQueue("Second", OwnRecord("Second"));
  ASSERT_TRUE(rh5k::platform::WritePrivateProfileString(kJobInformationSection, "LastPrinterName", "Gone",
                                                        statusFile_));
  EXPECT_EQ(Dispatch(), "First");
}

TEST_F(PrnRedirectTest, SkipsOfflinePrintersAndOtherDrivers) {
  std::vector<std::uint8_t> foreign = OwnRecord("Foreign");
  // The driver's private part starts right behind the public record of kDevModeSize bytes, and its
  // first letters are the signature. One wrong letter is enough to make the record foreign.
  foreign[kDevModeSize] = 'X';  // not "PRIV"
  std::vector<std::uint8_t> shortRecord = OwnRecord("Short");
  // Cut exactly where the private part would begin, so there is no signature left to compare.
  shortRecord.resize(kDevModeSize);
  AddQueue("Foreign", foreign);
  AddQueue("Short", shortRecord);
  AddQueue("None", {});
  // Offline comes in two forms, the status bit 0x80 here and the attribute 0x400 in the next
  // queue, and either one rules a printer out.
  AddQueue("Offline", OwnRecord("Offline"), 0x80);
  AddQueue("WorkOffline", OwnRecord("WorkOffline"), 0, spool::kAttributeLocal | 0x400);
  AddQueue("Good", OwnRecord("Good"));
  EXPECT_EQ(Dispatch("a"), "Good");
  // Good was also the last printer by now. With a single candidate the turn comes back to it at
  // once.
  EXPECT_EQ(Dispatch("b"), "Good");
}

TEST_F(PrnRedirectTest, A3JobWithoutA3PrinterGoesNowhereAndIsNotedAsFailed) {
  AddQueue("First", OwnRecord("First"));
  EXPECT_EQ(CheckA3Support("First"), 0) << "the driver's own papers hold no A3";
  EXPECT_EQ(Dispatch("Big drawing", {kPaperA4Code}), "");
  EXPECT_EQ(ReadFile(DispatchNotePath("")), "Big drawing\r\n");
  EXPECT_EQ(DispatchNotePath(""), DispatchNotePath("Fail"));
  // No printer was chosen, so none is stored: a failed dispatch does not use up a turn.
  EXPECT_EQ(LastPrinter(), "");
}

TEST_F(PrnRedirectTest, A3JobGoesToTheNextA3Printer) {
  // A selected spooler form (left edge 3, paper id in the top edge) joins the
  // driver's paper names.
  spool::FormInfo1 a3{spool::kFormUser, "A3 (297 x 420 mm)", 297000, 420000, 3, 8, 297000, 420000};
  ASSERT_TRUE(spool::AddForm(a3));
  AddQueue("First", OwnRecord("First"));
  AddQueue("Second", OwnRecord("Second"));
  // The same kind of queue gave 0 in the test before. The added form alone makes the difference.
  EXPECT_EQ(CheckA3Support("First"), 1);
  ASSERT_TRUE(rh5k::platform::WritePrivateProfileString(kJobInformationSection, "LastPrinterName", "First",
                                                        statusFile_));
  // Both printers can take A3 now, so the usual turn applies again and Second follows First.
  EXPECT_EQ(Dispatch("Big", {kPaperA4Code}), "Second");
}

TEST_F(PrnRedirectTest, NoCandidateNotesTheJobAsFailed) {
  AddQueue("Offline", OwnRecord("Offline"), 0x80);
  // Letter paper needs no A3 printer, so the offline status is the only thing that leaves this job
  // without a candidate.
  EXPECT_EQ(Dispatch("Lost"), "");
  EXPECT_EQ(ReadFile(DispatchNotePath("Fail")), "Lost\r\n");
}

TEST_F(PrnRedirectTest, EachPageRecordMarkerEndsAPageAndTheRestGoesUnframed) {
  AddQueue("First", OwnRecord("First"));
  const std::vector<std::uint8_t> job = BuildJob("Three pages", {2, 2, 2});
  const std::string path = WriteJob(job);
  ASSERT_EQ(SM_RedirectPRN(statusFile_, path), 1);
  const auto jobs = spool::EnumJobs("First");
  ASSERT_EQ(jobs.size(), 1u);
  // Pages are counted from the markers in the data: three records give 3, and the trailer behind
  // them adds none.
  EXPECT_EQ(jobs[0].totalPages, 3u);
  EXPECT_EQ(jobs[0].document, "Three pages");
  EXPECT_EQ(jobs[0].status & spool::kJobStatusComplete, spool::kJobStatusComplete);
  EXPECT_EQ(ReadFile(spool::JobDataPath(jobs[0].jobId)), std::string(job.begin(), job.end()))
      << "the job goes to the printer unchanged";
}

TEST_F(PrnRedirectTest, DocumentNameFromJobNameOrDefault) {
  AddQueue("First", OwnRecord("First"));
  // BuildJob puts a document name into the header, so these two jobs are typed by hand. The first
  // has only a JOBNAME, taken over whole with its "user:" in front, and the second has neither
  // name and gets the default.
  const std::string named = "\x1B%-12345X@PJL JOB\r\n@PJL SET JOBNAME=\"user:Letter\"\r\n@PJL ENTER LANGUAGE=OVGDI\r\n";
  std::string path = WriteJob({named.begin(), named.end()});
  ASSERT_EQ(SM_RedirectPRN(statusFile_, path), 1);
  const std::string bare = "\x1B%-12345X@PJL ENTER LANGUAGE=OVGDI\r\n";
  // The same path can be used again because the first dispatch deleted its file.
  path = WriteJob({bare.begin(), bare.end()});
  ASSERT_EQ(SM_RedirectPRN(statusFile_, path), 1);
  const auto jobs = spool::EnumJobs("First");
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].document, "user:Letter");
  EXPECT_EQ(jobs[1].document, "Dispatcher Job");
  EXPECT_EQ(jobs[1].totalPages, 0u);
}

TEST_F(PrnRedirectTest, UnreadableJobFilePrintsNothing) {
  AddQueue("First", OwnRecord("First"));
  // An absent file also gives 1, but unlike a job without a printer it leaves nothing in the
  // spooler and no note for First.
  EXPECT_EQ(SM_RedirectPRN(statusFile_, root_.file("missing.prn")), 1);
  EXPECT_TRUE(spool::EnumJobs().empty());
  EXPECT_FALSE(std::filesystem::exists(DispatchNotePath("First")));
}

TEST_F(PrnRedirectTest, NoteFileNamesStayInsideTheNotesDirectory) {
  const std::string dir = rh5k::statusmon::DispatchNotesDirectory();
  // An empty directory would equal the parent path of a bare file name, and the comparisons below
  // would then prove nothing.
  ASSERT_FALSE(dir.empty());
  struct Case {
    const char* name;
    const char* printer;
    const char* file;
  };
  // Only a leading dot is encoded, so "../etc/x" becomes %2E.%2Fetc%2Fx and can no longer climb
  // out. The percent sign is encoded too, which keeps names apart: a printer really called a%5Cb
  // does not share the file of a\b.
  const Case cases[] = {
      {"plain", "Office 1", "Office 1.txt"},
      {"dot dot", "..", "%2E..txt"},
      {"slash", "../etc/x", "%2E.%2Fetc%2Fx.txt"},
      {"backslash", "a\\b", "a%5Cb.txt"},
      {"percent", "50%", "50%25.txt"},
  };
  for (const Case& c : cases) {
    const std::filesystem::path p = DispatchNotePath(c.printer);
    EXPECT_EQ(p.parent_path().string(), dir) << c.name;
    EXPECT_EQ(p.filename().string(), c.file) << c.name;
  }
}

TEST_F(PrnRedirectTest, ParallelDispatchesWaitForEachOther) {
  AddQueue("First", OwnRecord("First"));
  AddQueue("Second", OwnRecord("Second"));
  // While this holds the lock, no dispatch may get past it.
  DWORD error = 0;
  // Takes the mutex under the name the dispatcher uses, so this thread stands in for a dispatch
  // under way.
  auto held = rh5k::platform::NamedMutex::Create("RedirectPRN", error);
  ASSERT_TRUE(held);
  std::vector<std::string> paths;
  for (int i = 0; i < 4; ++i)
    paths.push_back(WriteJob(BuildJob("Doc " + std::to_string(i), {2}), "job" + std::to_string(i) + ".prn"));
  std::atomic<int> done{0};
  std::vector<std::thread> threads;
  for (const auto& path : paths)
    threads.emplace_back([&, path] {
      SM_RedirectPRN(statusFile_, path);
      ++done;
    });
  // Give the threads every chance to run; none finishes while the lock is held.
  for (int i = 0; i < 20; ++i) std::this_thread::yield();
  rh5k::platform::Sleep(50);
  EXPECT_EQ(done.load(), 0);
  EXPECT_TRUE(spool::EnumJobs().empty());
  // Must come before the joins: the threads wait for this lock, and joining them while it is held
  // would never end.
  held.reset();
  for (auto& t : threads) t.join();
  // Serialised, the turn alternates: two jobs each. Unserialised dispatches
  // would read the same last printer and pile up on one.
  const auto jobs = spool::EnumJobs();
  ASSERT_EQ(jobs.size(), 4u);
  int first = 0;
  for (const auto& j : jobs) first += j.printerName == "First";
  // No last printer is preset, so the turn runs First, Second, First, Second. Which document goes
  // where depends on the order in which the threads get the lock, so only the number is checked.
  EXPECT_EQ(first, 2);
  for (const auto& path : paths) EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
