/*
 * Ties driver ids and values to PPD keywords in both directions. PpdOptions builds the option list
 * from the constant tables below: each option gets its choices and a `current` function that reads
 * a settings record back into a choice keyword. ChoiceToPrintOption and ChoiceLeavesRecord go the
 * other way, from a marked choice to the print option that changes the record. The order of the
 * list is part of the contract, because BuildJobSettings applies the options in that order and a
 * later one can override an earlier one that sets the same print option.
 */
#include "cups/ppd_options.h"

#include <algorithm>
#include <cctype>

#include "platform/text.h"
#include "settings/tables.h"

namespace rh5k::cups {

namespace fld = rh5k::settings::fld;

namespace {

constexpr std::size_t kKeywordMaxChars = 40;  // PPD keywords
constexpr const char* kNone = "None";

// The PPD's standard names of the papers of the table.
struct PaperName {
  std::int16_t id;
  const char* keyword;
};
// The order here is the order of the choices in the PPD. An id added here needs a row in
// PaperTable, and its keyword must be a name PaperIdFromName knows, since the PPD writer turns the
// keyword back into an id. The keyword is also the value handed to the "media" print option.
constexpr PaperName kPaperNames[] = {
    {kPaperA4, "A4"}, {kPaperA5, "A5"},         {kPaperA6, "A6"},     {kPaperB5, "B5"},
    {kPaperB6, "B6"}, {kPaperLetter, "Letter"}, {kPaperLegal, "Legal"},
};

struct TrayName {
  std::int16_t id;
  const char* keyword;
};
// Auto has to stay first: InputSlot's `current` falls back to entry 0 when the record holds a tray
// that is not listed.
constexpr TrayName kTrayNames[] = {
    {kTrayAuto, "Auto"}, {kTrayManual, "Manual"}, {kTrayMain, "Main"}, {kTray2, "Tray2"}};

struct MediaName {
  DWORD id;
  const char* keyword;
};
// Plain has to stay first, as the fallback for a media type that is not listed.
constexpr MediaName kMediaNames[] = {
    {kMediaPlain, "Plain"}, {kMediaThin, "Thin"},         {kMediaThick, "Thick"},
    {kMediaLaser, "Laser"}, {kMediaBond, "Bond"},         {kMediaPostCard, "PostCard"},
    {kMediaEnvelope, "Envelope"},
};

// Duplex choices: the standard ones CUPS maps `sides` onto (cupstestppd
// takes no others under Duplex).
struct DuplexName {
  std::int16_t mode;  // 0: one-sided
  const char* keyword;
  const char* text;
  const char* value;
};
constexpr DuplexName kDuplexNames[] = {
    {0, kNone, "Off", "None"},
    {kDuplexLongEdge, "DuplexNoTumble", "Long Edge", "LongEdge"},
    {kDuplexShortEdge, "DuplexTumble", "Short Edge", "ShortEdge"},
};

// The modes the standard choices lack; "Standard" leaves Duplex's choice.
struct TwoSidedMode {
  std::int16_t mode;
  const char* keyword;
  const char* text;
  const char* value;  // empty: the record is left as Duplex made it
};
// The -1 keeps "Standard" from matching 0, the one-sided mode. It is reached as the fallback
// instead, so one-sided, long-edge and short-edge records all report "Standard" here.
constexpr TwoSidedMode kTwoSidedModes[] = {
    {-1, "Standard", "As Two-Sided Says", ""},
    {kDuplexManual, "Manual", "Manual Two-Sided (turn the sheets by hand)", "Manual"},
    {kDuplexBooklet, "Booklet", "Booklet", "Booklet"},
    {kDuplexBookletNoReduction, "BookletNoReduction", "Booklet Without Reduction", "BookletNoReduction"},
};

// Without `printOption` the PPD keyword doubles as the print option's name. The choice keywords
// are capitalised as a PPD's True and False, while the print option values are lower case. `on` is
// captured by value, so the returned option does not depend on the caller's function object.
PpdOption Boolean(const char* keyword, const char* text, std::function<bool(const ENVIRONMENT&)> on,
                  const char* printOption = nullptr) {
  return {keyword, text, printOption ? printOption : keyword, true,
          {{"False", "Off", "false"}, {"True", "On", "true"}},
          [on](const ENVIRONMENT& r) { return std::string(on(r) ? "True" : "False"); }};
}

}  // namespace

// Works byte by byte, so a character of several UTF-8 bytes becomes several underscores, and the
// cut at 40 counts bytes. "Top Secret" becomes "Top_Secret". Different names can give the same
// keyword; PpdOptions resolves that.
std::string WatermarkKeyword(std::string_view name) {
  std::string keyword;
  for (unsigned char c : name) {
    if (keyword.size() == kKeywordMaxChars) break;
    keyword += (c > ' ' && c < 0x7F && c != '/' && c != ':') ? static_cast<char>(c) : '_';
  }
  return keyword;
}

std::vector<PpdOption> PpdOptions(std::span<const std::string> watermarks) {
  std::vector<PpdOption> options;

  PpdOption pageSize{kPageSizeKeyword, "Page Size", "media", false, {}, nullptr};
  for (const auto& p : kPaperNames) {
    const auto& row = PaperTable()[FindPaperIndex(p.id)];
    pageSize.choices.push_back({p.keyword, std::string(TableString(row.NameID)), p.keyword});
  }
  // A paper outside the table reads back as "Custom", which is not among the choices;
  // BuildJobSettings handles that keyword on its own and takes the size from the PPD.
  pageSize.current = [](const ENVIRONMENT& r) {
    for (const auto& p : kPaperNames)
      if (p.id == r.Get(fld::dmPaperSize)) return std::string(p.keyword);
    return std::string(kCustomChoice);
  };
  options.push_back(std::move(pageSize));

  PpdOption slot{"InputSlot", "Paper Source", "InputSlot", false, {}, nullptr};
  for (const auto& t : kTrayNames)
    slot.choices.push_back(
        {t.keyword, std::string(TableString(TrayTable()[LocatePaperTray(t.id)].nameID)), t.keyword});
  slot.current = [](const ENVIRONMENT& r) {
    for (const auto& t : kTrayNames)
      if (t.id == r.Get(fld::dmDefaultSource)) return std::string(t.keyword);
    return std::string(kTrayNames[0].keyword);
  };
  options.push_back(std::move(slot));

  PpdOption media{"MediaType", "Paper Type", "MediaType", false, {}, nullptr};
  for (const auto& m : kMediaNames)
    media.choices.push_back(
        {m.keyword, std::string(TableString(MediaTable()[LocateMediaType(m.id)].nameID)), m.keyword});
  media.current = [](const ENVIRONMENT& r) {
    for (const auto& m : kMediaNames)
      if (m.id == r.Get(fld::dmMediaType)) return std::string(m.keyword);
    return std::string(kMediaNames[0].keyword);
  };
  options.push_back(std::move(media));

  PpdOption duplex{"Duplex", "Two-Sided", "Duplex", false, {}, nullptr};
  for (const auto& d : kDuplexNames) duplex.choices.push_back({d.keyword, d.text, d.value});
  // The stored mode counts only while DuplexEnable is set; otherwise it is read as 0, one-sided. A
  // booklet record matches no entry and reports "None" here, while TwoSidedMode reports "Booklet";
  // applying both in list order gives the booklet back.
  duplex.current = [](const ENVIRONMENT& r) {
    const std::int16_t mode = r.Get(fld::DuplexEnable) != 0 ? r.Get(fld::Duplex) : 0;
    for (const auto& d : kDuplexNames)
      if (d.mode == mode) return std::string(d.keyword);
    return std::string(kNone);
  };
  options.push_back(std::move(duplex));

  // Manual two-sided printing and booklets have no place among the standard
  // Duplex choices; this option sets them and, unless "Standard", wins over
  // Duplex (it is applied after it).
  PpdOption mode{"TwoSidedMode", "Two-Sided Mode", "Duplex", false, {}, nullptr};
  for (const auto& m : kTwoSidedModes) mode.choices.push_back({m.keyword, m.text, m.value});
  mode.current = [](const ENVIRONMENT& r) {
    const std::int16_t duplex = r.Get(fld::DuplexEnable) != 0 ? r.Get(fld::Duplex) : 0;
    for (const auto& m : kTwoSidedModes)
      if (m.mode == duplex) return std::string(m.keyword);
    return std::string(kTwoSidedModes[0].keyword);
  };
  options.push_back(std::move(mode));

  // The driver prints at its one resolution whatever the record says.
  const std::string dpi = std::to_string(kPrinterDpi) + "dpi";
  // The empty print option name marks an option the record does not hold: ChoiceToPrintOption
  // refuses it and BuildJobSettings moves on. `dpi` is captured by value because the function
  // outlives this local.
  options.push_back({"Resolution", "Resolution", "", false, {{dpi, std::to_string(kPrinterDpi) + " dpi", ""}},
                     [dpi](const ENVIRONMENT&) { return dpi; }});

  PpdOption density{"Density", "Print Density", "Density", false, {}, nullptr};
  // Keyword and value are the same number; only the shown text of the two ends carries a hint, so
  // changing the labels does not affect how a choice is applied.
  for (DWORD d = kDensityMin; d <= kDensityMax; ++d) {
    const std::string n = std::to_string(d);
    density.choices.push_back({n, d == kDensityMin ? n + " (Light)" : d == kDensityMax ? n + " (Dark)" : n, n});
  }
  density.current = [](const ENVIRONMENT& r) { return std::to_string(r.Get(fld::Density)); };
  options.push_back(std::move(density));

  options.push_back(Boolean("TonerSave", "Toner Save", [](const ENVIRONMENT& r) { return r.Get(fld::TonerSaving) != 0; }));
  options.push_back(Boolean("Negative", "Negative Print", [](const ENVIRONMENT& r) { return r.Get(fld::Negative) != 0; }));
  options.push_back({"QualityMode", "Image Quality Mode", "QualityMode", false,
                     {{"0", "Off", "0"}, {"1", "Mode 1", "1"}, {"2", "Mode 2", "2"}},
                     [](const ENVIRONMENT& r) { return std::to_string(r.Get(fld::QualityMode)); }});
  options.push_back(Boolean("TextAsBlack", "Print Text in Black",
                            [](const ENVIRONMENT& r) { return r.Get(fld::TextAsBlack) != 0; }));
  options.push_back(Boolean("TwinColor", "Two-Colour Printing (Black and Red)",
                            [](const ENVIRONMENT& r) { return r.Get(fld::TwinColorEnable) != 0; }));
  options.push_back(Boolean("CenterImage", "Centre the Page",
                            [](const ENVIRONMENT& r) { return r.Get(fld::CenterImage) != 0; }));

  // "None" is put in before the names, so the duplicate test below covers it too: a stored
  // watermark called "none" gets the keyword "none_2".
  PpdOption watermark{"Watermark", "Watermark", "Watermark", false, {{kNone, "None", "none"}}, nullptr};
  for (const std::string& name : watermarks) {
    if (name.empty()) continue;
    std::string keyword = WatermarkKeyword(name);
    const auto taken = [&](const std::string& k) {
      return std::any_of(watermark.choices.begin(), watermark.choices.end(),
                         [&](const PpdChoice& c) { return rh5k::platform::text::EqualsNoCase(c.keyword, k); });
    };
    // Keywords are compared without regard to case. "Draft Copy" and "Draft/Copy" both give
    // "Draft_Copy", so the second becomes "Draft_Copy_2". Each try starts again from the name, so
    // suffixes do not pile up, and cutting to 36 characters leaves room for the underscore and
    // three digits within 40.
    for (int n = 2; taken(keyword); ++n)
      keyword = WatermarkKeyword(name).substr(0, kKeywordMaxChars - 4) + "_" + std::to_string(n);
    // Text and value keep the full name, so the watermark is still found by its real name when its
    // keyword was altered or cut.
    watermark.choices.push_back({keyword, name, name});
  }
  // Copies the finished choices, so this has to follow the loop above. The record holds the
  // watermark's name, not its keyword, hence the match on `value`; a name no longer in the list
  // reads as "None".
  watermark.current = [choices = watermark.choices](const ENVIRONMENT& r) {
    const std::string name = r.GetText(fld::wmName);
    for (const auto& c : choices)
      if (c.value == name) return c.keyword;
    return std::string(kNone);
  };
  options.push_back(std::move(watermark));
  // Its own keyword: PPD keywords must not share a prefix.
  options.push_back(Boolean("FirstPageWatermark", "Watermark on the First Page Only",
                            [](const ENVIRONMENT& r) { return r.Get(fld::WMBGApply) == kWMApplyFirstPage; },
                            "WatermarkFirstPageOnly"));
  return options;
}

// On false `out` is left untouched. BuildJobSettings takes false for an option that has a print
// option name to mean an unknown choice, and then passes on the choice's text.
bool ChoiceToPrintOption(const PpdOption& option, std::string_view choice, PrintOption& out) {
  if (option.printOption.empty()) return false;
  for (const auto& c : option.choices) {
    if (c.keyword != choice) continue;
    out = {option.printOption, c.value};
    return true;
  }
  return false;
}

// Has to be asked before ChoiceToPrintOption, which would hand out the empty value as a setting.
// Of the options built here this holds for TwoSidedMode's "Standard"; Resolution's value is empty
// too, but its missing print option name makes the answer false.
bool ChoiceLeavesRecord(const PpdOption& option, std::string_view choice) {
  for (const auto& c : option.choices)
    if (c.keyword == choice) return !option.printOption.empty() && c.value.empty();
  return false;
}

}  // namespace rh5k::cups
