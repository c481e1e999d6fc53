/*
 * Turns textual print options into changes to a settings record, driven by one table that pairs an
 * option's help text with the function that parses and stores its value. SplitOptionArgument cuts
 * an argument into name and value pairs, and ApplyPrintOption looks a pair up and runs its setter
 * on a copy of the record. SettleNupAndTwoColour belongs after the last option, because it judges
 * a combination that no single setter checks. PrintOptionTable exposes the help part of the same
 * table, so the listing and the accepted names cannot drift apart.
 */
#include "settings/options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <optional>

#include "platform/text.h"
#include "settings/tables.h"

namespace {

constexpr std::size_t kWatermarkNameMaxChars = 63;

using rh5k::platform::text::EqualsNoCase;

// The whole text must be the number: "3x", " 3" and "+3" are refused, as are empty text and values
// too large for int.
std::optional<int> ParseInt(std::string_view text) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// The empty optional keeps unreadable text apart from a clear "no", so callers can reject the one
// and store the other.
std::optional<bool> ParseBool(std::string_view text) {
  for (auto word : {"true", "yes", "on", "1"})
    if (EqualsNoCase(text, word)) return true;
  for (auto word : {"false", "no", "off", "0"})
    if (EqualsNoCase(text, word)) return false;
  return std::nullopt;
}

// The value type is a parameter so that a word list can yield the exact type of the record field
// it feeds.
template <typename T>
struct Choice {
  std::string_view word;
  T value;
};

// The array length is deduced, so adding a word to a list needs no other change. Case is ignored
// and the first match wins.
template <typename T, std::size_t N>
std::optional<T> Pick(const Choice<T> (&choices)[N], std::string_view text) {
  for (const auto& c : choices)
    if (EqualsNoCase(c.word, text)) return c.value;
  return std::nullopt;
}

using Setter = std::function<bool(ENVIRONMENT&, std::string_view)>;

// The setter returns false to refuse a value; ApplyPrintOption then builds the error text from
// info.
struct OptionDef {
  PrintOptionInfo info;
  Setter apply;
};

// Integers in a closed range.
Setter IntRange(int lo, int hi, std::function<void(ENVIRONMENT&, int)> set) {
  // Captures by value because the lambda lives on in the option table after the parameters of
  // IntRange are gone.
  return [=](ENVIRONMENT& r, std::string_view v) {
    auto n = ParseInt(v);
    if (!n || *n < lo || *n > hi) return false;
    set(r, *n);
    return true;
  };
}

// Text that is neither a true nor a false word is refused, and that includes the empty value of a
// bare word: "collate" alone fails, "collate=yes" works.
Setter Bool(std::function<void(ENVIRONMENT&, bool)> set) {
  return [=](ENVIRONMENT& r, std::string_view v) {
    auto b = ParseBool(v);
    if (!b) return false;
    set(r, *b);
    return true;
  };
}

// The count is held in a public and a private field; writing both keeps them equal, and the
// DM_COPIES bit marks the public one as in use.
void SetCopies(ENVIRONMENT& r, int n) {
  r.Set(rh5k::settings::fld::dmCopies, static_cast<std::int16_t>(n));
  r.Set(rh5k::settings::fld::Copies, static_cast<std::int16_t>(n));
  r.AddFields(DM_COPIES);
}

void SetOrientation(ENVIRONMENT& r, std::int16_t o) {
  r.Set(rh5k::settings::fld::dmOrientation, o);
  r.Set(rh5k::settings::fld::Orientation, o);
  r.AddFields(DM_ORIENTATION);
}

// For one-sided printing the private Duplex field keeps its previous mode and DuplexEnable alone
// switches it off. Otherwise Duplex gets a plain edge mode, which the "Duplex" option may
// overwrite afterwards.
void SetSides(ENVIRONMENT& r, std::int16_t dmDuplex) {
  r.Set(rh5k::settings::fld::dmDuplex, dmDuplex);
  r.AddFields(DM_DUPLEX);
  r.Set(rh5k::settings::fld::DuplexEnable, dmDuplex == DMDUP_SIMPLEX ? 0 : 1);
  if (dmDuplex != DMDUP_SIMPLEX)
    r.Set(rh5k::settings::fld::Duplex, dmDuplex == DMDUP_HORIZONTAL ? kDuplexShortEdge : kDuplexLongEdge);
}

// Looks among the standard media names first, then among the table's own names. Alias ids are
// returned without a table check, so each one listed here needs a row in PaperTable():
// SetTablePaper indexes with the result of FindPaperIndex directly.
std::optional<std::int16_t> TablePaper(std::string_view text) {
  static const Choice<std::int16_t> aliases[] = {
      {"iso_a4_210x297mm", kPaperA4},   {"iso_a5_148x210mm", kPaperA5},
      {"iso_a6_105x148mm", kPaperA6},   {"jis_b5_182x257mm", kPaperB5},
      {"jis_b6_128x182mm", kPaperB6},   {"na_letter_8.5x11in", kPaperLetter},
      {"na_legal_8.5x14in", kPaperLegal},
  };
  if (auto id = Pick(aliases, text)) return id;
  auto id = PaperIdFromName(text);
  if (!id || *id == kPaperUser || FindPaperIndex(*id) < 0) return std::nullopt;
  return id;
}

// "Custom.WIDTHxLENGTHmm" (or in, cm) as CUPS names a custom size; 0.1 mm out.
std::optional<std::pair<int, int>> CustomSize(std::string_view text) {
  constexpr std::string_view prefix = "custom.";
  // A bare "Custom." with nothing after it is refused here as well.
  if (text.size() <= prefix.size() || !EqualsNoCase(text.substr(0, prefix.size()), prefix))
    return std::nullopt;
  std::string rest(text.substr(prefix.size()));
  // Also the unit when no suffix is given.
  double perUnit = 10.0;  // mm -> 0.1 mm
  // A test with side effects: on a hit it cuts the unit off rest and sets the factor.
  auto endsWith = [&](std::string_view unit, double factor) {
    if (rest.size() > unit.size() && EqualsNoCase(std::string_view(rest).substr(rest.size() - unit.size()), unit)) {
      rest.resize(rest.size() - unit.size());
      perUnit = factor;
      return true;
    }
    return false;
  };
  // Stops at the first unit found, so one suffix at most is removed. "Custom.8.5x11in" leaves
  // "8.5x11" with factor 254, which makes 2159 x 2794.
  endsWith("mm", 10.0) || endsWith("cm", 100.0) || endsWith("in", 254.0);
  auto x = rest.find_first_of("xX");
  if (x == std::string::npos) return std::nullopt;
  // std::stod throws on text without a number and on values out of range; both end as an empty
  // result.
  try {
    std::size_t used = 0;
    double w = std::stod(rest.substr(0, x), &used);
    // The number must reach right up to the x, so stray characters after the width are refused;
    // the length is held to the same rule below.
    if (used != x) return std::nullopt;
    std::string lengthText = rest.substr(x + 1);
    double l = std::stod(lengthText, &used);
    if (used != lengthText.size()) return std::nullopt;
    // Rounds rather than truncates: 8.27 in is 2100.58 and becomes 2101.
    return std::pair{static_cast<int>(std::lround(w * perUnit)),
                     static_cast<int>(std::lround(l * perUnit))};
  } catch (...) {
    return std::nullopt;
  }
}

// The id must have a row in the table. Sizes go from 0.01 mm to 0.1 mm, so 21000 is stored as
// 2100. DM_PAPERSIZE is the one bit added, as the id itself names the size; a custom size in
// SetMedia also adds the width and length bits.
void SetTablePaper(ENVIRONMENT& r, std::int16_t id) {
  const auto& row = PaperTable()[FindPaperIndex(id)];
  r.Set(rh5k::settings::fld::dmPaperSize, id);
  r.Set(rh5k::settings::fld::dmPaperWidth, static_cast<std::int16_t>(row.PaperWidth / 10));
  r.Set(rh5k::settings::fld::dmPaperLength, static_cast<std::int16_t>(row.PaperLength / 10));
  r.Set(rh5k::settings::fld::SavedPaperSize, id);
  r.AddFields(DM_PAPERSIZE);
}

// A name from the table wins; the "Custom." form is tried afterwards. Limits are inclusive and in
// 0.1 mm, and they are checked before the first write and before the casts to 16 bits.
bool SetMedia(ENVIRONMENT& r, std::string_view v) {
  if (auto id = TablePaper(v)) {
    SetTablePaper(r, *id);
    return true;
  }
  auto size = CustomSize(v);
  if (!size) return false;
  auto [w, l] = *size;
  if (w < kCustomWidthMin || w > kCustomWidthMax || l < kCustomLengthMin || l > kCustomLengthMax)
    return false;
  r.Set(rh5k::settings::fld::dmPaperSize, kPaperUser);
  r.Set(rh5k::settings::fld::dmPaperWidth, static_cast<std::int16_t>(w));
  r.Set(rh5k::settings::fld::dmPaperLength, static_cast<std::int16_t>(l));
  r.Set(rh5k::settings::fld::SavedPaperSize, kPaperUser);
  r.AddFields(DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH);
  return true;
}

// Built once, on the first call. The order here is the order of the listing and of the names in
// error messages. Lookup stops at the first matching name, so a second entry with the same name
// would not be reached.
const std::vector<OptionDef>& Options() {
  static const std::vector<OptionDef> options = {
      {{"copies", "1..999", "number of copies (also -n N)"},
       IntRange(kCopiesMin, kCopiesMax, SetCopies)},
      {{"collate", "true, false", "collate copies"},
       Bool([](ENVIRONMENT& r, bool b) {
         r.Set(rh5k::settings::fld::dmCollate, b ? 1 : 0);
         r.Set(rh5k::settings::fld::Collate, b ? 1 : 0);
         r.AddFields(DM_COLLATE);
       })},
      {{"number-up", "1, 2, 4, 6, 9, 16", "pages per sheet"},
       [](ENVIRONMENT& r, std::string_view v) {
         auto n = ParseInt(v);
         static constexpr int kAllowed[] = {1, 2, 4, 6, 9, 16};
         // The counts are listed one by one because a range would let through 3 or 8, for which
         // Lib_GetNUPLayout has no page order.
         if (!n || std::find(std::begin(kAllowed), std::end(kAllowed), *n) == std::end(kAllowed))
           return false;
         r.Set(rh5k::settings::fld::NUP, static_cast<DWORD>(*n));
         return true;
       }},
      {{"number-up-layout", "lrtb, tblr, rltb, tbrl",
        "order of the pages on a sheet: rows left to right, columns from the left, "
        "rows right to left, columns from the right"},
       [](ENVIRONMENT& r, std::string_view v) {
         // The numbers are the style values 1..4 that Lib_GetNUPLayout turns into table rows, so
         // they must change together with those tables.
         static const Choice<DWORD> styles[] = {
             {"lrtb", 1}, {"tblr", 2}, {"rltb", 3}, {"tbrl", 4}};
         auto s = Pick(styles, v);
         if (!s) return false;
         r.Set(rh5k::settings::fld::NUPLayoutStyle, *s);
         return true;
       }},
      {{"page-border", "none, single, dashed", "frame around each page of an N-up sheet"},
       [](ENVIRONMENT& r, std::string_view v) {
         static const Choice<DWORD> borders[] = {
             {"none", kNUPBorderNone}, {"single", kNUPBorderSolid}, {"dashed", kNUPBorderDashed}};
         auto b = Pick(borders, v);
         if (!b) return false;
         r.Set(rh5k::settings::fld::NUPBorder, *b);
         return true;
       }},
      {{"sides", "one-sided, two-sided-long-edge, two-sided-short-edge", "two-sided printing"},
       [](ENVIRONMENT& r, std::string_view v) {
         // DMDUP_VERTICAL is binding on the long edge and DMDUP_HORIZONTAL on the short one.
         static const Choice<std::int16_t> sides[] = {{"one-sided", DMDUP_SIMPLEX},
                                                      {"two-sided-long-edge", DMDUP_VERTICAL},
                                                      {"two-sided-short-edge", DMDUP_HORIZONTAL}};
         auto s = Pick(sides, v);
         if (!s) return false;
         SetSides(r, *s);
         return true;
       }},
      {{"media", "A4, A5, A6, B5, B6, Letter, Legal, Custom.WIDTHxLENGTHmm (76..215.9 x 127..2000 mm)",
        "paper size"},
       SetMedia},
      {{"orientation-requested", "3 (portrait), 4 (landscape)", "orientation of the pages"},
       [](ENVIRONMENT& r, std::string_view v) {
         auto n = ParseInt(v);
         // The reversed orientations 5 and 6 of IPP are refused rather than mapped to the nearest
         // one.
         if (!n || (*n != 3 && *n != 4)) return false;
         SetOrientation(r, *n == 3 ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE);
         return true;
       }},
      {{"landscape", "", "same as orientation-requested=4"},
       [](ENVIRONMENT& r, std::string_view v) {
         // Accepts the bare word or a true value. "landscape=false" is an error and is not read as
         // portrait.
         if (!v.empty() && !ParseBool(v).value_or(false)) return false;
         SetOrientation(r, DMORIENT_LANDSCAPE);
         return true;
       }},
      {{"portrait", "", "same as orientation-requested=3"},
       [](ENVIRONMENT& r, std::string_view v) {
         if (!v.empty() && !ParseBool(v).value_or(false)) return false;
         SetOrientation(r, DMORIENT_PORTRAIT);
         return true;
       }},
      {{"outputorder", "normal, reverse", "print the last page first"},
       [](ENVIRONMENT& r, std::string_view v) {
         static const Choice<DWORD> orders[] = {{"normal", 0}, {"reverse", 1}};
         auto o = Pick(orders, v);
         if (!o) return false;
         r.Set(rh5k::settings::fld::ReverseOrder, *o);
         return true;
       }},
      {{"scaling", "25..400", "scale the pages, in percent"},
       IntRange(kScaleMin, kScaleMax,
                // The driver multiplies the public and the private scale: only
                // the private one is set, as the Layout page does.
                [](ENVIRONMENT& r, int n) {
                  r.Set(rh5k::settings::fld::ScaleRatio, static_cast<std::int16_t>(n));
                  // Needed along with the ratio, since the record may still be set to fit a paper.
                  // FitToPaper writes the same field, so the later of the two options decides.
                  r.Set(rh5k::settings::fld::ScaleOption, kScaleOptionRatio);
                })},
      {{"Density", "1..7", "print density, light 1 to dark 7"},
       IntRange(kDensityMin, kDensityMax,
                [](ENVIRONMENT& r, int n) { r.Set(rh5k::settings::fld::Density, static_cast<DWORD>(n)); })},
      {{"TonerSave", "true, false", "economy printing"},
       Bool([](ENVIRONMENT& r, bool b) { r.Set(rh5k::settings::fld::TonerSaving, b ? 1 : 0); })},
      {{"Negative", "true, false", "print the page inverted, white on black"},
       Bool([](ENVIRONMENT& r, bool b) { r.Set(rh5k::settings::fld::Negative, b ? 1 : 0); })},
      {{"QualityMode", "0, 1, 2", "image-quality mode"},
       IntRange(0, 2, [](ENVIRONMENT& r, int n) {
         r.Set(rh5k::settings::fld::QualityMode, static_cast<std::int16_t>(n));
       })},
      {{"TextAsBlack", "true, false", "print text in black"},
       Bool([](ENVIRONMENT& r, bool b) { r.Set(rh5k::settings::fld::TextAsBlack, b ? 1 : 0); })},
      {{"TwinColor", "true, false", "two-colour (black and red) printing"},
       Bool([](ENVIRONMENT& r, bool b) { r.Set(rh5k::settings::fld::TwinColorEnable, b ? 1 : 0); })},
      {{"InputSlot", "Auto, Manual, Main, Tray2", "paper source"},
       [](ENVIRONMENT& r, std::string_view v) {
         static const Choice<std::int16_t> slots[] = {
             {"auto", kTrayAuto}, {"manual", kTrayManual}, {"main", kTrayMain}, {"tray2", kTray2}};
         auto s = Pick(slots, v);
         // Words of the list come first; other text may still be a name known to the tray table.
         if (!s) s = TrayIdFromName(v);
         // A row being found is not enough: its id must equal the one asked for, or the option
         // would accept a tray that the table does not list. The negative index is ruled out
         // before the table is read.
         if (!s || LocatePaperTray(*s) < 0 || TrayTable()[LocatePaperTray(*s)].id != *s)
           return false;
         r.Set(rh5k::settings::fld::dmDefaultSource, *s);
         r.AddFields(DM_DEFAULTSOURCE);
         return true;
       }},
      {{"MediaType", "Plain, Thin, Thick, Laser, Bond, PostCard, Envelope", "paper type"},
       [](ENVIRONMENT& r, std::string_view v) {
         static const Choice<DWORD> types[] = {{"postcard", kMediaPostCard}};
         auto m = Pick(types, v);
         if (!m) m = MediaIdFromName(v);
         // The same comparison as for trays: the row found must carry the requested id, otherwise
         // the value is refused.
         if (!m || MediaTable()[LocateMediaType(*m)].id != static_cast<std::int16_t>(*m))
           return false;
         r.Set(rh5k::settings::fld::dmMediaType, *m);
         r.AddFields(DM_MEDIATYPE);
         return true;
       }},
      {{"Duplex", "None, LongEdge, ShortEdge, Manual, Booklet, BookletNoReduction",
        "two-sided mode, including manual duplex and booklets"},
       [](ENVIRONMENT& r, std::string_view v) {
         static const Choice<std::int16_t> modes[] = {{"none", 0},
                                                      {"longedge", kDuplexLongEdge},
                                                      {"shortedge", kDuplexShortEdge},
                                                      {"manual", kDuplexManual},
                                                      {"booklet", kDuplexBooklet},
                                                      {"bookletnoreduction", kDuplexBookletNoReduction}};
         auto m = Pick(modes, v);
         if (!m) return false;
         if (*m == 0) {
           SetSides(r, DMDUP_SIMPLEX);
         } else {
           // SetSides has to run first because it stores a plain edge mode in Duplex; the line
           // after it then puts in the exact one. For "booklet" the public field becomes
           // DMDUP_VERTICAL, DuplexEnable 1 and Duplex kDuplexBooklet. In the opposite order
           // manual and booklet modes would be lost.
           SetSides(r, *m == kDuplexShortEdge ? DMDUP_HORIZONTAL : DMDUP_VERTICAL);
           r.Set(rh5k::settings::fld::Duplex, *m);
         }
         return true;
       }},
      {{"FitToPaper", "A4, A5, A6, B5, B6, Letter, Legal", "scale each page to fit this paper"},
       [](ENVIRONMENT& r, std::string_view v) {
         auto id = TablePaper(v);
         if (!id) return false;
         // The percentage in ScaleRatio is left as it is; this option changes the mode and the
         // target paper.
         r.Set(rh5k::settings::fld::ScaleOption, kScaleOptionFitToPage);
         r.Set(rh5k::settings::fld::ScaleToPage, *id);
         return true;
       }},
      {{"CenterImage", "true, false", "centre the scaled page on the paper"},
       Bool([](ENVIRONMENT& r, bool b) { r.Set(rh5k::settings::fld::CenterImage, b ? 1 : 0); })},
      {{"WaitTimeout", "60..1800", "seconds the printer waits for the rest of a job"},
       IntRange(kWaitTimeoutMin, kWaitTimeoutMax, [](ENVIRONMENT& r, int n) {
         r.Set(rh5k::settings::fld::WaitTimeout, static_cast<WORD>(n));
       })},
      {{"Watermark", "a watermark name (under 64 characters, no '|'), or none",
        "watermark printed on the pages"},
       [](ENVIRONMENT& r, std::string_view v) {
         // Ends in the same state as an empty value: the name field is cleared.
         if (EqualsNoCase(v, "none")) v = {};
         if (v.find('|') != std::string_view::npos) return false;
         // Count characters, not bytes: the field holds UTF-16 units.
         std::size_t chars = 0;
         // UTF-8 continuation bytes add nothing, a lead byte from 0xF0 up adds 2 for its surrogate
         // pair, and other bytes add 1. An accented letter of two bytes therefore counts 1 and an
         // emoji of four bytes counts 2.
         for (unsigned char c : v) chars += (c & 0xC0) != 0x80 ? (c >= 0xF0 ? 2 : 1) : 0;
         if (chars > kWatermarkNameMaxChars) return false;
         r.SetText(rh5k::settings::fld::wmName, v);
         return true;
       }},
      {{"WatermarkFirstPageOnly", "true, false", "watermark on the first page only"},
       Bool([](ENVIRONMENT& r, bool b) {
         r.Set(rh5k::settings::fld::WMBGApply, b ? kWMApplyFirstPage : kWMApplyEveryPage);
       })},
  };
  return options;
}

}  // namespace

