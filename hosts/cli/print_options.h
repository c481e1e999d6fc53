// Print options as people type them: CUPS `lp` names for the standard features
// (-n 3, -o sides=two-sided-long-edge, -o number-up=4, ...) and PPD-style names
// for the printer's own (Density=5, TonerSave=true, Duplex=Manual, ...), turned
// into fields of a settings record. `rh5k settings` and `rh5k print` share them.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "settings/record.h"

namespace rh5k::cli {

struct PrintOption {
  std::string name;
  std::string value;
};

// One option the command line knows: its name, the values it takes (shown in
// help and in errors) and what it does.
struct PrintOptionInfo {
  std::string_view name;
  std::string_view values;
  std::string_view help;
};
const std::vector<PrintOptionInfo>& PrintOptionTable();

// Splits the value of one -o argument into options: "a=b c=d" holds two, a
// word without '=' (landscape) is an option with an empty value. False with
// a message on a malformed word.
bool SplitOptionArgument(std::string_view argument, std::vector<PrintOption>& out,
                         std::string& error);

// Sets the fields one option stands for. Names compare without regard to case.
// False with a message naming the valid values; the record is then unchanged.
bool ApplyPrintOption(ENVIRONMENT& record, const PrintOption& option, std::string& error);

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
