// Tanu4ksm as its own process: the command words, one monitor per desktop,
// install and uninstall, and the whole road of a held page: the printer
// reports wrong paper, the terminal monitor shows it, "continue" typed on its
// input lets the page print.
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "foundation/storage.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "statusmon/sm_session.h"
#include "support/test_pdf.h"
#include "tests/statusmon/child_process.h"
#include "tests/statusmon/statusmon_fixture.h"

namespace statusmon_test {
namespace {

namespace sm = rh5k::statusmon;
namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Only sets how soon a change is noticed; kPatience is what bounds the waiting loops.
constexpr DWORD kPollMs = 20;

// Takes the bytes unchanged. A file that cannot be opened reads as an empty string, so a log
// nobody has written yet simply contains nothing.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Adds child processes to the base fixture. It changes the environment of the test process itself,
// so TearDown has to put it back for the cases that run afterwards in the same process.
class ProgramTest : public StatusmonTest {
 protected:
  void SetUp() override {
    // The base comes first: it selects the path flavour before config_ and log_ are worked out.
    StatusmonTest::SetUp();
    // The monitors of these cases are on no desktop, and their logon entry
    // goes into the case's own folder.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CONFIG_HOME"}) {
      // The value is copied before unsetenv, because the pointer from getenv need not outlive the
      // variable. A variable that was not set gets no entry and so stays unset after TearDown.
      if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
      ::unsetenv(name);
    }
    config_ = root_.file("config");
    ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    // The status monitor's log, to see what it did.
    const std::string docs = rh5k::platform::KnownFolder(rh5k::platform::Folder::CommonDocuments);
    // The stream is a temporary, closed at the end of this statement, so the settings are on disk
    // before a child can start.
    std::ofstream(docs + "/OrvPrinter.ini") << "[Debug]\nDebugLevel=1\nSM=1\nWMsg2File=1\n";
    log_ = docs + "/Tanu4k.log";
  }
  void TearDown() override {
    ::unsetenv("XDG_CONFIG_HOME");
    // Comes after the unsetenv above; the other way round, a saved XDG_CONFIG_HOME would be
    // removed again.
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
    StatusmonTest::TearDown();
  }
  // Uses EXPECT because gtest's ASSERT macros need a function returning void. A child that did not
  // start is therefore still returned, with the failure already recorded.
  static std::unique_ptr<ChildProcess> Tanu4ksm(const std::vector<std::string>& words) {
    auto child = std::make_unique<ChildProcess>(RH5K_TANU4KSM_PROGRAM, words);
    EXPECT_TRUE(child->started());
    return child;
  }
  static std::unique_ptr<ChildProcess> Rh5k(const std::vector<std::string>& words) {
    auto child = std::make_unique<ChildProcess>(RH5K_RH5K_PROGRAM, words);
    EXPECT_TRUE(child->started());
    return child;
  }
  // Waits until the monitor of this desktop runs; its process id, 0 when it
  // never came.
  static pid_t WaitForMonitor(const ChildProcess& child) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      // Compares with this child's id, so a monitor belonging to another process does not count as
      // the awaited one.
      if (sm::RunningMonitor() == child.pid()) return child.pid();
      rh5k::platform::Sleep(kPollMs);
    }
    return 0;
  }
  // Reads the file anew on each call, so a test sees what its children have logged up to that
  // moment.
  std::string Log() const { return ReadAll(log_); }

  std::vector<std::pair<std::string, std::string>> saved_;
  std::string config_;
  std::string log_;
};

TEST_F(ProgramTest, WordsThatAreNoCommandEndAtOnce) {
  // The first element spells out its type because the loop must deduce one from the braced list;
  // the others convert to it. "tanu4k" differs only in case from the "Tanu4k" that
  // OneMonitorAndItsLogonRegistration passes.
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"tanu4k"}, {"accounting"}, {"security"}, {"PREHEAT"}, {"SetATM"}}) {
    SCOPED_TRACE(words[0]);
    EXPECT_EQ(Tanu4ksm(words)->Wait(), 0);
  }
  // The exit status is 0 for commands that were carried out too, so the empty queue and the log
  // have to show that nothing was done.
  EXPECT_TRUE(spool::EnumJobs().empty());
  EXPECT_THAT(Log(), ::testing::Not(HasSubstr("not found SM")));
}

TEST_F(ProgramTest, CommandLineInOneArgumentIsSplit) {
  // The child gets a single argument holding a word, a blank and a quoted number. It must be split
  // and lose its quotes for the registry value below to become 1036.
  ASSERT_EQ(Tanu4ksm({"charset \"1036\""})->Wait(), 0);
  DWORD value = 0;
  EXPECT_TRUE(MISC_GetRegValue(kRegLanguage, value, kModelName));
  EXPECT_EQ(value, 1036u);
}

TEST_F(ProgramTest, HelpTellsTheCommands) {
  auto help = Tanu4ksm({"--help"});
  ASSERT_EQ(help->Wait(), 0);
  EXPECT_THAT(help->output(), HasSubstr("usage: Tanu4ksm"));
  EXPECT_THAT(help->output(), HasSubstr("uninstall"));
}

