/*
 * Sends one spooled job to its printer: the job's data file is read in chunks and written through
 * the language monitor, which passes it on to the port monitor of the device. SendJob checks the
 * job and the printer, waits for its turn, locks the port and then runs MonitorPort and Feed once
 * for each try, starting over from the first byte when a restart is asked for. Cancel and restart
 * arrive as status bits of the job in the spooler, so they are polled rather than signalled.
 * Cleanup hangs on destructors, which makes the order of the locals in SendJob matter.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "foundation/paths.h"
#include "hosts/job_sender/job_sender.h"
#include "hosts/job_sender/job_turn.h"
#include "hosts/job_sender/monitor_library.h"
#include "platform/folders.h"
#include "platform/ports/port_monitor.h"
#include "platform/spooler.h"
#include "platform/unique_fd.h"

namespace rh5k::job_sender {

namespace {

namespace spool = rh5k::platform::spool;
namespace ports = rh5k::platform::ports;

// The monitor takes nothing while it holds a page back for the printer;
// the next offer comes after this pause.
constexpr auto kHeldPause = std::chrono::milliseconds(50);
constexpr DWORD kMonitorLevel = 1;

std::string ErrorText(DWORD error) { return "error " + std::to_string(error); }

// A port opened through the language monitor, closed on every road.
class MonitorPort {
 public:
  MonitorPort(const rh5k::platform::mon::MonitorFunctions& lm, std::string name) : lm_(lm), name_(std::move(name)) {}
  // The document has to end before its port closes, and the name is unbound last because the
  // monitor may still use the port in both calls. The unbinding also runs after a failed Open,
  // which had bound the name already.
  ~MonitorPort() {
    if (inDocument_) lm_.pfnEndDocPort(handle_);
    if (handle_) lm_.pfnClosePort(handle_);
    ports::UnbindPort(name_);
  }
  MonitorPort(const MonitorPort&) = delete;
  MonitorPort& operator=(const MonitorPort&) = delete;

  bool Open(const std::string& printer, const ports::DeviceUri& device, std::string& error) {
    // The name is tied to the device before the monitor opens it, since the monitor is given just
    // the port's name and not the device.
    ports::BindPort(name_, device);
    // Cleared so that the number in the message belongs to this call and is not left over from an
    // earlier one.
    rh5k::platform::SetLastError(rh5k::platform::kErrorSuccess);
    if (!lm_.pfnOpenPortEx(name_.c_str(), printer.c_str(), &handle_, &ports::PortMonitor(device.kind))) {
      // A null handle keeps the destructor from closing a port that did not open.
      handle_ = nullptr;
      error = "cannot open the port " + name_ + " (" + ErrorText(rh5k::platform::GetLastError()) + ")";
      return false;
    }
    return true;
  }
  bool StartDoc(const std::string& printer, DWORD jobId, const spool::DocInfo1& doc, std::string& error) {
    rh5k::platform::SetLastError(rh5k::platform::kErrorSuccess);
    if (!lm_.pfnStartDocPort(handle_, printer.c_str(), jobId, kMonitorLevel, &doc)) {
      error = "cannot reach the printer on " + name_ + " (" + ErrorText(rh5k::platform::GetLastError()) + ")";
      return false;
    }
    inDocument_ = true;
    return true;
  }
  BOOL Write(const BYTE* data, DWORD size, DWORD& taken) {
    return lm_.pfnWritePort(handle_, data, size, &taken);
  }
  void EndDoc() {
    if (inDocument_) lm_.pfnEndDocPort(handle_);
    // Clearing the flag keeps the destructor from ending the same document a second time.
    inDocument_ = false;
  }

 private:
  const rh5k::platform::mon::MonitorFunctions& lm_;
  std::string name_;
  rh5k::platform::mon::PortHandle handle_ = nullptr;
  bool inDocument_ = false;
};

enum class Fed { kAll, kFailed, kRestart };

// Feeds the data file through the monitor; kFailed with a message when the
// device failed, kRestart as soon as the job is to start over.
Fed Feed(MonitorPort& port, const std::string& portName, int fd, SendProgress& progress,
         const ProgressFn& report, const std::function<bool()>& restarted, std::string& error) {
  std::vector<BYTE> chunk(kFeedChunk);
  for (;;) {
    if (restarted()) return Fed::kRestart;
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    // A read broken off by a signal has moved no data, so it is simply tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::string("cannot read the job's data: ") + std::strerror(errno);
      return Fed::kFailed;
    }
    if (n == 0) return Fed::kAll;
    std::size_t offset = 0;
    // The monitor may take less than it is offered. Of 4096 bytes read with 1000 taken, the next
    // round offers the 3096 from offset 1000, and the file is not read again until the chunk is
    // used up.
    while (offset < static_cast<std::size_t>(n)) {
      DWORD taken = 0;
      rh5k::platform::SetLastError(rh5k::platform::kErrorSuccess);
      const BOOL ok = port.Write(chunk.data() + offset, static_cast<DWORD>(std::size_t(n) - offset), taken);
      // The monitor may hide a device failure (it keeps the data and tells the
      // status monitor); the port monitor remembers it.
      const DWORD deviceError = ports::LastWriteError(portName);
      if (!ok || deviceError != rh5k::platform::kErrorSuccess) {
        // The error the port monitor remembered is preferred, as it names the device's failure
        // even when the write itself claimed success.
        error = "the printer on " + portName + " stopped taking data (" +
                ErrorText(deviceError != rh5k::platform::kErrorSuccess ? deviceError : rh5k::platform::GetLastError()) + ")";
        return Fed::kFailed;
      }
      offset += taken;
      progress.sent += taken;
      progress.waiting = false;
      if (report) report(progress);
      if (taken == 0) {
        // While the monitor holds back, this inner loop may run for long without reaching the
        // check before the next read, so a restart is looked for here as well.
        if (restarted()) return Fed::kRestart;
        std::this_thread::sleep_for(kHeldPause);
      }
    }
  }
}

void EnsureSharedFile() {
  const std::string path = MISC_SharedSettingsPath();
  // An existing file is left alone, so settings already in it survive.
  if (!path.empty() && !rh5k::platform::PathExists(path)) MISC_CreateUniFile(path);
}

}  // namespace

bool PrinterDevice(const std::string& printer, ports::DeviceUri& device, std::string& portName,
                   std::string& error) {
  spool::PrinterHandle handle;
  if (!spool::OpenPrinter(printer, handle)) {
    error = "no printer '" + printer + "'";
    return false;
  }
  spool::PrinterInfo2 info;
  if (!spool::GetPrinter2(handle, info)) {
    error = "cannot read the printer '" + printer + "' (" + ErrorText(rh5k::platform::GetLastError()) + ")";
    return false;
  }
  DWORD type = 0;
  std::vector<std::uint8_t> data;
  if (spool::GetPrinterData(handle, kDeviceUriValue, type, data) != rh5k::platform::kErrorSuccess ||
      type != spool::kTypeString) {
    error = "the printer '" + printer + "' has no device (rh5k printer add NAME --device URI)";
    return false;
  }
  std::string uri(data.begin(), data.end());
  while (!uri.empty() && uri.back() == '\0') uri.pop_back();
  std::string why;
  const std::optional<ports::DeviceUri> parsed = ports::ParseDeviceUri(uri, why);
  if (!parsed) {
    error = "the printer '" + printer + "' has a bad device: " + why;
    return false;
  }
  if (info.portName.empty()) {
    error = "the printer '" + printer + "' has no port";
    return false;
  }
  // Both outputs are set after the last check, so a failed call leaves the caller's values as they
  // were.
  device = *parsed;
  portName = info.portName;
  return true;
}

bool CancelJob(DWORD jobId) {
  return spool::SetJobCommand(spool::PrinterHandle{}, jobId, spool::JobCommand::Cancel) != FALSE;
}

bool SendJob(DWORD jobId, const std::string& printer, ProgressFn progress, std::string& error,
             SendEnd* end) {
  SendEnd ignored = SendEnd::kNotSent;
  // Lets the code below set the outcome without asking whether the caller wants it. It starts as
  // kNotSent, which is what the early returns report.
  SendEnd& how = end ? *end : ignored;
  how = SendEnd::kNotSent;
  spool::PrinterHandle queue;
  if (jobId == 0 || !spool::OpenPrinter(printer, queue)) {
    error = jobId == 0 ? "no job" : "no printer '" + printer + "'";
    return false;
  }
  spool::JobInfo1 job;
  if (!spool::GetJob1(queue, jobId, job)) {
    error = "no job " + std::to_string(jobId) + " on the printer '" + printer + "'";
    return false;
  }
  // The data file of such a job may still be growing, and Feed would take its present end for the
  // end of the job.
  if (job.status & spool::kJobStatusSpooling) {
    error = "job " + std::to_string(jobId) + " is still being spooled";
    return false;
  }
  if (job.status & spool::kJobStatusPrinted) {
    error = "job " + std::to_string(jobId) + " was printed already";
    return false;
  }
  ports::DeviceUri device;
  std::string portName;
  if (!PrinterDevice(printer, device, portName, error)) return false;
  const rh5k::platform::mon::MonitorFunctions* lm = LoadLanguageMonitor(MonitorLibraryPath(), error);
  if (!lm) return false;
  EnsureSharedFile();

  SendProgress state;
  state.jobId = jobId;
  state.total = job.size;
  // Held until SendJob returns. The turn on the printer is taken before the port's lock, and being
  // declared first it is released after it; keep that order, as senders taking the two in
  // different orders could block each other.
  const std::unique_ptr<JobTurn> turn = JobTurn::Take(
      printer, jobId,
      [&] {
        state.waiting = true;
        if (progress) progress(state);
      },
      error);
  if (!turn) return false;

  const auto statusHas = [&](DWORD bits) {
    spool::JobInfo1 now;
    // A job that can no longer be read counts as neither canceled nor restarted.
    return spool::GetJob1(queue, jobId, now) && (now.status & bits) != 0;
  };
  const auto canceled = [&] { return statusHas(spool::kJobStatusDeleting | spool::kJobStatusDeleted); };
  const auto restarted = [&] { return statusHas(spool::kJobStatusRestart); };
  const auto canceledNow = [&] {
    spool::DeleteJob(jobId);
    error = "job " + std::to_string(jobId) + " was canceled";
    how = SendEnd::kCanceled;
    return false;
  };
  // Waiting for the turn can take long, so a cancel that came meanwhile is caught before the port
  // is touched.
  if (canceled()) return canceledNow();
  const rh5k::platform::UniqueFd portLock = LockPort(portName, error);
  if (!portLock) return false;
  rh5k::platform::UniqueFd data(::open(spool::JobDataPath(jobId).c_str(), O_RDONLY | O_CLOEXEC));
  if (!data) {
    error = "cannot open the data of job " + std::to_string(jobId) + ": " + std::strerror(errno);
    return false;
  }
  // Whatever ends the sending, the job no longer prints; a device failure
  // leaves it in error for a restart.
  struct PrintingMark {
    // Declared after both locks and so destroyed before them: the spooler learns that this job has
    // stopped while no other sender can have begun on the printer or the port.
    spool::PrinterHandle& queue;
    DWORD jobId;
    bool failed = false;
    ~PrintingMark() {
      spool::SetJobCommand(queue, jobId, failed ? spool::JobCommand::Failed : spool::JobCommand::Stopped);
    }
  } mark{queue, jobId};
  const auto deviceFailed = [&] {
    // A cancel that came meanwhile wins: the job is not wanted any more.
    if (canceled()) return canceledNow();
    mark.failed = true;
    how = SendEnd::kDeviceFailed;
    return false;
  };
  for (;;) {
    spool::SetJobCommand(queue, jobId, spool::JobCommand::Printing);
    // Ends the document (the printer gets the monitor's cancel) before the
    // job's state is told.
    std::optional<MonitorPort> port;
    port.emplace(*lm, portName);
    spool::DocInfo1 doc;
    doc.docName = job.document;
    if (!port->Open(printer, device, error) || !port->StartDoc(printer, jobId, doc, error)) {
      // Closes the port now, because deviceFailed may delete a canceled job, and the monitor
      // should have ended its document by then.
      port.reset();
      return deviceFailed();
    }
    if (progress) progress(state);
    const Fed fed = Feed(*port, portName, data.get(), state, progress, restarted, error);
    if (fed == Fed::kFailed) {
      port.reset();
      return deviceFailed();
    }
    // The monitor ends an unfinished document with the printer's cancel.
    port->EndDoc();
    // A restart can also come after Feed's last check, while the final data goes out or the
    // document ends, so reaching the end of the file is not enough to finish.
    if (fed == Fed::kAll && !restarted()) break;
    // The same descriptor serves each try, so it goes back to the start; sent returns to zero with
    // it, while restarts keeps counting.
    if (::lseek(data.get(), 0, SEEK_SET) != 0) {
      error = std::string("cannot restart job ") + std::to_string(jobId) + ": " + std::strerror(errno);
      return false;
    }
    state.sent = 0;
    ++state.restarts;
  }
  // Feed watches for a restart but not for a cancel, so one that came while the data went out is
  // honoured here, and the job is deleted instead of marked as printed.
  if (canceled()) return canceledNow();
  // Must come before the return, where the destructor of mark adds the Stopped command.
  spool::SetJobCommand(queue, jobId, spool::JobCommand::LastPageEjected);
  how = SendEnd::kPrinted;
  return true;
}

}  // namespace rh5k::job_sender
