// rh5k testpage: the printer's test page drawn through the driver's drawing
// hooks into a printer stream.
#include <iomanip>
#include <ostream>
#include <unistd.h>

#include "hosts/cli/command.h"
#include "hosts/cli/print_common.h"
#include "hosts/cli/print_arguments.h"
#include "hosts/job_sender/job_sender.h"
#include "hosts/print/print_job.h"
#include "hosts/print/file_output.h"
#include "hosts/print/status_monitor.h"
#include "hosts/print/watermark.h"
#include "hosts/print/interrupt.h"
#include "hosts/print/print_queue.h"
#include "hosts/documents/test_page.h"
#include "platform/spooler.h"
#include "settings/metric.h"

namespace rh5k::cli {

namespace {

// Builds the test page as a display list, runs it through the same print job path as a document,
// and delivers the stream to a file, a printer or both. Settings are built in layers: the queue's
// defaults, then each -o option, then the checks that look at the options together. The outcome
// travels in one PrintResult, which the later steps may turn to Failed, and each step runs only
// while it still says Ok. The job is deleted from the spooler before the summary or the error is
// printed, unless sending kept it.
constexpr const char* kCommand = "rh5k testpage";
constexpr const char* kDefaultOutput = "testpage.prn";
constexpr const char* kJobName = "Test page";

constexpr std::string_view kUsage =
    "usage: rh5k testpage [--output FILE | --printer NAME] [-o NAME=VALUE]... [--quiet]\n"
    "\n"
    "Prints the printer's test page: text at 8, 12, 24 and 48 pt, lines of 1 to 16\n"
    "pixels in solid, dashed, dotted and dash-dotted styles, every hatch style, the\n"
    "pattern brushes the driver tells apart, solid fills, a gradient, a picture and\n"
    "raster operations, all drawn through the driver's drawing hooks on A4. A queue\n"
    "with a device prints it; otherwise the stream goes to FILE (default\n"
    "testpage.prn). With -o TwinColor=true the red items print in red.\n"
    "\n"
    "options:\n"
    "  -o NAME=VALUE      a print option, as for 'rh5k print'\n"
    "  --printer NAME     the print queue (default rh5k, created on first use)\n"
    "  --output FILE      where the stream goes\n"
    "  --quiet            no summary\n"
    "  -h, --help         this help\n"
    "\n"
    "print options:\n";

}  // namespace

int RunTestPage(const std::vector<std::string>& args, Io io) {
  PrintArguments parsed;
  std::string error;
  if (!ParsePrintArguments(args, {"--quiet"}, parsed, error)) {
    io.err << kCommand << ": " << error << "\n";
    return kExitUsage;
  }
  if (parsed.help) {
    io.out << kUsage << PrintOptionsHelp();
    return kExitOk;
  }
  if (!parsed.positional.empty()) {
    io.err << kCommand << ": takes no FILE\n" << kUsage;
    return kExitUsage;
  }
  const bool quiet = parsed.Has("--quiet");

  print::PrintRequest request;
  request.pages = documents::MakeDisplayListSource({documents::BuildTestPage()});
  request.documentName = kJobName;
  if (!parsed.printer.empty()) request.printerName = parsed.printer;
  // The queue is checked before the defaults are fetched, since SetDefaultDevMode is given the
  // queue's name.
  if (!print::CheckPrintQueue(request.printerName, error)) {
    io.err << kCommand << ": " << error << "\n";
    return kExitUsage;
  }
  SetDefaultDevMode(request.settings, request.printerName, IsMetricCountry());
  // Remembers that TwinColor was named at all, whatever its value. The settings alone could not
  // tell a default from a wish, and SettleNupAndTwoColour is told which it was.
  bool twoColourAsked = false;
  for (const auto& option : parsed.options) {
    if (OptionIs(option, "JobBuild")) {
      io.err << kCommand << ": a test page does not join a job build\n";
      return kExitUsage;
    }
    if (!ApplyPrintOption(request.settings, option, error)) {
      io.err << kCommand << ": " << error << "\n";
      return kExitUsage;
    }
    if (OptionIs(option, "TwinColor")) twoColourAsked = true;
  }
  print::WatermarkChoice watermark = print::WatermarkChoice::None;
  // This has to wait until all options are applied, because the result must not depend on the
  // order in which they were given.
  if (!SettleNupAndTwoColour(request.settings, twoColourAsked, error) ||
      !print::ResolveWatermark(request.settings, watermark, error)) {
    io.err << kCommand << ": " << error << "\n";
    return kExitUsage;
  }
  // Text watermarks are drawn by the status monitor program.
  if (watermark == print::WatermarkChoice::Text && !print::ProvideStatusMonitor(error) && !quiet) {
    // Quiet silences only this note. ProvideStatusMonitor stands before the quiet test in the
    // condition, so it is called for a quiet job too, and the job goes on in either case.
    io.err << kCommand << ": note: " << error << "; this job prints without '"
           << request.settings.GetText(rh5k::settings::fld::wmName) << "'\n";
  }

  rh5k::platform::ports::DeviceUri device;
  std::string portName;
  const bool toPrinter = job_sender::PrinterDevice(request.printerName, device, portName, error);
  // A queue without a device always gets a file, testpage.prn unless --output names another. With
  // a device the file is written only when --output was given.
  const bool writeFile = !toPrinter || !parsed.output.empty();
  const std::string output = parsed.output.empty() ? kDefaultOutput : parsed.output;
  // Progress is shown only when stderr is a terminal, so a redirected error stream does not fill
  // up with it.
  const bool showProgress = !quiet && ::isatty(STDERR_FILENO);

  print::PrintResult result;
  {
    // The guard covers the drawing of the job only; it is gone before the stream is copied or
    // sent.
    print::InterruptGuard guard;
    result = print::RunPrintJob(request);
  }
  // The copy comes before the sending and before the job is deleted. If it fails, the status turns
  // to Failed and nothing goes to the printer.
  if (result.status == print::PrintStatus::Ok && writeFile &&
      !print::CopyFileAtomically(result.dataPath, output, error)) {
    result.status = print::PrintStatus::Failed;
    result.error = error;
  }
  SendOutcome sent;
  if (result.status == print::PrintStatus::Ok && toPrinter) {
    sent = SendToPrinter(result.jobId, request.printerName, showProgress, io, kCommand, error);
    if (!sent.printed) {
      result.status = print::PrintStatus::Failed;
      result.error = SendFailureText(result.jobId, sent, error);
    }
  }
  // A job the printer could not take stays for 'rh5k restart'.
  if (result.jobId != 0 && !sent.kept) rh5k::platform::spool::DeleteJob(result.jobId);

  if (result.status != print::PrintStatus::Ok) {
    io.err << kCommand << ": " << result.error;
    if (writeFile) io.err << "; nothing written to " << output;
    io.err << "\n";
    return SendFailureExit(sent);
  }
  if (!quiet)
    io.out << (writeFile ? output : request.printerName) << ": test page, " << result.bytes
           << " bytes in " << std::fixed << std::setprecision(2) << result.seconds << " s\n";
  return kExitOk;
}

}  // namespace rh5k::cli