// One monitor per desktop; install registers the program for logon,
// uninstall ends the running monitor and takes the registration away.
TEST_F(ProgramTest, OneMonitorAndItsLogonRegistration) {
  auto first = Tanu4ksm({});
  // The first monitor must be known to run before the second starts, otherwise either of them
  // could become the one that stays.
  ASSERT_NE(WaitForMonitor(*first), 0) << first->output();

  auto second = Tanu4ksm({"Tanu4k"});
  EXPECT_EQ(second->Wait(), 0);
  EXPECT_THAT(Log(), HasSubstr("SM executed"));
  // The second process has ended with 0 by itself, and the first is still the registered monitor.
  EXPECT_EQ(sm::RunningMonitor(), first->pid());

  // install places the program and its catalogues and registers it; the
  // monitor it then starts finds the first one running and ends.
  auto install = Tanu4ksm({"install"});
  EXPECT_EQ(install->Wait(), 0) << install->output();
  std::string system;
  ASSERT_TRUE(MISC_GetPathName(system, kMaxPathChars, kBaseSystem | kFileDirectory));
  // The link target is compared as text, so links in the build path are resolved first.
  const std::string program = fs::canonical(RH5K_TANU4KSM_PROGRAM).string();
  // The installed name is a symbolic link to the program. The registry value checked below names
  // the link, while the desktop entry names the program it points to.
  EXPECT_EQ(fs::read_symlink(system + "Tanu4ksm.exe").string(), program);
  for (const char* name : {"Tanusmen.ini", "Tanusmgr.ini", "Tanusmfr.ini"})
    EXPECT_TRUE(fs::is_regular_file(system + name)) << name;
  rh5k::platform::RegKey run;
  ASSERT_EQ(rh5k::platform::RegOpenKey(nullptr, sm::kRunKey, run), rh5k::platform::kErrorSuccess);
  std::string registered;
  ASSERT_EQ(rh5k::platform::RegQueryString(run, sm::kRunValue, registered), rh5k::platform::kErrorSuccess);
  EXPECT_EQ(registered, system + "Tanu4ksm.exe");
  const std::string autostart = config_ + "/autostart/Tanu4k.desktop";
  const std::string entry = ReadAll(autostart);
  EXPECT_THAT(entry, HasSubstr("[Desktop Entry]\n"));
  EXPECT_THAT(entry, HasSubstr("Type=Application\n"));
  std::string quotedProgram;
  // The path goes through the same quoting as the entry, so the check also holds for a build
  // folder with blanks in its name.
  ASSERT_TRUE(sm::DesktopExecArgument(program, quotedProgram));
  EXPECT_THAT(entry, HasSubstr("Exec=env RH5K_ROOT=")) << entry;
  EXPECT_THAT(entry, HasSubstr(" " + quotedProgram + "\n")) << entry;
  EXPECT_EQ(sm::RunningMonitor(), first->pid());

  // The running monitor ends cleanly and clears the queue status it set.
  SetKey("Printer Information", "PrinterName", kPrinter);
  // The queue's name is written before the update, so a monitor that sees the update can already
  // find which queue it concerns.
  Publish(1027, " 260|", 5);
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (QueueStatus() != 0x8 && std::chrono::steady_clock::now() < deadline) rh5k::platform::Sleep(kPollMs);
  // The loop above also ends at its deadline. Without this check the later test for status 0 could
  // pass although the monitor had never set anything.
  ASSERT_EQ(QueueStatus(), 0x8u);
  auto uninstall = Tanu4ksm({"uninstall"});
  EXPECT_EQ(uninstall->Wait(), 0) << uninstall->output();
  // The test sends the first monitor no signal; it ends because of the uninstall command.
  EXPECT_EQ(first->Wait(), 0) << first->output();
  EXPECT_EQ(QueueStatus(), 0u);
  EXPECT_EQ(sm::RunningMonitor(), 0);
  EXPECT_FALSE(fs::exists(autostart));
  // The key opened before the uninstall is used again: reading the value must now fail.
  EXPECT_NE(rh5k::platform::RegQueryString(run, sm::kRunValue, registered), rh5k::platform::kErrorSuccess);
  EXPECT_THAT(Log(), HasSubstr("PostMessage WM_QUIT"));
}

