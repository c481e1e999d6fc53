// rh5k print: a document through the rendering driver into a printer stream.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iomanip>
#include <ostream>
#include <unistd.h>

#include "hosts/cli/command.h"
#include "hosts/job_sender/job_sender.h"
#include "hosts/cli/print_arguments.h"
#include "hosts/cli/print_common.h"
#include "tools/decode/stream_reader.h"
#include "hosts/engine/eng.h"
#include "hosts/print/print_job.h"
#include "hosts/print/job_build.h"
#include "hosts/print/file_output.h"
#include "hosts/print/status_monitor.h"
#include "hosts/print/watermark.h"
#include "hosts/print/interrupt.h"
#include "hosts/print/print_queue.h"
#include "hosts/preferences/printing_preferences.h"
#include "platform/spooler.h"
#include "settings/metric.h"
#include "settings/validate.h"

namespace rh5k::cli {

namespace {

constexpr std::string_view kUsage =
    "usage: rh5k print FILE [-n COPIES] [-o NAME=VALUE]... [--printer NAME] [--output JOB.prn]\n"
    "                  [--draw=bitmap|--draw=vector] [--preferences] [--quiet]\n"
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
    "  -o JobBuild=STEP   collect documents into one job: start (first document), add,\n"
    "                     finish (last document; the whole series prints then)\n"
    "  --printer NAME     the print queue (default rh5k, created on first use)\n"
    "  --output FILE      where the stream goes\n"
    "  --draw=bitmap      hand the driver each page as a rendered picture (default)\n"
    "  --draw=vector      hand the driver a PDF's own drawing: paths, text, images and\n"
    "                     their colours, each through the driver's drawing calls (red\n"
    "                     text then reaches the red plane of two-colour printing\n"
    "                     without quality mode)\n"
    "  --preferences      open the Printing Preferences window on the job's settings\n"
    "                     (what the options give) first; OK prints with what the\n"
    "                     window holds, Cancel prints nothing\n"
    "  --quiet            no progress or summary\n"
    "  -h, --help         this help\n"
    "\n"
    "print options:\n";


// Page records in the stream, read without decoding the pages.
std::size_t CountSides(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  // A file that cannot be opened counts as 0 sides; the number is only used in the summary line.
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

// "3 sheets", or for two-sided printing "5 sides on 3 sheets".
std::string SidesText(std::size_t sides, bool twoSided) {
  // Rounds up, since a last odd side still takes a sheet: 5 sides two-sided are (5 + 1) / 2 = 3
  // sheets, while 5 sides printed one-sided are 5 sheets.
  const std::size_t sheets = twoSided ? (sides + 1) / 2 : sides;
  std::string text = std::to_string(sheets) + (sheets == 1 ? " sheet" : " sheets");
  if (twoSided) text = std::to_string(sides) + (sides == 1 ? " side on " : " sides on ") + text;
  return text;
}

// The Printing Preferences window on the job's record; kExitOk with the
// record the user chose in request, else the status to end with.
int ChooseJobSettings(print::PrintRequest& request, Io io) {
  std::string error;
  rh5k::platform::spool::PrinterHandle queue;
  // The window works on a named queue, so the queue has to exist before it opens; for a new name
  // this creates it.
  if (!print::EnsurePrinter(request.printerName, queue, error)) {
    io.err << "rh5k print: " << error << "\n";
    return kExitFailure;
  }
  // Starts from the job's own settings with the options already applied. The choice goes into this
  // request only; nothing here stores it as the queue's default.
  const preferences::Choice choice = preferences::ChoosePreferences(request.printerName, request.settings.bytes());
  if (choice.outcome == preferences::Outcome::Cancelled) {
    io.err << "rh5k print: cancelled; nothing printed\n";
    return kExitFailure;
  }
  // Covers both a missing desktop and a window that failed; each explains itself in choice.error.
  if (choice.outcome != preferences::Outcome::Chosen) {
    io.err << "rh5k print: " << choice.error << "; nothing printed\n";
    return kExitFailure;
  }
  // The window's record passes the same checks as any record from outside.
  ENVIRONMENT chosen;
  // The window's record is laid over fresh defaults in a separate variable, and the request is
  // replaced only after both checks pass.
  SetDefaultDevMode(chosen, request.printerName, IsMetricCountry());
  // Only the first check can fill in a reason. When the second one refuses the record, the message
  // goes out without it.
  if (!CheckRecordBytes(choice.record, error) || !ValidateSetDevMode(&chosen, choice.record)) {
    io.err << "rh5k print: the window gave no usable settings" << (error.empty() ? "" : ": " + error)
           << "; nothing printed\n";
    return kExitFailure;
  }
  namespace fld = rh5k::settings::fld;
  // Paper chosen in the window holds for every page.
  if (chosen.Get(fld::dmPaperSize) != request.settings.Get(fld::dmPaperSize) ||
      chosen.Get(fld::dmOrientation) != request.settings.Get(fld::dmOrientation))
    request.paperFromDocument = false;
  request.settings = chosen;
  // The window's own rules keep number-up and two-colour apart; a record
  // that still has both prints number-up, as an unasked default would.
  if (!SettleNupAndTwoColour(request.settings, false, error)) {
    io.err << "rh5k print: " << error << "\n";
    return kExitUsage;
  }
  return kExitOk;
}

}  // namespace

// Runs in stages: build the request from the words, settle the settings, run the job through the
// driver, deliver the stream to a file, a printer or both, then clean up and report. Steps up to
// the job run return at once on an error. After it, failures are recorded in result instead, so
// that the job is still removed from the store and the report comes from one place.
int RunPrint(const std::vector<std::string>& args, Io io) {
  PrintArguments parsed;
  std::string error;
  if (!ParsePrintArguments(args, {"--quiet", "--draw=bitmap", "--draw=vector", "--preferences"}, parsed, error)) {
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
  // Without --printer the request keeps its own default queue name.
  if (!parsed.printer.empty()) request.printerName = parsed.printer;
  if (!print::CheckPrintQueue(request.printerName, error)) {
    io.err << "rh5k print: " << error << "\n";
    return kExitUsage;
  }
  // The defaults go in before the options, which then change single settings of this record.
  SetDefaultDevMode(request.settings, request.printerName, IsMetricCountry());
  bool twoColourAsked = false;
  print::JobBuildStep jobBuild = print::JobBuildStep::None;
  // Applied in the order typed, so a later option acts on what the earlier ones left behind.
  for (const auto& option : parsed.options) {
    // JobBuild is not a setting of the record; it steers how this command treats the document, so
    // it is taken out before ApplyPrintOption sees it.
    if (OptionIs(option, "JobBuild")) {
      if (!print::ParseJobBuildStep(option.value, jobBuild)) {
        io.err << "rh5k print: JobBuild takes start, add or finish\n";
        return kExitUsage;
      }
      continue;
    }
    if (!ApplyPrintOption(request.settings, option, error)) {
      io.err << "rh5k print: " << error << "\n";
      return kExitUsage;
    }
    // Once an option fixes the paper, pages no longer bring their own size and orientation.
    if (FixesPaper(option)) request.paperFromDocument = false;
    if (OptionIs(option, "TwinColor")) twoColourAsked = true;
  }
  // Waits until all options are in, because number-up and two-colour may come in either order. The
  // flag tells a two-colour request typed by the user from a value that was merely in the record.
  if (!SettleNupAndTwoColour(request.settings, twoColourAsked, error)) {
    io.err << "rh5k print: " << error << "\n";
    return kExitUsage;
  }
  // Opens after the options are applied, so the window shows them, and before the watermark and
  // job-build steps, which must see what the user finally chose.
  if (parsed.Has("--preferences")) {
    const int status = ChooseJobSettings(request, io);
    if (status != kExitOk) return status;
  }
  print::WatermarkChoice watermark = print::WatermarkChoice::None;
  // Needs the final settings, since the window may have changed the watermark.
  if (!print::ResolveWatermark(request.settings, watermark, error)) {
    io.err << "rh5k print: " << error << "\n";
    return kExitUsage;
  }
  if (!print::PrepareJobBuild(jobBuild, request.printerName, request.settings,
                              request.documentName, error)) {
    io.err << "rh5k print: " << error << "\n";
    return kExitUsage;
  }
  // Both fields count: the manual mode in the record means nothing while two-sided printing is
  // switched off.
  const bool manualDuplex = request.settings.Get(rh5k::settings::fld::DuplexEnable) != 0 &&
                            request.settings.Get(rh5k::settings::fld::Duplex) == kDuplexManual;
  if (manualDuplex && !quiet) {
    io.err << "rh5k print: manual two-sided printing: the job prints in two halves; between "
              "them the printer asks for the printed stack to be turned and put back\n";
  }
  // The order of the conditions matters: the monitor is set up for a text watermark even with
  // --quiet, which only silences the note. Failure does not stop the job; it prints without the
  // watermark.
  if (watermark == print::WatermarkChoice::Text && !print::ProvideStatusMonitor(error) && !quiet) {
    io.err << "rh5k print: note: " << error << "; this job prints without '"
           << request.settings.GetText(rh5k::settings::fld::wmName) << "'\n";
  }
  if (parsed.Has("--draw=vector") && parsed.Has("--draw=bitmap")) {
    io.err << "rh5k print: --draw=vector and --draw=bitmap exclude each other\n";
    return kExitUsage;
  }
  // Vector drawing opens the document here, and one that cannot be opened this way is a usage
  // error. With bitmap drawing the request goes on with just the path set above.
  if (parsed.Has("--draw=vector")) {
    request.pages = documents::OpenVectorDocumentSource(input, error);
    if (!request.pages) {
      io.err << "rh5k print: " << error << "\n";
      return kExitUsage;
    }
    // Fills in the name only when none is set, so a name settled earlier stays.
    if (request.documentName.empty()) request.documentName = input.filename().string();
  }
  // The stem drops the directory and the last extension only: "docs/report.final.pdf" becomes
  // "report.final.prn" in the current directory.
  const std::string output =
      parsed.output.empty() ? input.stem().string() + ".prn" : parsed.output;

  // Progress rewrites one line with a carriage return, which only makes sense on a terminal.
  const bool showProgress = !quiet && ::isatty(STDERR_FILENO);
  if (showProgress) {
    request.progress = [&](const print::PageProgress& p) {
      io.err << "\rrh5k print: page " << p.page << " of " << p.pages << ", " << p.bytes
             << " bytes" << std::flush;
    };
  }

  // A queue with a device prints there (and to a file only when asked);
  // any other queue writes the stream to a file.
  rh5k::platform::ports::DeviceUri device;
  std::string portName;
  const bool toPrinter = job_sender::PrinterDevice(request.printerName, device, portName, error);
  // Always true for a queue without a device, so the stream has somewhere to go; with a device,
  // only --output asks for a file as well.
  const bool writeFile = !toPrinter || !parsed.output.empty();

  print::PrintResult result;
  {
    // The guard lives in this block alone: it covers the job run and is gone before the copying
    // and sending below.
    print::InterruptGuard guard;
    result = print::RunPrintJob(request);
  }
  // Ends the progress line, which has no line break of its own, so later messages start on a fresh
  // line.
  if (showProgress) io.err << "\n";
  if (request.pages && !quiet)
    for (const std::string& note : request.pages->Notes()) io.err << "rh5k print: note: " << note << "\n";

  int status = kExitOk;
  // A document joining a job-build series prints nothing yet.
  const bool heldForSeries =
      jobBuild == print::JobBuildStep::Start || jobBuild == print::JobBuildStep::Add;
  // Describes the job run alone and does not change afterwards. A failed copy shows up in
  // result.status, which is why the sending step tests both.
  const bool ok = result.status == print::PrintStatus::Ok && !heldForSeries;
  // Read from the job's own data before the job is deleted further down.
  const std::size_t sides = ok ? CountSides(result.dataPath) : 0;
  // Comes before sending: if the requested file cannot be written, nothing goes to the printer and
  // the command fails.
  if (ok && writeFile && !print::CopyFileAtomically(result.dataPath, output, error)) {
    result.status = print::PrintStatus::Failed;
    result.error = error;
  }
  // Stays in its initial state when nothing is sent; the clean-up and the failure status below
  // read it either way.
  SendOutcome sent;
  if (ok && toPrinter && result.status == print::PrintStatus::Ok) {
    sent = SendToPrinter(result.jobId, request.printerName, showProgress, io, "rh5k print", error);
    if (!sent.printed) {
      result.status = print::PrintStatus::Failed;
      result.error = SendFailureText(result.jobId, sent, error);
    }
  }
  // Reached only when the run, the copy and the sending have all gone well, for each job-build
  // step including a held document. After a failure the series is not moved on.
  if (result.status == print::PrintStatus::Ok) print::EndJobBuild(jobBuild, request.printerName);
  // A job the printer could not take stays for 'rh5k restart'.
  if (result.jobId != 0 && !sent.kept) rh5k::platform::spool::DeleteJob(result.jobId);

  switch (result.status) {
    case print::PrintStatus::Ok:
      // A held document has no stream to measure, so the line gives its page count and how to
      // print the series.
      if (heldForSeries) {
        if (!quiet)
          io.out << input.string() << ": " << result.pagesDrawn
                 << (result.pagesDrawn == 1 ? " page" : " pages")
                 << " kept for the job build; '-o JobBuild=finish' prints the series\n";
      } else if (!quiet) {
        // Names where the output went: the file if one was written, even when the printer received
        // the job too, else the queue. Pages are those drawn from the document, sides those found
        // in the stream, and the two can differ, for example with number-up.
        io.out << (writeFile ? output : request.printerName) << ": " << result.pagesDrawn
               << (result.pagesDrawn == 1 ? " page, " : " pages, ")
               << SidesText(sides, request.settings.Get(rh5k::settings::fld::DuplexEnable) != 0) << ", "
               << result.bytes << " bytes in " << std::fixed << std::setprecision(2)
               << result.seconds << " s\n";
      }
      break;
    case print::PrintStatus::BadInput:
      io.err << "rh5k print: " << result.error << "\n";
      // Input the job could not use counts as a usage error, like a bad option, rather than as a
      // failure of the printing itself.
      status = kExitUsage;
      break;
    case print::PrintStatus::Cancelled:
    case print::PrintStatus::Failed:
      io.err << "rh5k print: " << result.error;
      if (writeFile) io.err << "; nothing written to " << output;
      io.err << "\n";
      // Serves cancelled and failed jobs alike, including those that never reached the sending
      // step; the status is worked out from the sending outcome.
      status = SendFailureExit(sent);
      break;
  }
  return status;
}

}  // namespace rh5k::cli
