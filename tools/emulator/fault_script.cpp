/*
 * Turns script text into a Script. ParseScript cuts the text into lines, strips comments and outer
 * blanks, and hands each line to a fresh LineParser, which splits it into words and reads them
 * left to right through one cursor. Statements about trays, toner and capabilities change
 * script.state at once, while a fault is appended to script.faults. Order therefore matters: a
 * fault can name only a tray that exists by then, from the defaults or an earlier line. The first
 * bad line ends the parse, and what earlier lines put into the caller's Script stays there.
 */
#include "tools/emulator/fault_script.h"

#include <array>
#include <cctype>
#include <charconv>
#include <optional>
#include <sstream>

namespace rh5k::emulator {

namespace {

// The position of a name is the value stored in Fault::where, so reordering the list changes what
// a script word selects: rear is 1, duplex-under is 4.
constexpr std::array<std::string_view, 5> kJamNames = {"front", "rear", "duplex-guide",
                                                       "duplex-rear", "duplex-under"};
constexpr std::array<std::string_view, kCoverLocations> kCoverNames = {"front", "rear",
                                                                       "duplex-rear"};
// Nothing ties this text to the parser, so a statement added to LineParser has to be described
// here by hand.
constexpr std::string_view kHelp =
    "script lines (one a line, '#' starts a comment):\n"
    "  tray N paper CODE [quantity Q]  load tray N (0 manual, 1 main, 2 tray 2) with\n"
    "                                  firmware paper CODE (2 A4, 3 A5, 15 Letter, 16 Legal)\n"
    "  toner low                       report toner low from the start\n"
    "  capability KEY [V ...]          what the configuration query reports under KEY\n"
    "                                  (MARGIN TRAY ACCESSORY RESOLUTION PERSONALITY\n"
    "                                  COLORMODE BITDEPTH PAPER MEDIATYPE FEATURE), e.g.\n"
    "                                  capability PAPER 2 3 4 12; no values: none\n"
    "  FAULT WHEN [END]\n"
    "    FAULT  jam [front|rear|duplex-guide|duplex-rear|duplex-under]\n"
    "           cover-open [front|rear|duplex-rear]\n"
    "           mismatch tray N      tray N reports another paper than the job's\n"
    "           tray-open tray N | tray-empty tray N | toner-empty\n"
    "           cancel               the printer cancels the job it prints\n"
    "           store-rename         the printer stored the job under another name\n"
    "           store-full           the printer's job store is full\n"
    "    WHEN   at-start | before-page N  (pages counted from the start of a connection)\n"
    "    END    clear-after D | for D    D like 5s or 500ms\n"
    "           until continue           ends when the host sends the held page anyway\n"
    "                                    (its Continue, or its own wait for wrong paper)\n"
    "           nothing                  holds until the connection ends\n"
    "  e.g.  jam before-page 3 clear-after 5s\n"
    "        mismatch tray 1 before-page 2 until continue\n"
    "        cover-open at-start for 2s\n";

// Succeeds only when the whole word is one number in the range of T. from_chars skips no blanks
// and takes no plus sign, and for an unsigned T no minus sign either, so "-1" as a page number
// fails instead of wrapping, and "3x" fails because end stops before the x.
template <typename T>
std::optional<T> Number(std::string_view s) {
  T v{};
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Splits at the first character that is not a digit: "5s" gives 5 and "s", hence 5000 ms. A bare
// number is refused for lack of a unit, and so is "1.5s", whose unit would be ".5s". Zero is
// accepted.
std::optional<std::chrono::milliseconds> Duration(std::string_view s) {
  std::size_t unit = s.find_first_not_of("0123456789");
  if (unit == 0 || unit == std::string_view::npos) return std::nullopt;
  const auto n = Number<std::uint64_t>(s.substr(0, unit));
  if (!n) return std::nullopt;
  const std::string_view u = s.substr(unit);
  // Seconds are held against the limit (86400 for 24 hours) before they are multiplied, so a huge
  // number cannot overflow into a small, acceptable one.
  std::uint64_t ms = 0;
  if (u == "ms")
    ms = *n;
  else if (u == "s" && *n <= kMaxFaultDuration.count() / 1000)
    ms = *n * 1000;
  else if (u == "s")
    return std::nullopt;
  else
    return std::nullopt;
  if (ms > static_cast<std::uint64_t>(kMaxFaultDuration.count())) return std::nullopt;
  return std::chrono::milliseconds(ms);
}

template <std::size_t N>
std::optional<std::size_t> IndexOf(const std::array<std::string_view, N>& names,
                                   std::string_view w) {
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == w) return i;
  return std::nullopt;
}

// Good for one Run, since pos_ only moves forward. Errors are returned without a line number,
// which ParseScript puts in front.
class LineParser {
 public:
  LineParser(std::string_view line, Script& script) : script_(script) {
    std::istringstream in{std::string(line)};
    for (std::string w; in >> w;) words_.push_back(w);
    text_ = std::string(line);
  }

