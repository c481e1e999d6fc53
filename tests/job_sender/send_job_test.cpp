#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include "hosts/job_sender/job_sender.h"
#include "hosts/job_sender/job_turn.h"
#include "platform/spooler.h"
#include "ports/peer.h"
#include "tests/job_sender/job_sender_fixture.h"
#include "tests/langmon/stream_builder.h"

// POSIX leaves this declaration to the program. SpawnHelper passes it to posix_spawn so that the
// child runs with the test's own environment.
extern char** environ;

namespace {

using job_sender_test::Corpus;
using porttest::Peer;
namespace spool = rh5k::platform::spool;

// The literal is split after the escape because \x takes in every hex digit that follows and E is
// one: written together, \x1bE would be read as a single character that does not fit.
const std::string kCancelCommand("\x1b" "E\x1b%-12345X@PJL CANCEL\r\n@PJL EOJ\r\n\x1b%-12345X");

class SendJobTest : public job_sender_test::JobSenderTest {};

// A printer at rest whose trays all hold the paper of the stream's first page.
std::string ReadyReply(const std::string& stream) {
  const std::size_t record = stream.find("\x1b" "EGDI");
  EXPECT_NE(record, std::string::npos);
  // The paper code lies 26 bytes past the escape: 2 for ESC and E, then 24 into the record that
  // begins with GDI. The cast keeps codes above 127 from turning negative where char is signed.
  const int paper = static_cast<unsigned char>(stream.at(record + 2 + 24));
  const std::vector<BYTE> reply = lmtest::Trays(paper, paper, paper).Build();
  return std::string(reply.begin(), reply.end());
}

TEST_F(SendJobTest, RecordedStreamsReachATcpPrinterWhole) {
  auto peer = Peer::Tcp();
  AddPrinter("laser", "socket://127.0.0.1:" + std::to_string(peer->port()));
  const std::vector<std::string> streams = {Corpus("mode0.bin"), Corpus("mode2.bin")};
  // Both jobs go through the same printer in turn, so the second can only be sent if the first
  // gave the printer up when it ended.
  for (const std::string& stream : streams) {
    ASSERT_FALSE(stream.empty());
    const DWORD id = Spool("laser", stream);
    std::uint64_t lastSent = 0, total = 0;
    std::string error;
    ASSERT_TRUE(rh5k::job_sender::SendJob(id, "laser", [&](const rh5k::job_sender::SendProgress& p) {
      EXPECT_EQ(p.jobId, id);
      // Reports may repeat a value but must not go back.
      EXPECT_GE(p.sent, lastSent);
      lastSent = p.sent;
      total = p.total;
    }, error)) << error;
    // The final report must equal the stream's size, so bytes the monitor adds by itself are not
    // counted. Had the callback not run at all, both values would still be 0 and fail here.
    EXPECT_EQ(lastSent, stream.size());
    EXPECT_EQ(total, stream.size());
    EXPECT_TRUE(Status(id) & spool::kJobStatusPrinted);
  }
  const std::vector<std::string> got = porttest::WaitForConnections(*peer, streams.size());
  for (std::size_t i = 0; i < streams.size(); ++i) {
    // The monitor adds only its queue-length note after the job.
    EXPECT_TRUE(got[i].starts_with(streams[i])) << i;
    // The search starts behind the stream, so only what the monitor added is examined: a job that
    // ended well must not be followed by a cancel.
    EXPECT_EQ(got[i].find(kCancelCommand, streams[i].size()), std::string::npos);
  }
}

TEST_F(SendJobTest, UsbPrinterIsAskedForItsStatusAndGetsTheStream) {
  const std::string path = root_.file("usb.sock");
  // Declared before the peer because the peer's callback counts in it by reference: locals die in
  // reverse order, so the counter outlives its user.
  std::atomic<int> queries{0};
  const std::string stream = Corpus("mode1.bin");
  auto peer = Peer::Unix(path, porttest::PeerMode::Read, porttest::StatusAnswer(queries, ReadyReply(stream)));
  AddPrinter("desk", "usb:" + path);
  const DWORD id = Spool("desk", stream);
  std::string error;
  ASSERT_TRUE(rh5k::job_sender::SendJob(id, "desk", {}, error)) << error;
  const std::vector<std::string> got = porttest::WaitForConnections(*peer, 1);
  // Queries travel on the same connection as the data and can fall between its parts, so they are
  // taken out before the comparison.
  EXPECT_TRUE(porttest::WithoutQueries(got[0]).starts_with(stream));
  EXPECT_GE(queries.load(), 2);  // before the job header and at least one page
  EXPECT_TRUE(got[0].starts_with(porttest::kStatusQuery));
}

TEST_F(SendJobTest, CancelWhileSendingEndsTheJobWithTheCancelCommand) {
  const std::string path = root_.file("usb.sock");
  std::atomic<int> queries{0};
  // The callback captures this by reference while it is still 0. That works because a query can
  // come only once SendJob runs, and by then Spool has filled in the id.
  DWORD id = 0;
  int cancelStatus = -1;
  const std::string stream = Corpus("mode0.bin");
  auto peer = Peer::Unix(path, porttest::PeerMode::Read,
                         porttest::StatusAnswer(queries, ReadyReply(stream), [&](int number) {
                           // Only the query numbered 0 cancels, so the command runs once, while
                           // SendJob is in the middle of the job.
                           if (number != 0) return;
                           std::ostringstream out, err;
                           cancelStatus = rh5k::cli::Main({"cancel", std::to_string(id)}, {out, err});
                         }));
  AddPrinter("desk", "usb:" + path);
  id = Spool("desk", stream);
  std::string error;
  EXPECT_FALSE(rh5k::job_sender::SendJob(id, "desk", {}, error));
  EXPECT_NE(error.find("canceled"), std::string::npos) << error;
  const std::vector<std::string> got = porttest::WaitForConnections(*peer, 1);
  // Starts as -1, so a callback that did not run fails here just as a refused cancel would.
  EXPECT_EQ(cancelStatus, 0);
  EXPECT_TRUE(got[0].ends_with(kCancelCommand));
  // The cancel command is 43 bytes. A 10000-byte stream sent whole and then cancelled would give
  // 10043, so any smaller count proves that part of the data was held back.
  EXPECT_LT(porttest::WithoutQueries(got[0]).size(), stream.size() + kCancelCommand.size());
  EXPECT_EQ(spool::JobDataPath(id), "");  // gone from the store
}

TEST_F(SendJobTest, JobsThatCannotGo) {
  auto peer = Peer::Tcp();
  AddPrinter("laser", "socket://127.0.0.1:" + std::to_string(peer->port()));
  spool::PrinterInfo2 bare;
  bare.printerName = "bare";
  bare.portName = "FILE:";
  ASSERT_TRUE(spool::AddPrinter(bare));
  const DWORD onBare = Spool("bare", "data");
  const DWORD canceled = Spool("laser", Corpus("mode0.bin"));
  // Cancelled before it is sent. SendJob still finds the job, reports it as canceled and removes
  // it from the store, which is checked after the loop.
  ASSERT_TRUE(spool::SetJobCommand(spool::PrinterHandle{}, canceled, spool::JobCommand::Cancel));
  spool::PrinterHandle laser;
  ASSERT_TRUE(spool::OpenPrinter("laser", laser));
  // The document is started but not ended, which leaves this job in the spooling state.
  const DWORD spooling = spool::StartDocPrinter(laser, spool::DocInfo1{});
  ASSERT_NE(spooling, 0u);

  // Each reason must be told apart by its text. Job onBare exists, yet asking for it on laser
  // gives the same "no job" as the unused id 9999, because a job counts only on its own printer;
  // with the unknown printer "nobody" the missing printer is what gets reported.
  struct Case {
    DWORD job;
    std::string printer;
    std::string says;
  } cases[] = {
      {onBare, "bare", "no device"},
      {onBare, "laser", "no job"},
      {9999, "laser", "no job"},
      {spooling, "laser", "still being spooled"},
      {canceled, "laser", "canceled"},
      {onBare, "nobody", "no printer"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(rh5k::job_sender::SendJob(c.job, c.printer, {}, error)) << c.says;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
  EXPECT_EQ(spool::JobDataPath(canceled), "");
  // Several cases name laser, whose peer is listening, so this shows that they were refused before
  // a connection was made.
  EXPECT_TRUE(peer->Connections().empty());
}

TEST_F(SendJobTest, ADeadPrinterFailsTheJobAndKeepsIt) {
  int closedPort = 0;
  {
    // The peer lives only inside these braces. Its port number is kept after it closes, so a
    // connection there finds no listener.
    auto gone = Peer::Tcp();
    closedPort = gone->port();
  }
  AddPrinter("laser", "socket://127.0.0.1:" + std::to_string(closedPort));
  const DWORD id = Spool("laser", Corpus("mode0.bin"));
  std::string error;
  EXPECT_FALSE(rh5k::job_sender::SendJob(id, "laser", {}, error));
  // The message names the port in the monitor's IP_ form, not by the socket address given to
  // AddPrinter.
  EXPECT_NE(error.find("IP_127.0.0.1"), std::string::npos) << error;
  EXPECT_EQ(Status(id) & (spool::kJobStatusPrinted | spool::kJobStatusDeleting), 0u);

  // The printer hangs up on every connection: the monitor keeps the data,
  // the port monitor tells the failure.
  auto rude = Peer::Tcp(porttest::PeerMode::CloseAtOnce);
  AddPrinter("rude", "socket://localhost:" + std::to_string(rude->port()));
  // A short job could vanish into the socket buffers and look sent before the hang-up is noticed.
  // The padding adds 8 << 20 = 8388608 bytes, so writing must go on after the peer has closed.
  const DWORD big = Spool("rude", Corpus("mode0.bin") + std::string(8 << 20, '\0'));
  EXPECT_FALSE(rh5k::job_sender::SendJob(big, "rude", {}, error));
  EXPECT_NE(error.find("stopped taking data"), std::string::npos) << error;
}

// Starts the helper program with the job id and printer name as its arguments and does not wait
// for it. The argument array must end in a null pointer, and its strings need to live only until
// posix_spawn returns. The caller collects the child with ExitStatus.
pid_t SpawnHelper(DWORD id, const std::string& printer) {
  const std::string idText = std::to_string(id);
  std::vector<char*> argv = {const_cast<char*>(RH5K_SEND_HELPER), const_cast<char*>(idText.c_str()),
                             const_cast<char*>(printer.c_str()), nullptr};
  pid_t pid = -1;
  EXPECT_EQ(::posix_spawn(&pid, RH5K_SEND_HELPER, nullptr, nullptr, argv.data(), environ), 0);
  return pid;
}

// Blocks until the child ends. A failed wait or death by a signal gives -1, which cannot be
// mistaken for an exit code, as those run from 0 to 255.
int ExitStatus(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST_F(SendJobTest, TwoProcessesSendOneAtATimeInJobOrder) {
  auto peer = Peer::Tcp();
  AddPrinter("laser", "socket://127.0.0.1:" + std::to_string(peer->port()));
  const std::string older = Corpus("mode0.bin");
  const std::string newer = Corpus("mode3.bin");
  const DWORD first = Spool("laser", older);
  const DWORD second = Spool("laser", newer);

  // Hold the printer until both processes wait for it.
  const std::string lock = rh5k::job_sender::PrinterLockPath("laser");
  // O_CREAT makes the file but not its folder, so the folder must exist first.
  std::filesystem::create_directories(std::filesystem::path(lock).parent_path());
  // A flock belongs to the open file, not to the process. Without O_CLOEXEC the helpers would
  // inherit the descriptor, the lock would outlast the close below, and both would wait on it for
  // good.
  const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  // The newer job's helper starts first, so plain starting order would give the wrong result and
  // only the job ids can explain the right one.
  const pid_t b = SpawnHelper(second, "laser");
  const pid_t a = SpawnHelper(first, "laser");
  const std::string tickets = rh5k::job_sender::PrinterTicketDirectory("laser");
  // Both tickets must be in place before the lock is let go. Otherwise one helper could find
  // itself alone in the queue, and the newer job might go first.
  for (;;) {
    std::error_code ec;
    const bool ready = std::filesystem::exists(tickets + "/" + std::to_string(first) + ".ticket", ec) &&
                       std::filesystem::exists(tickets + "/" + std::to_string(second) + ".ticket", ec);
    if (ready) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::close(fd);
  EXPECT_EQ(ExitStatus(a), 0);
  EXPECT_EQ(ExitStatus(b), 0);
  const std::vector<std::string> got = porttest::WaitForConnections(*peer, 2);
  // Connections are listed in the order they came, so index 0 must hold the job with the lower id.
  EXPECT_TRUE(got[0].starts_with(older));
  EXPECT_TRUE(got[1].starts_with(newer));
  EXPECT_TRUE(Status(first) & spool::kJobStatusPrinted);
  EXPECT_TRUE(Status(second) & spool::kJobStatusPrinted);
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// A link planted under the name a ticket is made with, in the shared folder:
// the ticket is made anew beside it and the link's target stays untouched.
TEST_F(SendJobTest, TicketIsNeverMadeThroughALink) {
  const std::string dir = rh5k::job_sender::PrinterTicketDirectory("laser");
  fs::create_directories(dir);
  const std::string victim = root_.file("victim");
  { std::ofstream(victim) << "precious"; }
  const DWORD id = 42;
  // Take runs in this process, so its temporary name can be foretold from our own pid: for pid
  // 1234 it is 42.ticket.1234.new.
  const std::string planted = dir + "/" + std::to_string(id) + ".ticket." + std::to_string(::getpid()) + ".new";
  fs::create_symlink(victim, planted);
  std::string error;
  auto turn = rh5k::job_sender::JobTurn::Take("laser", id, {}, error);
  ASSERT_NE(turn, nullptr) << error;
  EXPECT_TRUE(rh5k::job_sender::JobBeingSent("laser", id));
  std::ifstream in(victim);
  std::string content;
  std::getline(in, content);
  EXPECT_EQ(content, "precious");
  // Checks the final name too: renaming the planted link into place would leave the target's
  // content intact but make the ticket a link.
  EXPECT_FALSE(fs::is_symlink(dir + "/" + std::to_string(id) + ".ticket"));
  // Destroying the turn is what ends it; after that the job no longer counts as being sent.
  turn.reset();
  EXPECT_FALSE(rh5k::job_sender::JobBeingSent("laser", id));
}

TEST_F(SendJobTest, ADeadPrinterLeavesTheJobInErrorForARestart) {
  const std::string path = root_.file("usb.sock");
  AddPrinter("desk", "usb:" + path);  // nothing listens there yet
  const std::string stream = Corpus("mode1.bin");
  const DWORD id = Spool("desk", stream);
  std::string error;
  // Preset to the outcome a failure must not give, so the check shows that SendJob really wrote to
  // it.
  rh5k::job_sender::SendEnd end = rh5k::job_sender::SendEnd::kPrinted;
  EXPECT_FALSE(rh5k::job_sender::SendJob(id, "desk", {}, error, &end));
  EXPECT_EQ(end, rh5k::job_sender::SendEnd::kDeviceFailed);
  // The mask holds three bits and only the error bit may be set, so the printing bit must have
  // been cleared on the way out.
  EXPECT_EQ(Status(id) & (spool::kJobStatusError | spool::kJobStatusPrinting | spool::kJobStatusPrinted),
            spool::kJobStatusError);

  // The printer is up: restart sends the job whole.
  std::atomic<int> queries{0};
  auto peer = Peer::Unix(path, porttest::PeerMode::Read, porttest::StatusAnswer(queries, ReadyReply(stream)));
  // The restart command does the sending itself: the job is already on the printer when it
  // returns, and its error bit is gone.
  EXPECT_EQ(Rh5k({"restart", std::to_string(id)}), 0) << err_.str();
  EXPECT_NE(out_.str().find("printed on desk"), std::string::npos) << out_.str();
  const std::vector<std::string> got = porttest::WaitForConnections(*peer, 1);
  EXPECT_TRUE(porttest::WithoutQueries(got[0]).starts_with(stream));
  EXPECT_TRUE(Status(id) & spool::kJobStatusPrinted);
  EXPECT_FALSE(Status(id) & spool::kJobStatusError);
}

}  // namespace
