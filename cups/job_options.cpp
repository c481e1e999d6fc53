#include "cups/job_options.h"

#include <cmath>
#include <cstdio>

#include "cups/ppd_options.h"
#include "cups/watermark_names.h"
#include "settings/metric.h"
#include "settings/options.h"

namespace rh5k::cups {

namespace {

constexpr double kMmPerPoint = 25.4 / 72.0;
constexpr int kPrintQualityDraft = 3;  // IPP print-quality

// A custom size the PPD marked, as the option table names it.
bool CustomMedia(ppd_file_t* ppd, PrintOption& out) {
  const ppd_size_t* size = ppdPageSize(ppd, nullptr);
  if (!size) return false;
  char text[64];
  std::snprintf(text, sizeof text, "Custom.%.1fx%.1fmm", size->width * kMmPerPoint,
                size->length * kMmPerPoint);
  out = {"media", text};
  return true;
}

}  // namespace

bool BuildJobSettings(ppd_file_t* ppd, int optionCount, cups_option_t* options,
                      const std::string& printer, JobSettings& out, std::string& error) {
  SetDefaultDevMode(out.record, printer, IsMetricCountry());
  ppdMarkDefaults(ppd);
  cupsMarkOptions(ppd, optionCount, options);

  bool tonerSaveChosen = cupsGetOption("TonerSave", optionCount, options) != nullptr;
  for (const PpdOption& option : PpdOptions(StoredWatermarkNames())) {
    const ppd_choice_t* marked = ppdFindMarkedChoice(ppd, option.keyword.c_str());
    if (!marked) continue;
    if (ChoiceLeavesRecord(option, marked->choice)) continue;
    PrintOption printOption;
    if (option.keyword == kPageSizeKeyword && std::string(marked->choice) == kCustomChoice) {
      if (!CustomMedia(ppd, printOption)) continue;
    } else if (!ChoiceToPrintOption(option, marked->choice, printOption)) {
      if (option.printOption.empty()) continue;
      // A choice the PPD has but this table does not: a watermark added
      // after the PPD was written is named by the choice's text.
      printOption = {option.printOption, marked->text};
    }
    if (!ApplyPrintOption(out.record, printOption, error)) {
      error = option.keyword + "=" + marked->choice + ": " + error;
      return false;
    }
    out.summary += (out.summary.empty() ? "" : " ") + option.keyword + "=" + marked->choice;
  }
  // Draft quality is economy printing unless the job says otherwise.
  if (const char* quality = cupsGetOption("print-quality", optionCount, options);
      quality && std::atoi(quality) == kPrintQualityDraft && !tonerSaveChosen) {
    std::string unused;
    ApplyPrintOption(out.record, {"TonerSave", "true"}, unused);
    out.summary += " TonerSave=True";
  }
  return true;
}

}  // namespace rh5k::cups
