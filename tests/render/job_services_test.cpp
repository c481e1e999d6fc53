// Services at document start: the status monitor program started for the
// warm-up and for credentials, the status monitor's query list, the optional
// libraries and the driver-test mode.
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "driver_fixture.h"
#include "foundation/paths.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "render/instance_cache.h"
#include "render/job_services.h"
#include "render/loaded_library.h"
#include "render/pdev.h"
#include "render/shell_execute.h"
#include "support/log_capture.h"
#include "support/test_root.h"

namespace rh5k::render::test {
namespace {

constexpr const char* kInfo = "Printer Information";

void WriteFile(const std::string& path, const std::string& text, mode_t mode) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
  }
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

std::string ReadInfo(const std::string& key, const std::string& ini) {
  std::string value;
  rh5k::platform::GetPrivateProfileString(kInfo, key, "<absent>", value, 1024, ini);
  return value;
}

// True when this process has no child left, running or unreaped.
bool NoChildLeft() { return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD; }

// A stand-in for the status monitor program in the system folder, where the
// driver looks first. Each call appends one line to a record, every argument
// in brackets. When an answer file "answer-<first argument>.ini" lies beside
// the record, it replaces the shared status file, the way a credential
// dialog leaves its values there.
class FakeMonitor {
 public:
  FakeMonitor()
      : dir_(rh5k::platform::DataRoot()),
        path_(rh5k::platform::KnownFolder(rh5k::platform::Folder::System) + "/Tanu4ksm.exe"),
        ini_(MISC_SharedSettingsPath()) {
    WriteFile(path_,
              "#!/bin/sh\n"
              "for a in \"$@\"; do printf '[%s]' \"$a\"; done >> '" + dir_ + "/calls'\n"
              "printf '\\n' >> '" + dir_ + "/calls'\n"
              "if [ -f '" + dir_ + "/answer-'\"$1\".ini ]; then cat '" + dir_ +
                  "/answer-'\"$1\".ini > '" + ini_ + "'; fi\n",
              0755);
  }

  const std::string& path() const { return path_; }
  const std::string& ini() const { return ini_; }

