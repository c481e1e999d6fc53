// rh5k printer query: asks a queue's printer what it has and keeps the answer
// where the driver and the preferences read it.
#include <algorithm>
#include <cstdio>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/paths.h"
#include "hosts/cli/command.h"
#include "hosts/cli/printable.h"
#include "hosts/cli/printer_query.h"
#include "platform/system.h"
#include "settings/capability.h"
#include "settings/tables.h"
#include "ui/capability.h"

namespace rh5k::cli {

namespace {

// Added to a paper's type number to form the code of the same paper fed long edge first.
constexpr int kLongEdgeFirst = 128;

struct FeatureName {
  int code;
  std::string_view words;
};
// Codes missing from this table still appear, as bare numbers, through FeatureWords.
constexpr FeatureName kFeatureNames[] = {
    {4, "LSU"},
    {5, "compression mode 3"},
    {7, "orientation command"},
    {8, "compression mode 0"},
};

// Looks a code up twice per row, plain and with kLongEdgeFirst added: a row with paper_type 9
// answers to 9 and to 137. The row with code 0 ends the table. A code no row knows is shown by its
// number, so nothing the printer reported is dropped.
std::string PaperName(int code) {
  for (const PAPERFORMAT& p : PaperTable()) {
    if (p.code == 0) break;
    if (p.paper_type == code) return std::string(TableString(p.FormNameID));
    if (p.paper_type + kLongEdgeFirst == code)
      return std::string(TableString(p.FormNameID)) + ", long edge first";
  }
  return "paper code " + std::to_string(code);
}

std::string MediaName(int code) {
  for (const MediaTypeRow& m : MediaTable()) {
    if (m.id == 0) break;
    if (m.mediaCode == code) return std::string(TableString(m.nameID));
  }
  return "media code " + std::to_string(code);
}

std::string FeatureWords(int code) {
  for (const auto& f : kFeatureNames)
    if (f.code == code) return std::to_string(code) + " (" + std::string(f.words) + ")";
  return std::to_string(code);
}

// Takes names from the front of the tray table. Position starts at 0 and the loop stops once it
// exceeds trays, so a value of 2 yields the rows at 0, 1 and 2 if the table has them, and 0 still
// yields the first row.
std::vector<std::string> TrayNames(int trays) {
  std::vector<std::string> names;
  int position = 0;
  for (const PaperTrayRow& t : TrayTable()) {
    if (t.id == 0 || position > trays) break;
    names.emplace_back(TableString(t.nameID));
    ++position;
  }
  return names;
}

std::string Join(const std::vector<std::string>& items) {
  if (items.empty()) return "none";
  std::string out;
  for (const auto& s : items) out += (out.empty() ? "" : ", ") + s;
  return out;
}

// Keeps order and length, so in the JSON output paperNames[i] belongs to paper[i] and
// mediaNames[i] to mediaType[i].
template <typename F>
std::vector<std::string> Map(const std::vector<int>& codes, F f) {
  std::vector<std::string> out;
  for (int c : codes) out.push_back(f(c));
  return out;
}

std::string JsonText(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    // Where char is signed, bytes from 0x80 up would be negative and fall into the control branch
    // below without this cast.
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20) {
      // The escape is six characters plus the terminator, so eight bytes are enough.
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\u%04x", b);
      out += hex;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string JsonNumbers(const std::vector<int>& v) {
  std::string out = "[";
  for (std::size_t i = 0; i < v.size(); ++i) out += (i ? "," : "") + std::to_string(v[i]);
  return out + "]";
}

std::string JsonTexts(const std::vector<std::string>& v) {
  std::string out = "[";
  for (std::size_t i = 0; i < v.size(); ++i) out += (i ? "," : "") + JsonText(v[i]);
  return out + "]";
}

// kNone and any value outside the enumeration both end at the final return.
std::string_view RoadName(ui::QueryRoad road) {
  switch (road) {
    case ui::QueryRoad::kUsb:
      return "usb";
    case ui::QueryRoad::kNetwork:
      return "network";
    case ui::QueryRoad::kNone:
      break;
  }
  return "none";
}

}  // namespace

// Asks the printer, then prints the lists from the shared settings file whether or not it
// answered; only the wording and the exit status differ. Without a path to that file there is
// nowhere to keep or read an answer, so it gives up before asking.
int QueryPrinterCommand(const std::vector<std::string>& args, Io io) {
  std::string name;
  bool json = false;
  for (const std::string& a : args) {
    if (a == "--json") {
      json = true;
    } else if (a.starts_with("-")) {
      io.err << "rh5k printer query: unknown option '" << Printable(a) << "'\n";
      return kExitUsage;
    } else if (name.empty()) {
      name = a;
    } else {
      io.err << "rh5k printer query: expects one NAME\n";
      return kExitUsage;
    }
  }
  if (name.empty()) {
    io.err << "rh5k printer query: expects a printer NAME\n";
    return kExitUsage;
  }
  const std::string ini = MISC_SharedSettingsPath();
  if (ini.empty()) {
    io.err << "rh5k printer query: cannot reach the shared settings file\n";
    return kExitFailure;
  }
  InitCapability(ini);
  ui::WriteTickcount(ini, rh5k::platform::GetTickCount());
  // The outcome tells only whether, how and why not. The lists themselves are read back from the
  // ini file, so the Cap_GetCapability calls have to follow this one.
  const ui::QueryOutcome outcome = ui::QueryPrinter(ini, name);
  const std::vector<int> papers = Cap_GetCapability(ini, kCapPaper);
  const std::vector<int> media = Cap_GetCapability(ini, kCapMediaType);
  const std::vector<int> tray = Cap_GetCapability(ini, kCapTray);
  const std::vector<int> accessories = Cap_GetCapability(ini, kCapAccessory);
  const std::vector<int> features = Cap_GetCapability(ini, kCapFeature);
  // The tray capability is used as a single number, its first entry; an empty list counts as 0.
  const int trays = tray.empty() ? 0 : tray.front();

  if (json) {
    // The name goes through JsonText rather than Printable, so control characters survive as
    // escapes instead of turning into '?'. The error member is present only when the printer did
    // not answer.
    io.out << "{\"printer\":" << JsonText(name) << ",\"asked\":" << (outcome.answered ? "true" : "false")
           << ",\"road\":\"" << RoadName(outcome.road) << "\"";
    if (!outcome.answered) io.out << ",\"error\":" << JsonText(outcome.why);
    io.out << ",\"paper\":" << JsonNumbers(papers) << ",\"paperNames\":" << JsonTexts(Map(papers, PaperName))
           << ",\"mediaType\":" << JsonNumbers(media) << ",\"mediaNames\":" << JsonTexts(Map(media, MediaName))
           << ",\"tray\":" << trays << ",\"trayNames\":" << JsonTexts(TrayNames(trays))
           << ",\"accessory\":" << JsonNumbers(accessories) << ",\"feature\":" << JsonNumbers(features)
           << "}\n";
  } else {
    // Within an answered query, any road other than kUsb is reported as SNMP.
    if (outcome.answered)
      io.out << Printable(name) << ": asked over " << (outcome.road == ui::QueryRoad::kUsb ? "USB" : "SNMP")
             << "\n";
    else
      io.out << Printable(name) << ": not asked; the defaults stand\n";
    io.out << "papers:      " << Join(Map(papers, PaperName)) << "\n"
           << "media types: " << Join(Map(media, MediaName)) << "\n"
           << "trays:       " << trays << " paper sources (" << Join(TrayNames(trays)) << ")\n"
           << "accessories: " << Join(Map(accessories, [](int c) { return std::to_string(c); })) << "\n"
           << "features:    " << Join(Map(features, FeatureWords)) << "\n";
  }
  // Goes to the error stream after the complete output, so a script reading --json still gets one
  // whole object and learns of the failure from the exit status too.
  if (!outcome.answered) {
    io.err << "rh5k printer query: could not ask '" << Printable(name) << "': " << Printable(outcome.why)
           << "; the defaults stand\n";
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace rh5k::cli