const std::vector<PrintOptionInfo>& PrintOptionTable() {
  // Copies the help part of the options once; the returned reference stays valid for later calls.
  static const std::vector<PrintOptionInfo> table = [] {
    std::vector<PrintOptionInfo> t;
    for (const auto& o : Options()) t.push_back(o.info);
    return t;
  }();
  return table;
}

// Appends to out and leaves entries already there in place. Pairs are added as they are read, so
// after a failure out may hold those that came before the bad word. For copies=2 Watermark="Top
// Secret" it adds two pairs, the second with the blank inside its value.
bool SplitOptionArgument(std::string_view argument, std::vector<PrintOption>& out,
                         std::string& error) {
  std::size_t i = 0;
  while (i < argument.size()) {
    while (i < argument.size() && argument[i] == ' ') ++i;
    // Trailing blanks end the scan here instead of producing an option without a name.
    if (i >= argument.size()) break;
    std::size_t end = i;
    std::string word;
    // Values may be quoted to hold blanks: Watermark="Top Secret".
    char quote = 0;
    // Quotes may open anywhere in a word and are dropped from the result. Inside one kind the
    // other is an ordinary character, so "it's" in double quotes keeps its apostrophe.
    for (; end < argument.size(); ++end) {
      char c = argument[end];
      if (quote) {
        if (c == quote) quote = 0;
        else word += c;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == ' ') {
        break;
      } else {
        word += c;
      }
    }
    // The text ran out inside a quote, so the blanks swallowed since then may have been meant as
    // separators; the argument is refused.
    if (quote) {
      error = "unterminated quote in option '" + std::string(argument) + "'";
      return false;
    }
    auto eq = word.find('=');
    if (eq == 0) {
      error = "option '" + word + "' has no name";
      return false;
    }
    // The first '=' splits the word, so a=b=c gives the value "b=c". A word without one gets an
    // empty value, which "landscape" and "portrait" accept.
    if (eq == std::string::npos)
      out.push_back({word, ""});
    else
      out.push_back({word.substr(0, eq), word.substr(eq + 1)});
    i = end;
  }
  return true;
}