// Two layers of escaping are expected. Inside quotes a special character gets a backslash, and
// then each backslash is doubled for the entry's string value. So $ becomes \\$, and the single
// backslash in /x/a\b becomes two and then four. The C++ literals double them once more. A percent
// sign is doubled but needs no quotes.
TEST(DesktopEntry, ExecArgumentsQuotedAsTheSpecificationWants) {
  struct Case {
    const char* argument;
    const char* exec;
  };
  for (const Case& c : {Case{"/opt/rh5k/Tanu4ksm", "/opt/rh5k/Tanu4ksm"},
                        Case{"/home/a b/Tanu4ksm", "\"/home/a b/Tanu4ksm\""},
                        Case{"/x/$HOME`id`", "\"/x/\\\\$HOME\\\\`id\\\\`\""},
                        Case{"/x/\"q\"", "\"/x/\\\\\"q\\\\\"\""},
                        Case{"/x/100%", "/x/100%%"},
                        Case{"/x/a\\b", "\"/x/a\\\\\\\\b\""}}) {
    std::string out;
    ASSERT_TRUE(sm::DesktopExecArgument(c.argument, out)) << c.argument;
    EXPECT_EQ(out, c.exec) << c.argument;
  }
  std::string out;
  // A line break cannot stand in a one-line entry, so the argument is refused; only the answer is
  // checked, not out.
  EXPECT_FALSE(sm::DesktopExecArgument("/x/a\nb", out));
}

// One way of printing the same document: options are appended to the print command, and name ends
// the test's name.
struct EndToEndCase {
  const char* name;
  std::vector<std::string> options;
};

class EndToEnd : public ProgramTest, public ::testing::WithParamInterface<EndToEndCase> {};

// The printer holds page 2 for wrong paper until the host sends it anyway;
// the monitor on the terminal shows the mismatch and its Continue sends it.
TEST_P(EndToEnd, ContinueTypedAtTheTerminalPrintsTheHeldPage) {
  const std::string socket = root_.file("usb.sock");
  const std::string printed = root_.file("printed");
  // Three pages put the hold in the middle of the job: one page goes before it and one after. The
  // temporary stream closes here, before the emulator is given the script.
  std::ofstream(root_.file("script.txt"))
      << "tray 0 paper 3\ntray 2 paper 3\nmismatch tray 1 before-page 2 until continue\n";
  rh5k::test::WriteA4Pdf(root_.file("doc.pdf"), {"0 g 0 0 100 100 re f", "0 g 0 0 200 200 re f", "0 g 0 0 300 300 re f"});

  // Port 0 lets the system choose a free one. The emulator gets no signal later, so the Wait near
  // the end relies on it finishing by itself.
  auto printer = Rh5k({"emulator", "--listen", "127.0.0.1:0", "--usb-socket", socket, "--out", printed, "--script",
                       root_.file("script.txt"), "--once"});
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!fs::exists(socket) && std::chrono::steady_clock::now() < deadline) rh5k::platform::Sleep(kPollMs);
  // The socket's appearance is the sign that the emulator is up; only then is a queue pointed at
  // it.
  ASSERT_TRUE(fs::exists(socket)) << printer->output();
  auto add = Rh5k({"printer", "add", "Q", "--device", "usb:" + socket});
  ASSERT_EQ(add->Wait(), 0) << add->output();

  // Started before the job, so it is already watching when the fault is reported.
  auto monitor = Tanu4ksm({});
  ASSERT_NE(WaitForMonitor(*monitor), 0) << monitor->output();

  std::vector<std::string> print = {"print", root_.file("doc.pdf"), "--printer", "Q", "--quiet"};
  print.insert(print.end(), GetParam().options.begin(), GetParam().options.end());
  auto job = Rh5k(print);
  // The job is not waited for yet: its page is held until "continue" arrives, so waiting here
  // first would block the test. The line is typed only after the dialog has appeared.
  ASSERT_TRUE(monitor->WaitForOutput("MFP Status Monitor: Paper Mismatch. [Continue] [Delete]\n"))
      << monitor->output() << job->output();
  monitor->WriteLine("continue");
  EXPECT_EQ(job->Wait(), 0) << job->output();

  ASSERT_TRUE(printer->WaitForOutput("job ")) << printer->output();
  EXPECT_EQ(printer->Wait(), 0) << printer->output();
  EXPECT_THAT(printer->output(), HasSubstr("3 pages")) << printer->output();
  EXPECT_THAT(printer->output(), HasSubstr(", ok")) << printer->output();
  // The emulator's own record confirms that the page was released by the continue, which the page
  // count alone would not show.
  EXPECT_THAT(ReadAll(printed + "/log.jsonl"), HasSubstr("(continued)"));

  // The monitor has no end of its own here, so it is asked to stop; an exit status of 0 shows that
  // it handled the signal.
  monitor->Signal(SIGTERM);
  EXPECT_EQ(monitor->Wait(), 0) << monitor->output();
  // One line for the fault; the job's end closed it.
  const std::string out = monitor->output();
  // First and last position are equal only when the text occurs once. Both would also be equal if
  // it were absent, but the wait above has already seen it.
  EXPECT_EQ(out.find("Paper Mismatch."), out.rfind("Paper Mismatch.")) << out;
}

// gtest allows only letters, digits and underscores in these names, so new cases must keep to
// them.
INSTANTIATE_TEST_SUITE_P(Printing, EndToEnd,
                         ::testing::Values(EndToEndCase{"TwoColourDefault", {}},
                                           EndToEndCase{"BiLevel", {"-o", "TwinColor=false QualityMode=0"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace statusmon_test
