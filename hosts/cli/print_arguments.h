// The arguments the printing commands share, and the help text of the print
// options; what the options do is in settings/options.h.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "settings/options.h"

namespace rh5k::cli {

// The help text listing every option and its values.
std::string PrintOptionsHelp();

// The arguments the printing commands share: -n COPIES, -o NAME=VALUE (also
// -nN, -oNAME=VALUE), --printer NAME, --output FILE; words that do not start
// with '-' are positional; the flags named in `switches` (such as "--quiet")
// are collected. -h/--help sets help.
struct PrintArguments {
  std::vector<PrintOption> options;
  std::string printer;
  std::string output;
  std::vector<std::string> positional;
  std::vector<std::string> switches;
  bool help = false;
  bool Has(std::string_view flag) const;
};
// False with a message on an unknown flag, a missing value, a malformed -o or
// a printer name longer than a record holds.
bool ParsePrintArguments(const std::vector<std::string>& args,
                         const std::vector<std::string_view>& switches, PrintArguments& out,
                         std::string& error);

}  // namespace rh5k::cli
