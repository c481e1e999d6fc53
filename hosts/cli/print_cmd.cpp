// rh5k print: a document through the rendering driver into a printer stream.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iomanip>
#include <ostream>
#include <unistd.h>

#include "hosts/cli/command.h"
#include "hosts/cli/file_output.h"
#include "hosts/cli/print_options.h"
#include "hosts/cli/print_watermark.h"
#include "hosts/decode/stream_reader.h"
#include "hosts/engine/eng.h"
#include "hosts/print/print_job.h"
#include "platform/spooler.h"
#include "platform/text.h"
#include "settings/metric.h"

namespace rh5k::cli {

namespace {

constexpr std::string_view kUsage =
    "usage: rh5k print FILE [-n COPIES] [-o NAME=VALUE]... [--printer NAME] [--output JOB.prn]\n"
    "                  [--quiet]\n"
    "\n"
    "Prints FILE (a PDF, or a PNG/PBM/PGM/PPM image as one page) through the printer\n"
    "driver and writes the printer data stream to JOB.prn (default: FILE's base name\n"
    "with .prn, in the current directory). Each page is drawn at its own paper size\n"
    "and orientation unless media or an orientation is given; the printer places\n"
    "every page on the job's work paper, the first page's. 'rh5k decode JOB.prn'\n"
    "shows what the stream would print. While it runs the job is listed by\n"
    "'rh5k jobs' and can be stopped with 'rh5k cancel ID' or Ctrl-C.\n"
    "\n"
    "options:\n"
    "  -n COPIES          number of copies (1..999)\n"
    "  -o NAME=VALUE      a print option (several may share one -o: -o 'a=b c=d')\n"
    "  --printer NAME     the print queue (default rh5k, created on first use)\n"
    "  --output FILE      where the stream goes\n"
    "  --quiet            no progress or summary\n"
    "  -h, --help         this help\n"
    "\n"
    "print options:\n";

bool Names(const PrintOption& option, std::string_view name) {
  return plat::text::EqualsNoCase(option.name, name);
}

// Options that fix the paper of every page instead of the document's.
bool FixesPaper(const PrintOption& option) {
  for (std::string_view name : {"media", "orientation-requested", "landscape", "portrait"})
    if (Names(option, name)) return true;
  return false;
}

// The printer does not put several pages on a two-colour sheet: number-up
// switches the two-colour default off, as the printer's own settings do; an
// explicit request for both is refused.
bool SettleNupAndTwoColour(ENVIRONMENT& record, bool twoColourAsked, std::string& error) {
  if (record.Get(fld::NUP) <= 1 || record.Get(fld::TwinColorEnable) == 0) return true;
  if (twoColourAsked) {
    error = "number-up and two-colour printing (TwinColor=true) exclude each other";
    return false;
  }
  record.Set(fld::TwinColorEnable, 0);
  return true;
}

// What this version cannot print yet: it would come out wrong, so say so.
std::string Unsupported(const ENVIRONMENT& record) {
  if (record.Get(fld::DuplexEnable) != 0) return "two-sided printing";
  if (record.Get(fld::ReverseOrder) != 0) return "reverse output order";
  if (record.Get(fld::Collate) != 0 && std::max(record.Get(fld::Copies), record.Get(fld::dmCopies)) > 1)
    return "collated copies";
  return {};
}

extern "C" void OnInterrupt(int) { eng::SetAbortAll(true); }

// Ctrl-C aborts the job through the engine, so the driver ends it cleanly.
class InterruptGuard {
 public:
  InterruptGuard() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previousInt_);
    sigaction(SIGTERM, &action, &previousTerm_);
  }
  ~InterruptGuard() {
    sigaction(SIGINT, &previousInt_, nullptr);
    sigaction(SIGTERM, &previousTerm_, nullptr);
    eng::SetAbortAll(false);
  }
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

 private:
  struct sigaction previousInt_ {};
  struct sigaction previousTerm_ {};
};

