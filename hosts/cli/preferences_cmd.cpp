// rh5k preferences: the Printing Preferences window of a queue; OK stores
// the settings as the queue's default.
#include <ostream>

#include "hosts/cli/command.h"
#include "hosts/cli/print_arguments.h"
#include "hosts/preferences/printing_preferences.h"
#include "hosts/print/print_job.h"
#include "hosts/print/print_queue.h"

namespace rh5k::cli {

namespace {

constexpr std::string_view kUsage =
    "usage: rh5k preferences [--printer NAME]\n"
    "\n"
    "Opens the Printing Preferences window of the printer interface library on\n"
    "the desktop (DISPLAY or WAYLAND_DISPLAY), starting from the printer's default\n"
    "settings. OK, or Apply before Cancel, stores what the window holds as the\n"
    "printer's default settings, which 'rh5k printer' and the spooler store keep;\n"
    "Cancel changes nothing. Without a desktop it says so and fails.\n"
    "\n"
    "options:\n"
    "  --printer NAME     the print queue (default rh5k, created on first use)\n"
    "  -h, --help         this help\n";

}  // namespace

// Runs in a fixed order: check the words, check the queue's name, make sure the queue exists, read
// its default record, show the window on it, and store the result only if the user chose one.
int RunPreferences(const std::vector<std::string>& args, Io io) {
  PrintArguments parsed;
  std::string error;
  // The empty list means no extra flags are accepted; the shared parser still takes the printing
  // options, which are refused below.
  if (!ParsePrintArguments(args, {}, parsed, error)) {
    io.err << "rh5k preferences: " << error << "\n" << kUsage;
    return kExitUsage;
  }
  if (parsed.help) {
    io.out << kUsage;
    return kExitOk;
  }
  // Copies count as an option here: "-n 2" arrives as copies=2 and is refused like any "-o".
  if (!parsed.positional.empty() || !parsed.options.empty() || !parsed.output.empty()) {
    io.err << "rh5k preferences: takes only --printer NAME\n" << kUsage;
    return kExitUsage;
  }
  const std::string printer = parsed.printer.empty() ? print::kDefaultPrinter : parsed.printer;
  // Comes before EnsurePrinter, which creates the queue on first use, so a name that fails the
  // check creates nothing.
  if (!print::CheckPrintQueue(printer, error)) {
    io.err << "rh5k preferences: " << error << "\n";
    return kExitUsage;
  }
  rh5k::platform::spool::PrinterHandle queue;
  if (!print::EnsurePrinter(printer, queue, error)) {
    io.err << "rh5k preferences: " << error << "\n";
    return kExitFailure;
  }
  std::vector<std::uint8_t> record;
  // The window starts from the stored defaults, so settings the user does not touch keep their
  // values.
  if (!preferences::ReadDefaultRecord(printer, record, error)) {
    io.err << "rh5k preferences: " << error << "\n";
    return kExitFailure;
  }
  const preferences::Choice choice = preferences::ChoosePreferences(printer, record);
  switch (choice.outcome) {
    case preferences::Outcome::Chosen:
      // Storing can fail after the user pressed OK; the success line is printed only once the
      // record is stored.
      if (!preferences::StoreDefaultRecord(printer, choice.record, error)) {
        io.err << "rh5k preferences: " << error << "\n";
        return kExitFailure;
      }
      io.out << printer << ": default settings stored\n";
      return kExitOk;
    case preferences::Outcome::Cancelled:
      io.err << "rh5k preferences: cancelled; the default settings of " << printer << " are unchanged\n";
      // Cancelling is reported as a failure status so that a script can tell it from stored
      // settings.
      return kExitFailure;
    // Both bring their own explanation in choice.error, printed after the switch.
    case preferences::Outcome::NoDesktop:
    case preferences::Outcome::Failed:
      break;
  }
  io.err << "rh5k preferences: " << choice.error << "\n";
  return kExitFailure;
}

}  // namespace rh5k::cli
