// Print options as people type them: CUPS `lp` names for the standard features
// (-n 3, -o sides=two-sided-long-edge, -o number-up=4, ...) and PPD-style names
// for the printer's own (Density=5, TonerSave=true, Duplex=Manual, ...), turned
// into fields of a settings record. Every host that takes job options (the
// rh5k command, a CUPS filter, a preferences dialog) maps them here.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "settings/record.h"

struct PrintOption {
  std::string name;
  std::string value;
};

// One option a job takes: its name, the values it takes (shown in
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

// Whether the option is the one named, without regard to case.
bool OptionIs(const PrintOption& option, std::string_view name);

// Options that fix the paper of every page instead of the document's.
bool FixesPaper(const PrintOption& option);

// The printer does not put several pages on a two-colour sheet: number-up
// switches the two-colour default off, as the printer's own settings do; an
// explicit request for both is refused.
bool SettleNupAndTwoColour(ENVIRONMENT& record, bool twoColourAsked, std::string& error);
