/*
 * Turns the words after "rh5k" into one call of a subcommand. A single table holds each
 * subcommand's name, summary and function; the help text and the dispatch loop both read it, so a
 * new row is enough to make a command listed and callable. Help and version are answered before
 * the table is searched, and the chosen command's exit status is passed back unchanged.
 */
#include <ostream>

#include "hosts/cli/command.h"

namespace rh5k::cli {

const std::vector<Command>& Commands() {
  // Built on the first call and kept for the life of the process, so callers may hold the returned
  // reference.
  static const std::vector<Command> commands = {
      {"print", "print a PDF or an image into a printer data stream", RunPrint},
      {"testpage", "print the printer's test page through the driver's drawing hooks", RunTestPage},
      {"preferences", "the Printing Preferences window: a printer's default settings on the desktop", RunPreferences},
      {"settings", "build, check and show print settings records", RunSettings},
      {"watermark", "list, add and remove the watermarks printing can use", RunWatermark},
      {"decode", "show and check what a printer data stream would print", RunDecode},
      {"jobs", "list the jobs of the spooler store", RunJobs},
      {"cancel", "cancel jobs of the spooler store", RunCancel},
      {"restart", "print jobs of the spooler store again from the start", RunRestart},
      {"printer", "add, list and remove printers and their devices", RunPrinter},
      {"status", "show the printer status the language monitor reported", RunStatus},
      {"monitor", "run the status monitor Tanu4ksm (shows faults, Continue and Delete)", RunMonitor},
      {"ppd", "write the PPD that makes the printer a CUPS printer", RunPpd},
      {"emulator", "a printer on the network or a socket that prints into a folder", RunEmulator},
  };
  return commands;
}

namespace {

void PrintHelp(std::ostream& out) {
  out << "usage: rh5k COMMAND [options]\n\n"
         "Host software of the rh5k 600-dpi laser printer.\n\ncommands:\n";
  for (const auto& c : Commands()) {
    out << "  " << c.name;
    // Pads the name to 12 columns: "ppd" gets 9 spaces and "preferences", with 11 letters, gets 1.
    // A name of 12 letters or more would run straight into its summary.
    for (size_t i = c.name.size(); i < 12; ++i) out << ' ';
    out << c.summary << '\n';
  }
  // Written by hand because Main answers this word itself and it has no row in the table.
  out << "  version     show the version of this build\n"
         "\n'rh5k COMMAND --help' tells more about one command.\n"
         "Data root: $RH5K_ROOT (default ~/.local/state/rh5k).\n";
}

}  // namespace

int Main(const std::vector<std::string>& args, Io io) {
  if (args.empty()) {
    // Help nobody asked for goes to the error stream with a usage status; help that was asked for
    // goes to standard output with success.
    PrintHelp(io.err);
    return kExitUsage;
  }
  const std::string& word = args.front();
  if (word == "-h" || word == "--help" || word == "help") {
    PrintHelp(io.out);
    return kExitOk;
  }
  if (word == "--version" || word == "version") {
    io.out << "rh5k " << RH5K_VERSION << '\n';
    return kExitOk;
  }
  for (const auto& c : Commands()) {
    // The match is exact, with no abbreviations. The command gets a copy of the words without its
    // own name.
    if (c.name == word) return c.run(std::vector<std::string>(args.begin() + 1, args.end()), io);
  }
  io.err << "rh5k: unknown command '" << word << "'\n";
  PrintHelp(io.err);
  return kExitUsage;
}

}  // namespace rh5k::cli
