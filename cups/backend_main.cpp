// The CUPS backend `rh5k`: sends the printer stream of a job through the
// language monitor to the printer the device URI names, and tells CUPS what
// the printer reports meanwhile.
//
//   rh5k                                      list the printers it can find
//   rh5k JOB-ID USER TITLE COPIES OPTIONS [FILE]
#include <cups/backend.h>
#include <fcntl.h>
#include <glob.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "cups/backend_uri.h"
#include "cups/printer_reasons.h"
#include "cups/runtime_paths.h"
#include "hosts/job_sender/interruptible_send.h"
#include "hosts/job_sender/printer_queues.h"
#include "hosts/job_sender/printer_status.h"
#include "platform/spooler.h"
#include "statusmon/sm_messages.h"

namespace {

namespace spool = rh5k::platform::spool;
namespace js = rh5k::job_sender;

constexpr int kArgsWithoutFile = 6;
constexpr int kArgsWithFile = 7;
constexpr std::size_t kCopyChunk = 1 << 16;
constexpr auto kStatusPoll = std::chrono::milliseconds(200);
constexpr const char* kUsbNodes = "/dev/usb/lp*";

// Set by the signal handler and read by SpoolStream and main; the handler does nothing but store
// the flag.
std::atomic<bool> gTerminated{false};
extern "C" void OnTerminateWhileSpooling(int) { gTerminated = true; }

// Prints one line per device in the form CUPS expects from discovery: class, URI, make and model,
// description. The network line comes out even when no USB node matches, since it shows the URI
// form to fill in rather than a printer found.
void ListDevices() {
  glob_t found{};
  if (::glob(kUsbNodes, 0, nullptr, &found) == 0) {
    for (std::size_t i = 0; i < found.gl_pathc; ++i)
      std::printf("direct rh5k:%s \"rh5k\" \"rh5k USB (%s)\"\n", found.gl_pathv[i], found.gl_pathv[i]);
  }
  ::globfree(&found);
  std::printf("network rh5k \"Unknown\" \"rh5k network printer (rh5k://HOST[:PORT])\"\n");
}

// The queue of the data root that stands for this CUPS queue, on the device.
bool EnsureQueue(const std::string& name, const rh5k::platform::ports::DeviceUri& device, std::string& error) {
  // The name is checked before any queue is touched. A queue already on this device is kept as it
  // is, one on another device is removed and added anew, and a missing one is added.
  if (!js::ValidPrinterName(name, error)) return false;
  const std::string uri = rh5k::platform::ports::FormatDeviceUri(device);
  spool::PrinterHandle handle;
  if (spool::OpenPrinter(name, handle)) {
    if (js::QueueDeviceUri(handle) == uri) return true;
    // The CUPS queue was pointed at another device.
    std::string removed;
    DWORD lastError = 0;
    js::RemoveQueue(name, removed, lastError);
  }
  js::AddedQueue added;
  const js::AddQueueResult result = js::AddQueue(name, device, added);
  if (result == js::AddQueueResult::kAdded || result == js::AddQueueResult::kExists) return true;
  error = "cannot set up the print queue in the data root (error " + std::to_string(added.lastError) + ")";
  return false;
}

// The job's stream as a job of the queue; 0 when cancelled, empty or failed.
DWORD SpoolStream(int fd, const std::string& queue, const std::string& title, std::string& error) {
  spool::PrinterHandle handle;
  if (!spool::OpenPrinter(queue, handle)) {
    error = "cannot open the print queue";
    return 0;
  }
  spool::DocInfo1 doc;
  doc.docName = title;
  // The job is opened before the first read, so each exit below has to end it, and delete it
  // unless the whole stream was stored.
  const DWORD jobId = spool::StartDocPrinter(handle, doc);
  if (jobId == 0) {
    error = "cannot start a job in the data root";
    return 0;
  }
  std::unique_ptr<char[]> buffer(new char[kCopyChunk]);
  std::uint64_t total = 0;
  bool ok = true;
  // The flag is tested before each read, so a signal stops the copy even while more data is
  // waiting. A read of 0 bytes is the end of the job.
  for (ssize_t n; !gTerminated && (n = ::read(fd, buffer.get(), kCopyChunk)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      error = "cannot read the job";
      break;
    }
    DWORD written = 0;
    if (!spool::WritePrinter(handle, buffer.get(), static_cast<DWORD>(n), written) ||
        written != static_cast<DWORD>(n)) {
      ok = false;
      error = "cannot store the job in the data root";
      break;
    }
    total += static_cast<std::uint64_t>(n);
  }
  // The document is ended on failure too, so the job is closed before DeleteJob removes it. An
  // empty or cancelled job returns 0 with no message set, which is how main tells it from a
  // failure.
  spool::EndDocPrinter(handle);
  if (!ok || gTerminated || total == 0) {
    spool::DeleteJob(jobId);
    return 0;
  }
  return jobId;
}

// Turns what the language monitor publishes about the queue's printer into
// STATE: and INFO: lines while the job goes out, and clears them at the end.
class StatusReporter {
 public:
  explicit StatusReporter(std::string queue) : queue_(std::move(queue)) {
    // Started in the constructor's body, when all members exist, because Run uses the mutex, the
    // flag and the shown state at once.
    thread_ = std::thread([this] { Run(); });
  }
  // The flag changes under the mutex, so the thread cannot miss it between its test and its wait.
  // Joining first leaves shown_ and message_ to this thread alone, and the last Show withdraws
  // whatever reasons are still set.
  ~StatusReporter() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
    Show({}, "");
  }
  StatusReporter(const StatusReporter&) = delete;
  StatusReporter& operator=(const StatusReporter&) = delete;