// Names are compared without regard to case, but the messages use the table's spelling. The error
// text is written on failure and left untouched on success.
bool ApplyPrintOption(ENVIRONMENT& record, const PrintOption& option, std::string& error) {
  for (const auto& o : Options()) {
    if (!EqualsNoCase(o.info.name, option.name)) continue;
    // Setters may write several fields; working on a copy means that a refused value cannot leave
    // the caller's record half changed.
    ENVIRONMENT trial = record;
    if (!o.apply(trial, option.value)) {
      error = "bad value '" + option.value + "' for option " + std::string(o.info.name) +
              "; valid values: " +
              (o.info.values.empty() ? std::string("none (a plain word)") : std::string(o.info.values));
      return false;
    }
    record = trial;
    return true;
  }
  error = "unknown option '" + option.name + "'; valid options:";
  for (const auto& o : Options()) error += " " + std::string(o.info.name);
  return false;
}

bool OptionIs(const PrintOption& option, std::string_view name) {
  return EqualsNoCase(option.name, name);
}

// Covers the options that write the paper or orientation fields. FitToPaper is left out although
// it names a paper, because it changes the scaling target and not dmPaperSize.
bool FixesPaper(const PrintOption& option) {
  for (std::string_view name : {"media", "orientation-requested", "landscape", "portrait"})
    if (OptionIs(option, name)) return true;
  return false;
}

// Does nothing unless more than one page per sheet meets two-colour printing. If twoColourAsked is
// set, the clash is an error and the record stays as it is. Otherwise number-up wins and
// two-colour is switched off: NUP 4 with TwinColorEnable 1 ends as 4 and 0.
bool SettleNupAndTwoColour(ENVIRONMENT& record, bool twoColourAsked, std::string& error) {
  if (record.Get(rh5k::settings::fld::NUP) <= 1 || record.Get(rh5k::settings::fld::TwinColorEnable) == 0) return true;
  if (twoColourAsked) {
    error = "number-up and two-colour printing (TwinColor=true) exclude each other";
    return false;
  }
  record.Set(rh5k::settings::fld::TwinColorEnable, 0);
  return true;
}