  // Empty when the line is fine.
  std::string Run() {
    if (words_.empty()) return {};
    // The reference into words_ stays valid because no word is added after the constructor.
    const std::string& first = Word();
    if (first == "tray") return Tray();
    if (first == "capability") return Capability();
    // Must be exactly these two words; any other toner line ends up at the unknown-statement
    // message.
    if (first == "toner" && Peek() == "low" && words_.size() == 2) {
      script_.state.tonerLow = true;
      return {};
    }
    Fault f;
    f.text = text_;
    if (first == "jam") {
      f.kind = FaultKind::kJam;
      // The location is optional, so the word is consumed only if it is a known name. In "jam
      // before-page 3" the lookup fails, where stays 0 (front) and before-page is left for the
      // WHEN step.
      if (auto i = IndexOf(kJamNames, Peek())) f.where = *i, ++pos_;
    } else if (first == "cover-open") {
      f.kind = FaultKind::kCoverOpen;
      if (auto i = IndexOf(kCoverNames, Peek())) f.where = *i, ++pos_;
    } else if (first == "mismatch" || first == "tray-open" || first == "tray-empty") {
      f.kind = first == "mismatch"    ? FaultKind::kMismatch
               : first == "tray-open" ? FaultKind::kTrayOpen
                                      : FaultKind::kTrayEmpty;
      if (Word() != "tray") return "'" + first + "' needs 'tray N'";
      auto t = TrayNumber();
      // At least two words have been consumed here, so the index is valid even when the line stops
      // after "tray".
      if (!t) return "no such tray '" + words_[pos_ - 1] + "'";
      f.where = *t;
    } else if (first == "toner-empty") {
      f.kind = FaultKind::kTonerEmpty;
    } else if (first == "cancel") {
      f.kind = FaultKind::kCancel;
    } else if (first == "store-rename") {
      f.kind = FaultKind::kStoreRename;
    } else if (first == "store-full") {
      f.kind = FaultKind::kStoreFull;
    } else {
      return "unknown statement '" + first + "'";
    }
    const std::string when = Word();
    if (when == "before-page") {
      const auto n = Number<std::size_t>(Word());
      // Zero is refused because beforePage 0 already means the start of the connection.
      if (!n || *n == 0 || *n > kMaxPageNumber) return "before-page needs a page number from 1";
      f.beforePage = *n;
    } else if (when != "at-start") {
      return "expected 'at-start' or 'before-page N', got '" + when + "'";
    }
    // With no END the fault keeps its default of FaultEnd::kConnection, the same as writing
    // "nothing".
    if (pos_ < words_.size()) {
      const std::string end = Word();
      if (end == "clear-after" || end == "for") {
        const auto d = Duration(Word());
        if (!d) return "'" + end + "' needs a duration like 5s or 500ms";
        f.end = FaultEnd::kTime;
        f.duration = *d;
      } else if (end == "until" && Word() == "continue") {
        f.end = FaultEnd::kContinue;
      } else if (end == "nothing") {
        f.end = FaultEnd::kConnection;
      } else {
        return "expected 'clear-after D', 'for D', 'until continue' or 'nothing'";
      }
    }
    // Tests the resulting end and not the word, so "cancel at-start nothing" passes just as
    // "cancel at-start" does.
    if (f.kind == FaultKind::kCancel && f.end != FaultEnd::kConnection)
      return "a cancel ends with its job; it takes no end";
    if (pos_ < words_.size()) return "unexpected '" + words_[pos_] + "'";
    // Appended only once the whole line has been accepted, so a rejected line leaves no half-read
    // fault behind.
    script_.faults.push_back(std::move(f));
    return {};
  }