 private:
  // Polls at once and then every 200 ms. The lock is released around Poll because it guards only
  // stop_, and the wait's predicate ends the pause early when the destructor asks.
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
      lock.unlock();
      Poll();
      lock.lock();
      wake_.wait_for(lock, kStatusPoll, [this] { return stop_; });
    }
  }

  void Poll() {
    const js::PublishedStatus status = js::ReadPublishedStatus();
    // A status published for another queue leaves the last shown state standing.
    if (status.printer != queue_) return;
    std::set<std::string> reasons;
    std::string message;
    for (const js::StatusItem& item : js::ParseStatusList(status.statusList)) {
      if (item.kind != js::StatusItem::Kind::Code) continue;
      const std::string_view reason = rh5k::cups::ReasonOfCode(item.code);
      if (reason.empty()) continue;
      reasons.insert(std::string(reason));
      // Every code with a reason joins the set, which drops duplicates, but only the first
      // non-empty text becomes the message.
      if (message.empty()) message = rh5k::statusmon::MessageText("", item.code, "");
    }
    Show(reasons, message);
  }

  // Writes only what differs from the last call, so an unchanged status stays silent at every
  // poll. When a message goes away, "Printing" replaces it.
  void Show(const std::set<std::string>& reasons, const std::string& message) {
    const std::string change = rh5k::cups::StateChange(shown_, reasons);
    if (!change.empty()) std::fputs(change.c_str(), stderr);
    if (message != message_) std::fprintf(stderr, "INFO: %s\n", message.empty() ? "Printing" : message.c_str());
    shown_ = reasons;
    message_ = message;
  }

  std::string queue_;
  std::set<std::string> shown_;
  std::string message_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
  // Line buffering passes each finished message on at once, and CUPS reads them line by line.
  std::setvbuf(stderr, nullptr, _IOLBF, 0);
  if (argc == 1) {
    ListDevices();
    return CUPS_BACKEND_OK;
  }
  if (argc != kArgsWithoutFile && argc != kArgsWithFile) {
    std::fprintf(stderr, "Usage: %s job-id user title copies options [file]\n", argv[0]);
    return CUPS_BACKEND_FAILED;
  }
  // A connection closed by the other side then shows up as a write error instead of killing the
  // backend.
  std::signal(SIGPIPE, SIG_IGN);
  // The flags stay zero, so without SA_RESTART a blocked read returns EINTR and SpoolStream gets
  // to see the flag.
  struct sigaction action {};
  action.sa_handler = OnTerminateWhileSpooling;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  rh5k::cups::SetInstalledPaths();

  const char* uriEnv = std::getenv("DEVICE_URI");
  // CUPS gives the device URI in the environment and also as argv[0], which serves when the
  // variable is unset or empty.
  const std::string uri = uriEnv && *uriEnv ? uriEnv : argv[0];
  std::string error;
  const auto device = rh5k::cups::BackendDevice(uri, error);
  if (!device) {
    std::fprintf(stderr, "ERROR: %s\n", error.c_str());
    // Trying again cannot mend a bad URI, so CUPS is told to stop the queue.
    return CUPS_BACKEND_STOP;
  }
  const char* printerEnv = std::getenv("PRINTER");
  const std::string queue = printerEnv && *printerEnv ? printerEnv : "rh5k";
  if (!EnsureQueue(queue, *device, error)) {
    std::fprintf(stderr, "ERROR: %s\n", error.c_str());
    return CUPS_BACKEND_FAILED;
  }

  int fd = STDIN_FILENO;
  // The file is opened only when a seventh argument is there; otherwise fd stays on standard
  // input, which is not closed below.
  if (argc == kArgsWithFile && (fd = ::open(argv[6], O_RDONLY | O_CLOEXEC)) < 0) {
    std::fprintf(stderr, "ERROR: cannot open %s\n", argv[6]);
    return CUPS_BACKEND_FAILED;
  }
  const DWORD jobId = SpoolStream(fd, queue, argv[3], error);
  if (fd != STDIN_FILENO) ::close(fd);
  // A zero id has three meanings, tested in this order: cancelled, failed with a message, or an
  // empty job, which counts as success.
  if (jobId == 0) {
    if (gTerminated) return CUPS_BACKEND_OK;
    if (!error.empty()) {
      std::fprintf(stderr, "ERROR: %s\n", error.c_str());
      return CUPS_BACKEND_FAILED;
    }
    std::fprintf(stderr, "INFO: Nothing to print\n");
    return CUPS_BACKEND_OK;
  }
  // Catches a signal that came after SpoolStream's last test, when the job is already stored.
  if (gTerminated) {
    spool::DeleteJob(jobId);
    return CUPS_BACKEND_OK;
  }

  std::fprintf(stderr, "STATE: +connecting-to-device\n");
  js::SendOutcome sent;
  bool connected = false;
  {
    // The block ends the reporter before the outcome is handled, so its thread is joined and its
    // reasons are cleared before the final messages.
    StatusReporter reporter(queue);
    sent = js::SendJobInterruptible(
        jobId, queue,
        [&](const js::SendProgress& p) {
          // The reason is withdrawn once, at the first progress report with something sent; if
          // none comes, the line after the block does it.
          if (!connected && p.sent > 0) {
            connected = true;
            std::fprintf(stderr, "STATE: -connecting-to-device\n");
          }
        },
        error);
  }
  if (!connected) std::fprintf(stderr, "STATE: -connecting-to-device\n");

  if (sent.printed) {
    std::fprintf(stderr, "INFO: Ready to print\n");
    return CUPS_BACKEND_OK;
  }
  // The result code decides what CUPS does with its own copy of the job, so the copy in the data
  // root is deleted where the job is to be retried or has failed.
  switch (sent.end) {
    case js::SendEnd::kCanceled:
      // Cancelled in CUPS, the printer got its cancel; or cancelled at the printer.
      if (sent.signal != 0) return CUPS_BACKEND_OK;
      std::fprintf(stderr, "INFO: The printer cancelled the job\n");
      return CUPS_BACKEND_CANCEL;
    case js::SendEnd::kDeviceFailed:
      // CUPS keeps the job and sends it again later; the data root need not.
      spool::DeleteJob(jobId);
      std::fprintf(stderr, "INFO: The printer cannot be reached (%s); the job will be tried again\n",
                   error.c_str());
      return CUPS_BACKEND_RETRY;
    default:
      spool::DeleteJob(jobId);
      std::fprintf(stderr, "ERROR: %s\n", error.c_str());
      return CUPS_BACKEND_FAILED;
  }
}
