// Tanu4ksm: the status monitor program. Without a command word (or with
// "Tanu4k", "install") it stays as the user's status monitor; with one it does
// that one command and ends.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/log.h"
#include "foundation/paths.h"
#include "hosts/job_sender/job_sender.h"
#include "hosts/statusmon/gtk_display.h"
#include "hosts/statusmon/terminal_display.h"
#include "platform/system.h"
#include "statusmon/create_text_bmp.h"
#include "statusmon/printer_job.h"
#include "statusmon/prn_redirect.h"
#include "statusmon/sm_command_line.h"
#include "statusmon/sm_session.h"
#include "statusmon/sm_spooler.h"
#include "statusmon/status_monitor.h"

namespace {

namespace sm = rh5k::statusmon;

constexpr DWORD kStartPauseMs = 200;

constexpr std::string_view kHelp =
    "usage: Tanu4ksm [Tanu4k | install | uninstall]\n"
    "       Tanu4ksm PREHEAT PRINTER\n"
    "       Tanu4ksm CreateTextBMP REQUEST-FILE\n"
    "       Tanu4ksm PRN FILE\n"
    "       Tanu4ksm SetATM|charset|wmEnable|wmPos|wmDensity NUMBER\n"
    "       Tanu4ksm wmFile TEXT\n"
    "\n"
    "The status monitor of the rh5k printer. Without a command word (or with\n"
    "Tanu4k) it watches the status the printer's language monitor reports and\n"
    "shows each fault: in a window on a desktop, else as a line on standard\n"
    "output, answered by typing continue (c), delete (d) or close on standard\n"
    "input. One monitor runs per user and desktop.\n"
    "\n"
    "  install     start the monitor at logon (autostart entry and Run value),\n"
    "              place the program and its message catalogues in the data\n"
    "              root's system folder, then run the monitor\n"
    "  uninstall   end the running monitor and its start at logon\n"
    "  PREHEAT     wake a USB printer up\n"
    "  CreateTextBMP, PRN and the registry words are the driver's commands.\n"
    "\n"
    "Data root: $RH5K_ROOT (default ~/.local/state/rh5k).\n";

// Written by the signal handler and read through the address given to StatusMonitor, hence atomic.
std::atomic<bool> gStop{false};

// Does nothing but store the flag: logging or allocating in a signal handler could deadlock with
// the code it interrupted.
extern "C" void OnStopSignal(int) { gStop = true; }

// The flags stay 0, so SA_RESTART is not set and a blocking call can return early on a stop
// signal. SIGPIPE is ignored because the terminal display may write to a pipe whose reader has
// gone; the write then fails instead of ending the program.
void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

// Spooled jobs (the wake-up) go to their printer from here, as a spooler
// would send them.
void SendJobs() {
  // The callback returns nothing, so a failed send is only logged here and does not reach the code
  // that spooled the job.
  sm::SetJobDispatch([](DWORD jobId, const std::string& printer) {
    std::string error;
    if (!rh5k::job_sender::SendJob(jobId, printer, nullptr, error))
      LOG_Print(kLogLevelError, "job %u not sent: %s", jobId, error.c_str());
  });
}

// Blocks for the life of the monitor. The locals are destroyed in reverse order: the monitor
// first, then the display it refers to, and the lock last, so a second process cannot get the lock
// while this one is still shutting down.
int RunMonitor(const std::string& statusFile, const std::string& catalogue) {
  std::string error;
  const std::unique_ptr<sm::MonitorLock> lock = sm::MonitorLock::Acquire(error);
  if (!lock) {
    LOG_Print(1, "SM executed");
    // Failing to get the lock gives exit code 0 in either case. The reason is printed only when no
    // running monitor is found, since a second start beside a live one is ordinary.
    if (sm::RunningMonitor() == 0) std::fprintf(stderr, "Tanu4ksm: %s\n", error.c_str());
    return 0;
  }
  LOG_Print(1, "not found SM");
  rh5k::platform::Sleep(kStartPauseMs);
  LOG_Print(1, "create WndProc");
  CatchStopSignals();
  // A null display means no desktop window can be had, and the terminal takes over with standard
  // input and output.
  std::unique_ptr<sm::Display> display = rh5k::statusmon_host::MakeGtkDisplay();
  if (!display) display = std::make_unique<rh5k::statusmon_host::TerminalDisplay>(STDIN_FILENO, stdout);
  sm::StatusMonitor monitor(*display, statusFile, catalogue, &gStop);
  LOG_Print(1, "HIDE window");
  monitor.Start();
  // Run returns only when the display's loop ends, so Finish comes after the last timer call and
  // the last answer.
  display->Run(monitor, sm::kPollPeriod);
  monitor.Finish();
  return 0;
}

// Turns the command word into one action and its result into the exit code: 0 for done or nothing
// to do, 1 for a reported failure. A command that needs a second word and lacks it ends quietly
// with 0.
int Dispatch(const std::vector<std::string>& words, const std::string& statusFile, const std::string& catalogue) {
  const std::string first = words.empty() ? std::string() : words.front();
  const sm::CommandKind kind = sm::FindCommand(first);
  const std::string second = words.size() > 1 ? words[1] : std::string();
  switch (kind) {
    case sm::CommandKind::RunMonitor:
      return RunMonitor(statusFile, catalogue);
    case sm::CommandKind::Install: {
      std::string error;
      // A failed install ends with 1 and starts no monitor; a successful one goes on as the
      // monitor in this same process.
      if (!sm::InstallForLogon(error)) {
        LOG_Print(kLogLevelError, "%s", error.c_str());
        std::fprintf(stderr, "Tanu4ksm install: %s\n", error.c_str());
        return 1;
      }
      return RunMonitor(statusFile, catalogue);
    }
    case sm::CommandKind::Uninstall: {
      std::string error;
      if (!sm::UninstallForLogon(error)) {
        LOG_Print(kLogLevelError, "%s", error.c_str());
        std::fprintf(stderr, "Tanu4ksm uninstall: %s\n", error.c_str());
        return 1;
      }
      return 0;
    }
    case sm::CommandKind::CreateTextBmp:
      if (!second.empty()) SM_CreateTextBMPUsingIni_New(second);
      return 0;
    case sm::CommandKind::Preheat:
      if (second.empty()) return 0;
      LOG_Print(1, "PrintName = %s", second.c_str());
      // The dispatcher must be set before the call that may spool a job, or that job would have no
      // sender in this process.
      SendJobs();
      return SM_PreheatPrinter(second) ? 0 : 1;
    case sm::CommandKind::Prn:
      if (second.empty()) return 0;
      LOG_Print(1, "filename = %s", second.c_str());
      SendJobs();
      // Only the value 1 counts as success here, so 0 and other values all become exit code 1.
      return SM_RedirectPRN(statusFile, second) == 1 ? 0 : 1;
    case sm::CommandKind::SetAtm:
    case sm::CommandKind::Charset:
    case sm::CommandKind::WmEnable:
    case sm::CommandKind::WmPos:
    case sm::CommandKind::WmDensity:
    case sm::CommandKind::WmFile:
      if (second.empty()) return 0;
      // Gets the whole word list and not just the second word, so further words reach it too.
      return sm::SM_WriteRegistryCommand(kind, words) ? 0 : 1;
    case sm::CommandKind::None:
      return 0;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  // Help is answered before paths and log are set up, so asking for it does not start a log.
  if (words.size() == 1 && (words[0] == "--help" || words[0] == "-h")) {
    // fputs needs a closing zero. kHelp views a whole string literal, so data() has one; a view of
    // a part would not.
    std::fputs(kHelp.data(), stdout);
    return 0;
  }
  // The order counts: the flavor is chosen before the path lookups, and LOG_Init needs the status
  // file path they yield, so no log call may move above it.
  MISC_SetPathFlavor(PathFlavor::StatusMonitor);
  std::string statusFile;
  MISC_GetPathName(statusFile, kMaxPathChars, kBaseCommonDocuments | kFileSharedSettings);
  std::string catalogue;
  MISC_GetPathName(catalogue, kMaxPathChars, kBaseSystem | kFileMessageCatalogue);
  LOG_Init(kLogModuleSM, statusFile);
  LOG_Enter(1, "WinMain");
  MISC_GetOSVersion();
  // One argument holding spaces is a whole command line, as the system
  // passes one; it is split the system's way.
  if (words.size() == 1 && words[0].find(' ') != std::string::npos) {
    // The copy is needed because words is both the source of the line and the list that receives
    // the split result.
    const std::string line = words[0];
    int count = 0;
    SM_GetParameter(line, words, count);
  } else {
    LOG_Print(1, "args %d / %d", static_cast<int>(words.size()), static_cast<int>(words.size()));
    for (std::size_t i = 0; i < words.size(); ++i) LOG_Print(1, "str[%zu] = %s", i, words[i].c_str());
  }
  const int rc = Dispatch(words, statusFile, catalogue);
  LOG_Leave(1);
  return rc;
}
