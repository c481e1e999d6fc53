// rh5kfilter: the CUPS filter that turns a job's PDF into the printer stream.
//
//   rh5kfilter JOB-ID USER TITLE COPIES OPTIONS [FILE]
//
// CUPS's pdftopdf has already placed the pages (number-up, page ranges,
// copies, collation, reverse order); this draws every page it gets once
// through the driver, with the settings the job's options and the PPD mark,
// and writes the stream to standard output.
#include <cups/cups.h>
#include <cups/ppd.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "cups/job_options.h"
#include "cups/runtime_paths.h"
#include "hosts/engine/eng.h"
#include "hosts/print/large_page_heap.h"
#include "hosts/print/print_job.h"
#include "platform/spooler.h"

namespace {

constexpr int kArgsWithoutFile = 6;
constexpr int kArgsWithFile = 7;
constexpr std::size_t kCopyChunk = 1 << 16;

std::atomic<bool> gCancelled{false};

// The flag stops the spooling loop and settles the exit status; SetAbortAll carries the cancel to
// the engine while pages are drawn.
extern "C" void OnTerminate(int) {
  gCancelled = true;
  rh5k::engine::SetAbortAll(true);
}

// A temporary copy of standard input, removed with the object.
class SpooledInput {
 public:
  ~SpooledInput() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  // Returns false with no message when cancelled, so the caller must look at gCancelled before it
  // reports an error.
  bool Fill(std::string& error) {
    char name[1024];
    const int fd = cupsTempFd(name, sizeof name);
    if (fd < 0) {
      error = std::string("cannot create a temporary file: ") + std::strerror(errno);
      return false;
    }
    // Recorded as soon as the file exists, so the destructor removes it even when the copy fails
    // halfway.
    path_ = name;
    std::unique_ptr<char[]> buffer(new char[kCopyChunk]);
    bool ok = true;
    for (ssize_t n; (n = ::read(STDIN_FILENO, buffer.get(), kCopyChunk)) != 0;) {
      // Tested before the read's result, so a read interrupted by SIGTERM ends the loop instead of
      // being tried again.
      if (gCancelled) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        ok = false;
        break;
      }
      if (::write(fd, buffer.get(), static_cast<std::size_t>(n)) != n) {
        ok = false;
        break;
      }
    }
    ::close(fd);
    if (!ok) error = std::string("cannot spool the job: ") + std::strerror(errno);
    return ok && !gCancelled;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

bool CopyToStdout(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot read the printer stream";
    return false;
  }
  std::unique_ptr<char[]> buffer(new char[kCopyChunk]);
  bool ok = true;
  for (ssize_t n; ok && (n = ::read(fd, buffer.get(), kCopyChunk)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    // A pipe may take less than it is offered. If 4096 of 65536 bytes go out, the next write
    // starts at offset 4096; an interrupted write leaves the offset alone and is repeated.
    for (ssize_t done = 0; done < n && ok;) {
      const ssize_t w = ::write(STDOUT_FILENO, buffer.get() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno != EINTR) ok = false;
      if (w > 0) done += w;
    }
  }
  ::close(fd);
  if (!ok) error = std::string("cannot write the printer stream: ") + std::strerror(errno);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stderr, nullptr, _IOLBF, 0);
  if (argc != kArgsWithoutFile && argc != kArgsWithFile) {
    std::fprintf(stderr, "Usage: %s job-id user title copies options [file]\n", argv[0]);
    return 1;
  }
  // Comes before the signal handlers and before any read of standard input, so a restart loses no
  // part of the job.
  rh5k::print::RestartWithLargePageHeap(argv);
  struct sigaction action {};
  action.sa_handler = OnTerminate;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  rh5k::cups::SetInstalledPaths();

  std::string error;
  SpooledInput spooled;
  std::string document = argc == kArgsWithFile ? argv[6] : "";
  // Standard input is spooled to a file because the print request takes its document by path. The
  // spooled object lives until main returns, so the file outlasts the print job.
  if (document.empty()) {
    if (!spooled.Fill(error)) {
      if (gCancelled) return 1;
      std::fprintf(stderr, "ERROR: %s\n", error.c_str());
      return 1;
    }
    document = spooled.path();
  }

  const char* ppdPath = std::getenv("PPD");
  ppd_file_t* ppd = ppdPath ? ppdOpenFile(ppdPath) : nullptr;
  if (!ppd) {
    std::fprintf(stderr, "ERROR: The printer's PPD cannot be read (%s); add the queue again with 'rh5k ppd'.\n",
                 ppdPath ? ppdPath : "PPD not set");
    return 1;
  }
  cups_option_t* options = nullptr;
  const int optionCount = cupsParseOptions(argv[5], 0, &options);
  const char* printerEnv = std::getenv("PRINTER");
  // The suffix keeps this queue apart from the backend's, which uses the bare PRINTER name:
  // "office" there is "office render" here.
  const std::string printer = std::string(printerEnv && *printerEnv ? printerEnv : "rh5k") + " render";
  rh5k::cups::JobSettings settings;
  // The result is held back until the options and the PPD are released, so both outcomes free
  // them.
  const bool settled = rh5k::cups::BuildJobSettings(ppd, optionCount, options, printer, settings, error);
  cupsFreeOptions(optionCount, options);
  ppdClose(ppd);
  if (!settled) {
    std::fprintf(stderr, "ERROR: Unsupported option: %s\n", error.c_str());
    return 1;
  }
  std::fprintf(stderr, "DEBUG: rh5kfilter settings: %s\n", settings.summary.c_str());

  rh5k::print::PrintRequest request;
  request.document = document;
  request.documentName = argv[3];
  request.printerName = printer;
  request.settings = settings.record;
  // CUPS chose the paper: every page goes on it.
  request.paperFromDocument = false;
  request.progress = [](const rh5k::print::PageProgress& p) {
    // CUPS reads this line for its page accounting: the page number, then the number of copies.
    std::fprintf(stderr, "PAGE: %d 1\n", p.page);
    std::fprintf(stderr, "INFO: Page %d of %d\n", p.page, p.pages);
  };
  const rh5k::print::PrintResult result = rh5k::print::RunPrintJob(request);

  // Cancellation is tested first, so a job stopped by SIGTERM is not reported as an error. The
  // stream is copied only after the whole job was drawn, so a job that fails while drawing sends
  // nothing to standard output.
  int status = 0;
  if (gCancelled || result.status == rh5k::print::PrintStatus::Cancelled) {
    std::fprintf(stderr, "INFO: Job cancelled\n");
    status = 1;
  } else if (result.status != rh5k::print::PrintStatus::Ok) {
    std::fprintf(stderr, "ERROR: %s\n", result.error.c_str());
    status = 1;
  } else if (!CopyToStdout(result.dataPath, error)) {
    std::fprintf(stderr, "ERROR: %s\n", error.c_str());
    status = 1;
  } else {
    std::fprintf(stderr, "INFO: %d pages ready for the printer\n", result.pagesDrawn);
  }
  // Deleted on success and failure alike, but only after the copy, which reads the job's data
  // file.
  if (result.jobId != 0) rh5k::platform::spool::DeleteJob(result.jobId);
  return status;
}