  std::vector<std::string> Calls() const {
    std::ifstream in(dir_ + "/calls");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // What the program leaves in the status file for a command; no pairs: nothing.
  void Answer(const std::string& command, const std::vector<std::pair<std::string, std::string>>& keys) {
    const std::string file = dir_ + "/answer-" + command + ".ini";
    std::remove(file.c_str());
    for (const auto& [key, value] : keys) rh5k::platform::WritePrivateProfileString(kInfo, key, value, file);
  }

 private:
  std::string dir_;
  std::string path_;
  std::string ini_;
};

// A root of its own with the shared status file in place (a missing one is
// waited for before it is made).
class ServicesTest : public rh5k::test::RootTest {
 protected:
  void SetUp() override {
    MISC_CreateUniFile(rh5k::platform::KnownFolder(rh5k::platform::Folder::CommonDocuments) + "/Tanu4k.ini");
  }
};

// An instance as far as the job-start services look at it.
std::unique_ptr<PDEV> BareInstance(const std::string& monitor) {
  auto pdev = std::make_unique<PDEV>();
  pdev->printerName = kPrinterName;
  pdev->SMExePath = monitor;
  pdev->iniPath = MISC_SharedSettingsPath();
  return pdev;
}

// ---- starting a program

struct RunCase {
  const char* name;
  const char* script;  // null: no file at all
  mode_t mode;
  DWORD timeoutMs;
  BOOL result;
  bool startError;  // "ShellExecuteEx error!" logged
};

class ShellExecuteTest : public ServicesTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(ShellExecuteTest, FailsOnlyOnTimeOutAndLeavesNoChild) {
  const RunCase& c = GetParam();
  rh5k::test::LogCapture log;
  const std::string program = root_.file("program");
  if (c.script) WriteFile(program, c.script, c.mode);
  EXPECT_EQ(MISC_ShellExecute(c.timeoutMs, program, {"one", "two"}), c.result);
  EXPECT_EQ(log.Contains("ShellExecuteEx error!"), c.startError) << log.All();
  EXPECT_TRUE(NoChildLeft());
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ShellExecuteTest,
    ::testing::Values(RunCase{"EndsWithAnError", "#!/bin/sh\nexit 3\n", 0755, rh5k::platform::kInfinite, TRUE, false},
                      RunCase{"Missing", nullptr, 0, rh5k::platform::kInfinite, TRUE, true},
                      RunCase{"NotExecutable", "#!/bin/sh\nexit 0\n", 0644, rh5k::platform::kInfinite, TRUE, true},
                      // Killed at the time-out rather than waited for.
                      RunCase{"StillRunningAtTimeOut", "#!/bin/sh\nexec sleep 600\n", 0755, 100, FALSE,
                              false}),
    [](const auto& info) { return std::string(info.param.name); });

using JobServicesTest = ServicesTest;

// The printer name reaches the program as one argument, whatever it holds,
// and nothing in it is run.
TEST_F(JobServicesTest, PreheatPassesThePrinterNameAsOneArgument) {
  FakeMonitor monitor;
  auto pdev = BareInstance(monitor.path());
  const std::string marker = root_.file("injected");
  pdev->printerName = "Desk \"Laser\" 2; touch '" + marker + "' $(touch '" + marker + "') `x`";
  EXPECT_TRUE(Page_ExecutePreheat(*pdev));
  EXPECT_EQ(monitor.Calls(), std::vector<std::string>{"[PREHEAT][" + pdev->printerName + "]"});
  EXPECT_FALSE(rh5k::platform::PathExists(marker));
}

// ---- credentials

// Accounting asks while the name or the password is missing, and the
// password leaves the status file as soon as it is read.
TEST_F(JobServicesTest, AccountingAsksUntilNameAndPasswordAreKnown) {
  FakeMonitor monitor;
  rh5k::test::LogCapture log;
  const std::string password = "pw-7Hq;2";
  monitor.Answer("accounting", {{"ActName", "alice"}, {"ActPWD", password}});
  auto first = BareInstance(monitor.path());
  first->AccountingEnable = 1;
  EXPECT_TRUE(Page_ExecuteActDlg(*first));
  EXPECT_EQ(first->ActName, "alice");
  EXPECT_EQ(first->ActPWD, password);
  EXPECT_EQ(ReadInfo("ActName", monitor.ini()), "alice");
  EXPECT_EQ(ReadInfo("ActPWD", monitor.ini()), "<absent>");
  EXPECT_TRUE(Page_ExecuteActDlg(*first));  // the next document of the instance
  EXPECT_EQ(monitor.Calls().size(), 1u);

  // A new instance asks again; the dialog only leaves the name behind, so
  // the password is still missing and the next document asks once more.
  monitor.Answer("accounting", {});
  auto second = BareInstance(monitor.path());
  second->AccountingEnable = 1;
  EXPECT_TRUE(Page_ExecuteActDlg(*second));
  EXPECT_EQ(second->ActName, "alice");
  EXPECT_EQ(second->ActPWD, "");
  EXPECT_TRUE(Page_ExecuteActDlg(*second));
  EXPECT_EQ(monitor.Calls(), std::vector<std::string>(3, "[accounting]"));

  second->AccountingEnable = 0;
  EXPECT_TRUE(Page_ExecuteActDlg(*second));
  EXPECT_EQ(second->ActName, "");
  EXPECT_EQ(monitor.Calls().size(), 3u);
  EXPECT_FALSE(log.Contains(password)) << log.All();
}

struct SecureCase {
  const char* name;
  bool monitor;
  int level;
  const char* knownId;
  const char* knownPassword;
  bool removeFileAnswered;  // the dialog writes SecRemoveFile=0
  const char* call;         // expected call, null: none
  const char* id;           // the instance's values afterwards
  const char* password;
  DWORD removeFile;
};

class SecurePrintTest : public ServicesTest, public ::testing::WithParamInterface<SecureCase> {};

TEST_P(SecurePrintTest, AsksForMissingCredentials) {
  const SecureCase& c = GetParam();
  FakeMonitor monitor;
  rh5k::test::LogCapture log;
  std::vector<std::pair<std::string, std::string>> answer = {{"SecID", "job-42"}, {"SecPassWord", "4711x"}};
  if (c.removeFileAnswered) answer.emplace_back("SecRemoveFile", "0");
  monitor.Answer("security", answer);
  auto pdev = BareInstance(c.monitor ? monitor.path() : "");
  pdev->SecLevel = c.level;
  pdev->SecID = c.knownId;
  pdev->SecPassWord = c.knownPassword;
  pdev->SecRemoveFile = 5;

  EXPECT_TRUE(Page_ExecuteSecDlg(*pdev));
  EXPECT_EQ(monitor.Calls(), c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
  EXPECT_EQ(pdev->SecID, c.id);
  EXPECT_EQ(pdev->SecPassWord, c.password);
  EXPECT_EQ(pdev->SecRemoveFile, c.removeFile);
  if (c.call) {
    EXPECT_EQ(ReadInfo("SecID", monitor.ini()), "job-42");
    EXPECT_EQ(ReadInfo("SecPassWord", monitor.ini()), "<absent>");
  }
  EXPECT_FALSE(log.Contains("4711x")) << log.All();
}

INSTANTIATE_TEST_SUITE_P(
    Levels, SecurePrintTest,
    ::testing::Values(
        SecureCase{"PasswordLevelAsks", true, 2, "", "", true, "[security][2]", "job-42", "4711x", 0},
        SecureCase{"MissingPasswordAsksAgain", true, 2, "old", "", true, "[security][2]", "job-42", "4711x", 0},
        SecureCase{"RemoveFileDefaultsToOne", true, 1, "", "", false, "[security][1]", "job-42", "4711x", 1},
        SecureCase{"KnownIdIsEnoughWithoutPassword", true, 1, "old", "", true, nullptr, "old", "", 5},
        SecureCase{"NoProgramKeepsWhatIsKnown", false, 2, "", "", true, nullptr, "", "", 5},
        SecureCase{"LevelZeroClears", true, 0, "old", "pw", true, nullptr, "", "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the status monitor's query list

struct QueryCase {
  const char* name;
  std::optional<std::string> before;  // nullopt: no value
  std::string printer;
  std::string after;
};

class QueryListTest : public ServicesTest, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(QueryListTest, AddsThePrinterOnce) {
  const QueryCase& c = GetParam();
  std::string file;
  ASSERT_TRUE(MISC_GetPathName(file, kMaxPathChars, kBaseCommonDocuments | kFileStatusMonitorList));
  if (c.before) rh5k::platform::WritePrivateProfileString("Setting", "QueryPrinters", *c.before, file);
  auto pdev = BareInstance("");
  pdev->printerName = c.printer;
  Page_InformStatusMonitor(*pdev);
  std::string after;
  rh5k::platform::GetPrivateProfileString("Setting", "QueryPrinters", "", after, 4096, file);
  EXPECT_EQ(after, c.after);
}

const std::string kLongList = std::string(300, 'L') + "|";

INSTANTIATE_TEST_SUITE_P(
    Lists, QueryListTest,
    ::testing::Values(QueryCase{"NoValue", std::nullopt, "PrinterB", "PrinterB|"},
                      QueryCase{"EmptyValue", "", "PrinterB", "PrinterB|"},
                      QueryCase{"NoSeparatorIsReplaced", "PrinterA", "PrinterB", "PrinterB|"},
                      QueryCase{"Appended", "PrinterA|", "PrinterB", "PrinterA|PrinterB|"},
                      QueryCase{"AlreadyListed", "PrinterA|PrinterB|", "PrinterB", "PrinterA|PrinterB|"},
                      QueryCase{"InsideAnotherName", "MyPrinter|", "Printer", "MyPrinter|"},
                      QueryCase{"AfterALongList", kLongList, "PrinterB", kLongList + "PrinterB|"},
                      QueryCase{"AtTheEndOfALongList", kLongList + "PrinterB|", "PrinterB",
                                kLongList + "PrinterB|"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- optional libraries

TEST_F(JobServicesTest, OptionalLibrariesMissingOrUnloadableAreAbsent) {
  const std::string driverDir = rh5k::platform::KnownFolder(rh5k::platform::Folder::DriverDir);
  for (bool unloadable : {false, true}) {
    SCOPED_TRACE(unloadable ? "not a library" : "missing");
    if (unloadable) {
      WriteFile(driverDir + "/Quoxel.dll", "MZ not a library", 0644);
      WriteFile(driverDir + "/Brantel.dll", "", 0755);
    }
    auto pdev = BareInstance("");
    EXPECT_TRUE(Page_GetConvetFuncAddr(*pdev));
    EXPECT_FALSE(pdev->copyLib);
    EXPECT_FALSE(pdev->enhanceLib);
    EXPECT_EQ(pdev->m_InitializeLib, nullptr);
    EXPECT_EQ(pdev->m_TerminateLib, nullptr);
    EXPECT_EQ(pdev->m_lThreshold, nullptr);
    Page_ReleaseConvetLibraries(*pdev);
  }
}

// A loadable library put in the data root is never loaded: the root is
// writable by its user, and the driver runs in other processes too.
TEST_F(JobServicesTest, OptionalLibrariesInTheDataRootAreNotLoaded) {
  const std::string driverDir = rh5k::platform::KnownFolder(rh5k::platform::Folder::DriverDir);
  std::filesystem::create_directories(driverDir);
  for (const char* name : {"/Quoxel.dll", "/Brantel.dll"})
    std::filesystem::copy_file(RH5K_DRIVER_LIBRARY, driverDir + name,
                               std::filesystem::copy_options::overwrite_existing);
  auto pdev = BareInstance("");
  EXPECT_TRUE(Page_GetConvetFuncAddr(*pdev));
  EXPECT_FALSE(pdev->copyLib);
  EXPECT_FALSE(pdev->enhanceLib);
  Page_ReleaseConvetLibraries(*pdev);
}

TEST(OwnDirectoryTest, IsTheDirectoryOfTheLoadedBinary) {
  // The driver code of this test is linked into the test program itself.
  const std::string exe = std::filesystem::canonical("/proc/self/exe").string();
  EXPECT_EQ(std::filesystem::canonical(LoadedLibrary::OwnDirectory()).string(),
            exe.substr(0, exe.rfind('/')));
}

// ---- driver-test mode

struct DtmCase {
  const char* executable;
  const char* invoked;
  bool dtm;
};

TEST(DriverTestProcessTest, ProgramNameOrStartedName) {
  const DtmCase cases[] = {
      {"/usr/lib/rh5k/test_render", "test_render", false},
      {"/opt/wtt/PRINTDRVSTRESS.EXE", "./PRINTDRVSTRESS.EXE", true},
      {"/usr/bin/wine64", "C:\\WTT\\PGremlin2.exe", true},       // the started name, Windows path
      {"/usr/bin/stress-runner", "/opt/wtt/prdevicecapabilities.exe", true},
      {"/opt/wtt/printdrvstress", "printdrvstress", false},      // without the extension it is not the tool
      {"/opt/wtt/myprintdrvstress.exe", "myprintdrvstress.exe", false},
      {"", "", false},
  };
  for (const DtmCase& c : cases)
    EXPECT_EQ(IsDriverTestProcess(c.executable, c.invoked), c.dtm) << c.executable << " / " << c.invoked;
}

// ---- whole documents

class JobStartTest : public DriverTest, public ::testing::WithParamInterface<bool> {};

// With or without the status monitor program, the job prints; with it, the
// printer is woken first. Either way the printer joins the query list.
TEST_P(JobStartTest, DocumentStartWakesThePrinterWhenTheProgramIsThere) {
  const bool withMonitor = GetParam();
  std::optional<FakeMonitor> monitor;
  if (withMonitor) monitor.emplace();
  Instance inst(DefaultRecord(kPaperA4), &printer_);
  ASSERT_TRUE(inst.ok());
  const DWORD jobId = StartJob(inst);
  EXPECT_EQ(inst.pdev().SMExePath, withMonitor ? monitor->path() : "");
  ASSERT_TRUE(inst.PrintPage(NumberedPage(2)));
  ASSERT_TRUE(DrvEndDoc(inst.surface(), 0));
  rh5k::platform::spool::EndDocPrinter(printer_);

  if (withMonitor) {
    EXPECT_EQ(monitor->Calls(), std::vector<std::string>{std::string("[PREHEAT][") + kPrinterName + "]"});
  }
  std::string list;
  std::string file;
  ASSERT_TRUE(MISC_GetPathName(file, kMaxPathChars, kBaseCommonDocuments | kFileStatusMonitorList));
  rh5k::platform::GetPrivateProfileString("Setting", "QueryPrinters", "", list, 4096, file);
  EXPECT_EQ(list, std::string(kPrinterName) + "|");

  const DecodedStream out = DecodeJob(jobId);
  ASSERT_TRUE(out.report.ok()) << out.report.breakMessage;
  ASSERT_EQ(out.pages.size(), 1u);
  EXPECT_EQ(CountDifferences(out.pages[0], NumberedPage(2)), 0u);
}

INSTANTIATE_TEST_SUITE_P(Monitor, JobStartTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "WithProgram" : "WithoutProgram"; });

}  // namespace
}  // namespace rh5k::render::test
