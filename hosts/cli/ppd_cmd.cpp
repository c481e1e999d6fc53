// rh5k ppd: the printer's PPD for CUPS, from the option table.
#include <fstream>
#include <ostream>

#include "cups/ppd_writer.h"
#include "cups/watermark_names.h"
#include "hosts/cli/command.h"
#include "hosts/print/print_job.h"
#include "settings/metric.h"

namespace rh5k::cli {

namespace {

constexpr std::string_view kUsage =
    "usage: rh5k ppd [--output FILE]\n"
    "\n"
    "Writes the PPD that makes the rh5k a CUPS printer: paper sizes with their\n"
    "printable areas and the custom size range, paper sources and types, two-sided\n"
    "modes and the printer's own options, each defaulting to the default settings\n"
    "(A4 or Letter by the locale's paper). The watermarks of the store are offered by\n"
    "name. Written to standard output unless --output is given.\n";

}  // namespace

// Parses its few words by hand. "--output" as the last word has no value to take, so it ends up as
// an unexpected argument.
int RunPpd(const std::vector<std::string>& args, Io io) {
  std::string output;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-h" || args[i] == "--help") {
      io.out << kUsage;
      return kExitOk;
    }
    if (args[i] == "--output" && i + 1 < args.size()) {
      output = args[++i];
      continue;
    }
    io.err << "rh5k ppd: unexpected argument '" << args[i] << "'\n" << kUsage;
    return kExitUsage;
  }
  ENVIRONMENT defaults;
  // The PPD's defaults come from a fresh default record, not from what a queue has stored; the
  // locale only decides between metric and other paper.
  SetDefaultDevMode(defaults, print::kDefaultPrinter, IsMetricCountry());
  const std::string ppd = rh5k::cups::WritePpd(defaults, rh5k::cups::StoredWatermarkNames());
  // An empty name, given or not, means standard output.
  if (output.empty()) {
    io.out << ppd;
    return kExitOk;
  }
  // Opening empties an existing file at once, so a failure further on does not bring its old
  // content back.
  std::ofstream file(output, std::ios::binary | std::ios::trunc);
  file << ppd;
  file.close();
  // Checked once, after close: a failed open, a failed write and a failure while flushing the last
  // buffered bytes all leave the stream in a failed state.
  if (!file) {
    io.err << "rh5k ppd: cannot write " << output << "\n";
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace rh5k::cli
