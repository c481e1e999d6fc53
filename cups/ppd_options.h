// The options the printer's PPD offers, each tied to an option of the print
// option table: a PPD choice names the value `rh5k print -o` takes, and a
// settings record names the choice it holds, so the PPD, the filter and the
// command line can never disagree.
#pragma once
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "settings/options.h"
#include "settings/record.h"

namespace rh5k::cups {

struct PpdChoice {
  std::string keyword;  // the PPD's choice keyword
  std::string text;     // what a dialog shows
  std::string value;    // the value of the print option
};

struct PpdOption {
  std::string keyword;      // the PPD's main keyword
  std::string text;
  std::string printOption;  // its name in the print option table; empty: fixed by the printer
  bool boolean = false;     // a True/False option
  std::vector<PpdChoice> choices;
  // The choice a settings record holds.
  std::function<std::string(const ENVIRONMENT&)> current;
};

inline constexpr const char* kPageSizeKeyword = "PageSize";
inline constexpr const char* kCustomChoice = "Custom";
inline constexpr int kPrinterDpi = 600;

// Every option of the PPD; the Watermark option offers `watermarks` by name
// besides none.
std::vector<PpdOption> PpdOptions(std::span<const std::string> watermarks);

// The print option a choice of an option stands for; false when the option
// sets nothing in the record (the fixed resolution) or the choice is unknown.
bool ChoiceToPrintOption(const PpdOption& option, std::string_view choice, PrintOption& out);
// A choice that sets nothing (the record stays as the options before made it).
bool ChoiceLeavesRecord(const PpdOption& option, std::string_view choice);

// A watermark name as a PPD choice keyword: printable ASCII without blanks,
// '/' or ':'.
std::string WatermarkKeyword(std::string_view name);

}  // namespace rh5k::cups