// Page records in the stream, read without decoding the pages.
std::size_t CountSides(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[1 << 16];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
    bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(f);
  decode::ReadOptions options;
  options.maxPageBytes = 0;
  return decode::ReadStream(bytes, options).PageCount();
}

}  // namespace

int RunPrint(const std::vector<std::string>& args, Io io) {
  PrintArguments parsed;
  std::string error;
  if (!ParsePrintArguments(args, {"--quiet"}, parsed, error)) {
    io.err << "rh5k print: " << error << "\n";
    return kExitUsage;
  }
  if (parsed.help) {
    io.out << kUsage << PrintOptionsHelp();
    return kExitOk;
  }
  if (parsed.positional.size() != 1) {
    io.err << "rh5k print: expects one FILE to print\n" << kUsage;
    return kExitUsage;
  }
  const std::filesystem::path input = parsed.positional.front();
  const bool quiet = parsed.Has("--quiet");

  print::PrintRequest request;
  request.document = input;
  if (!parsed.printer.empty()) request.printerName = parsed.printer;
  SetDefaultDevMode(request.settings, request.printerName, IsMetricCountry());
  bool twoColourAsked = false;
  for (const auto& option : parsed.options) {
    if (!ApplyPrintOption(request.settings, option, error)) {
      io.err << "rh5k print: " << error << "\n";
      return kExitUsage;
    }
    if (FixesPaper(option)) request.paperFromDocument = false;
    if (Names(option, "TwinColor")) twoColourAsked = true;
  }
  WatermarkChoice watermark = WatermarkChoice::None;
  if (!SettleNupAndTwoColour(request.settings, twoColourAsked, error) ||
      !ResolveWatermark(request.settings, watermark, error)) {
    io.err << "rh5k print: " << error << "\n";
    return kExitUsage;
  }
  if (watermark == WatermarkChoice::Text && !quiet) {
    io.err << "rh5k print: note: text watermarks are drawn by the status monitor, which is not "
              "installed; this job prints without '"
           << request.settings.GetText(fld::wmName) << "'\n";
  }
  if (std::string what = Unsupported(request.settings); !what.empty()) {
    io.err << "rh5k print: " << what << " is not available in this version yet\n";
    return kExitUsage;
  }
  const std::string output =
      parsed.output.empty() ? input.stem().string() + ".prn" : parsed.output;

  const bool showProgress = !quiet && ::isatty(STDERR_FILENO);
  if (showProgress) {
    request.progress = [&](const print::PageProgress& p) {
      io.err << "\rrh5k print: page " << p.page << " of " << p.pages << ", " << p.bytes
             << " bytes" << std::flush;
    };
  }

  print::PrintResult result;
  {
    InterruptGuard guard;
    result = print::RunPrintJob(request);
  }
  if (showProgress) io.err << "\n";

  int status = kExitOk;
  if (result.status == print::PrintStatus::Ok &&
      !CopyFileAtomically(result.dataPath, output, error)) {
    result.status = print::PrintStatus::Failed;
    result.error = error;
  }
  const std::size_t sides =
      result.status == print::PrintStatus::Ok ? CountSides(output) : 0;
  if (result.jobId != 0) plat::spool::DeleteJob(result.jobId);

  switch (result.status) {
    case print::PrintStatus::Ok:
      if (!quiet) {
        io.out << output << ": " << result.pagesDrawn << (result.pagesDrawn == 1 ? " page, " : " pages, ")
               << sides << (sides == 1 ? " sheet, " : " sheets, ") << result.bytes
               << " bytes in " << std::fixed << std::setprecision(2) << result.seconds << " s\n";
      }
      break;
    case print::PrintStatus::BadInput:
      io.err << "rh5k print: " << result.error << "\n";
      status = kExitUsage;
      break;
    case print::PrintStatus::Cancelled:
    case print::PrintStatus::Failed:
      io.err << "rh5k print: " << result.error << "; nothing written to " << output << "\n";
      status = kExitFailure;
      break;
  }
  return status;
}

}  // namespace rh5k::cli