 private:
  // Past the last word it returns an empty string and leaves pos_ alone. Callers need no separate
  // test for a missing word: the empty one fails their comparison or number check and leads to the
  // right message.
  const std::string& Word() {
    static const std::string kNone;
    return pos_ < words_.size() ? words_[pos_++] : kNone;
  }
  std::string_view Peek() const { return pos_ < words_.size() ? words_[pos_] : std::string_view(); }
  // Checks against the trays known so far: with two trays, number 2 is refused until a "tray 2
  // paper 2" line above has grown the list to three.
  std::optional<std::size_t> TrayNumber() {
    const auto t = Number<std::size_t>(Word());
    if (!t || *t >= script_.state.trays.size()) return std::nullopt;
    return t;
  }

  std::string Tray() {
    const auto t = Number<std::size_t>(Word());
    if (!t || *t >= kMaxTrays) return "tray needs a number below " + std::to_string(kMaxTrays);
    if (Word() != "paper") return "tray N needs 'paper CODE'";
    const auto paper = Number<unsigned>(Word());
    if (!paper || *paper > 255) return "paper needs a code from 0 to 255";
    std::optional<int> quantity;
    if (pos_ < words_.size()) {
      if (Word() != "quantity") return "expected 'quantity Q'";
      quantity = Number<int>(Word());
      if (!quantity || *quantity < 0 || *quantity > kMaxTrayQuantity)
        return "quantity needs a number from 0 to " + std::to_string(kMaxTrayQuantity);
    }
    if (pos_ < words_.size()) return "unexpected '" + words_[pos_] + "'";
    // All words are checked by now, so a bad quantity cannot leave the paper changed. Growing the
    // list gives any tray skipped over its default values.
    auto& trays = script_.state.trays;
    if (trays.size() <= *t) trays.resize(*t + 1);
    trays[*t].paper = static_cast<std::uint8_t>(*paper);
    // Without a quantity the tray keeps the one it had, whether a default or from an earlier line.
    if (quantity) trays[*t].quantity = static_cast<std::int16_t>(*quantity);
    return {};
  }

  std::string Capability() {
    std::string key = Word();
    // Makes KEY case-insensitive, unlike the other script words. The cast is needed because
    // toupper is undefined for the negative values a plain char can hold.
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto index = CapabilityIndex(key);
    if (!index) return "capability needs a KEY: MARGIN, TRAY, ACCESSORY, RESOLUTION, PERSONALITY, "
                       "COLORMODE, BITDEPTH, PAPER, MEDIATYPE or FEATURE";
    std::vector<std::int32_t> values;
    while (pos_ < words_.size()) {
      const auto v = Number<std::int16_t>(Word());
      if (!v) return "capability values are numbers from -32768 to 32767";
      values.push_back(*v);
    }
    // Tried on a copy because the reply has to hold the values of all keys together; a refused
    // line leaves the old set in place. Repeating a key replaces its values, and giving none
    // empties it.
    Capabilities caps = script_.state.capabilities;
    caps[*index] = std::move(values);
    if (!BuildCapabilityReply(caps))
      return "the capabilities do not fit the printer's " + std::to_string(rh5k::wire::kCapReplyMaxBytes) +
             "-byte reply";
    script_.state.capabilities = std::move(caps);
    return {};
  }

  Script& script_;
  std::vector<std::string> words_;
  std::size_t pos_ = 0;
  std::string text_;
};

}  // namespace

bool ParseScript(std::string_view text, Script& script, std::string& error) {
  if (text.size() > kMaxScriptBytes) {
    error = "script larger than " + std::to_string(kMaxScriptBytes) + " bytes";
    return false;
  }
  std::size_t number = 0;
  while (!text.empty()) {
    // Blank and comment lines count too, so the number in an error matches what an editor shows.
    ++number;
    const std::size_t nl = text.find('\n');
    // On a last line without a newline nl is npos, and substr takes all that is left.
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    // Cuts at the first '#', even inside a word. What remains after trimming is also what
    // Fault::text keeps.
    if (const auto hash = line.find('#'); hash != std::string_view::npos)
      line = line.substr(0, hash);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
      line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    const std::string why = LineParser(line, script).Run();
    if (!why.empty()) {
      error = "line " + std::to_string(number) + ": " + why;
      return false;
    }
  }
  return true;
}

std::string_view ScriptHelp() { return kHelp; }

}  // namespace rh5k::emulator
