// rh5k watermark: list, add and remove the entries of the watermark store.
#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "foundation/log.h"
#include "foundation/paths.h"
#include "hosts/cli/command.h"
#include "hosts/cli/printable.h"
#include "imaging/wm_edit.h"

namespace rh5k::cli {

namespace {

// Turns a command line into one edit or listing of the watermark store. RunWatermark finds the
// action in the table from Forms, lets Split sort the remaining arguments by the options that
// action allows, and calls its function. The adding functions start from a default entry,
// overwrite what the options name, and hand the finished entry to Add, so a refused argument
// leaves the store untouched. Describe writes the line for listing, adding and removing alike.
// Usage errors and refusals by the store's rules give kExitUsage, while a store that cannot be
// opened or written gives kExitFailure.
constexpr std::string_view kUsage =
    "usage: rh5k watermark list [--json]\n"
    "       rh5k watermark add-text NAME TEXT [--shade 20|40|60|80|100] [--font FACE]\n"
    "                                [--size 1..288] [--bold] [--italic] [--angle 0..360]\n"
    "                                [--repeat]\n"
    "       rh5k watermark add-image NAME PICTURE [--density 0..4] [--size own|tile|fit]\n"
    "                                [--position POSITION]\n"
    "       rh5k watermark remove NAME [--text|--image]\n"
    "\n"
    "Edits the watermark store (wmTanu4k.ini in the data root's Public/Documents)\n"
    "that printing takes its watermarks from: up to 19 text and 9 image watermarks,\n"
    "each with a name of at most 63 characters.\n"
    "\n"
    "  list        both lists, one watermark a line; --json prints them as JSON\n"
    "  add-text    a text printed once in the middle of the page (--repeat: over\n"
    "              the whole page) at an angle, in a shade of grey (per cent)\n"
    "              defaults: --shade 60 --font Arial --size 72 --angle 45\n"
    "  add-image   a picture (BMP, PNG, JPEG or TIFF), stored by its absolute path:\n"
    "              --density 0..4 (default 1), --size own (its own size, the\n"
    "              default), tile (repeated over the page) or fit (to the page);\n"
    "              --position top-left (default), top, top-right, left, center,\n"
    "              right, bottom-left, bottom, bottom-right\n"
    "  remove      the watermarks of that name, of both kinds unless --text or\n"
    "              --image names one\n"
    "\n"
    "Names, texts and paths may not hold '|'. -h, --help shows this help.\n";

constexpr std::string_view kCommand = "rh5k watermark";

// The position of a word is the number stored in the entry: "tile" is 1 and "fit" is 2. Reordering
// the words would change the meaning of stored watermarks, and kSizeText must keep the same order,
// as both are indexed with wResize().
constexpr std::array<std::string_view, 3> kSizeWords = {"own", "tile", "fit"};
constexpr std::array<std::string_view, 3> kSizeText = {"own size", "tiled", "fit to page"};
// Positions run row by row from the top, so "center" is 4 and "bottom-right" is 8. WordIn turns
// the word into this index, and the listing turns it back.
constexpr std::array<std::string_view, kWMPositions> kPositionWords = {
    "top-left", "top", "top-right", "left", "center", "right", "bottom-left", "bottom", "bottom-right"};

// Arguments split into words and options; each form says which options take
// a value.
struct Arguments {
  // Words and values keep the order of the command line. When an option is repeated the values are
  // applied one after the other, so the last one counts.
  std::vector<std::string> words;
  std::vector<std::pair<std::string, std::string>> values;
  std::vector<std::string> flags;
  bool help = false;
};

// Sorts the arguments from index from onwards. A value may follow its option or be joined to it:
// "--size 72" and "--size=72" both give the pair --size and 72. Returns false with error set at
// the first argument that does not fit, and out may then be partly filled.
bool Split(const std::vector<std::string>& args, std::size_t from,
           const std::vector<std::string_view>& valueOptions,
           const std::vector<std::string_view>& flagOptions, Arguments& out, std::string& error) {
  bool optionsEnd = false;
  for (std::size_t i = from; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" is shorter than two characters and so counts as a word, as does everything after
    // "--". That is how a NAME or TEXT starting with a dash can be given.
    if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
      out.words.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnd = true;
      continue;
    }
    if (arg == "-h" || arg == "--help") {
      // Splitting goes on after a help option, so a wrong argument further on is still reported
      // instead of the help.
      out.help = true;
      continue;
    }
    const std::size_t eq = arg.find('=');
    // Without an equals sign eq is npos, and substr then yields the whole argument.
    const std::string name = arg.substr(0, eq);
    if (std::find(valueOptions.begin(), valueOptions.end(), name) != valueOptions.end()) {
      if (eq != std::string::npos) {
        out.values.emplace_back(name, arg.substr(eq + 1));
      } else if (i + 1 < args.size()) {
        // The next argument is taken as the value whatever it looks like: "--angle -5" gives -5,
        // which the range check then refuses instead of an unknown option being reported. The
        // increment keeps the loop from seeing it again.
        out.values.emplace_back(name, args[++i]);
      } else {
        error = name + " needs a value";
        return false;
      }
      continue;
    }
    // A flag takes no value, so "--bold=yes" falls through to the unknown option error.
    if (eq == std::string::npos &&
        std::find(flagOptions.begin(), flagOptions.end(), name) != flagOptions.end()) {
      out.flags.push_back(name);
      continue;
    }
    error = "unknown option '" + arg + "'";
    return false;
  }
  return true;
}

bool HasFlag(const Arguments& a, std::string_view flag) {
  return std::find(a.flags.begin(), a.flags.end(), flag) != a.flags.end();
}

// Accepts the text only if all of it is one decimal number that fits an int. "72pt" stops before
// the end, "+72" and " 72" do not start a number for from_chars, and a number too large sets ec;
// each gives nullopt.
std::optional<int> WholeNumber(std::string_view text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// Both bounds are included. On failure out keeps its old value and error holds the full message.
bool NumberIn(const std::string& option, const std::string& text, int low, int high, int& out,
              std::string& error) {
  const std::optional<int> value = WholeNumber(text);
  if (!value || *value < low || *value > high) {
    error = option + " takes a whole number from " + std::to_string(low) + " to " +
            std::to_string(high) + ", not '" + text + "'";
    return false;
  }
  out = *value;
  return true;
}

// Gives the index of the word in the table, which is also the number to store. The comparison is
// exact, so case matters, and the error lists the table's words so that it follows any change to
// them.
template <std::size_t N>
bool WordIn(const std::string& option, const std::string& text,
            const std::array<std::string_view, N>& words, int& out, std::string& error) {
  for (std::size_t i = 0; i < N; ++i) {
    if (words[i] == text) {
      out = static_cast<int>(i);
      return true;
    }
  }
  error = option + " takes one of";
  for (std::string_view w : words) error += " " + std::string(w);
  error += ", not '" + text + "'";
  return false;
}

std::string_view KindWord(int kind) { return kind == kWMKindText ? "text" : "image"; }

int StoreUnavailable(Io io) {
  io.err << kCommand << ": the watermark store cannot be opened\n";
  return kExitFailure;
}

int StoreNotWritten(Io io) {
  io.err << kCommand << ": the watermark store could not be written\n";
  return kExitFailure;
}

// What the store holds may come from any editor: shown through Printable.
std::string Quoted(std::string_view text) { return "\"" + Printable(text) + "\""; }

std::string StyleText(std::uint16_t style) {
  const bool bold = style & kWMStyleBold, italic = style & kWMStyleItalic;
  if (bold && italic) return "bold italic";
  if (bold) return "bold";
  if (italic) return "italic";
  return "regular";
}

// The padding after the kind word brings both kinds to seven columns, so the names line up. The
// same fields serve both kinds differently: wDensity is the shade of a text but the density of a
// picture. Size and position numbers beyond the tables show as "?", because an index taken from
// the store has to be checked before use.
std::string Describe(int kind, const TyWM& e) {
  std::string line = std::string(KindWord(kind)) + (kind == kWMKindText ? "   " : "  ") +
                     Quoted(e.szName) + "  " + Quoted(e.szString) + "  ";
  if (kind == kWMKindText) {
    line += "shade " + std::to_string(e.wDensity) + ", " + Printable(e.face) + " " +
            std::to_string(e.wFontSize) + ", " + StyleText(e.wStyle) + ", angle " +
            std::to_string(e.wAngleDegree) + ", " +
            (e.wPlacement == kWMPlacementRepeated ? "repeated" : "once");
  } else {
    line += "density " + std::to_string(e.wDensity) + ", " +
            std::string(e.wResize() < kSizeText.size() ? kSizeText[e.wResize()] : "?") + ", " +
            std::string(e.wPosition() < kWMPositions ? kPositionWords[e.wPosition()] : "?");
  }
  return line;
}

std::string Json(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (byte < kFirstPrintable) {
      constexpr std::string_view kHex = "0123456789abcdef";
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

std::string JsonEntry(int kind, const TyWM& e) {
  std::string s = "{\"kind\": " + Json(KindWord(kind)) + ", \"name\": " + Json(e.szName);
  if (kind == kWMKindText) {
    s += ", \"text\": " + Json(e.szString) + ", \"shade\": " + std::to_string(e.wDensity) +
         ", \"font\": " + Json(e.face) + ", \"size\": " + std::to_string(e.wFontSize) +
         ", \"bold\": " + ((e.wStyle & kWMStyleBold) ? "true" : "false") +
         ", \"italic\": " + ((e.wStyle & kWMStyleItalic) ? "true" : "false") +
         ", \"angle\": " + std::to_string(e.wAngleDegree) +
         ", \"repeat\": " + (e.wPlacement == kWMPlacementRepeated ? "true" : "false");
  } else {
    s += ", \"picture\": " + Json(e.szString) + ", \"density\": " + std::to_string(e.wDensity) +
         ", \"size\": " + Json(e.wResize() < kSizeWords.size() ? kSizeWords[e.wResize()] : "?") +
         ", \"position\": " +
         Json(e.wPosition() < kWMPositions ? kPositionWords[e.wPosition()] : "?");
  }
  return s + "}";
}

int List(const Arguments& a, Io io) {
  if (!a.words.empty()) {
    io.err << kCommand << " list: unexpected argument '" << a.words.front() << "'\n";
    return kExitUsage;
  }
  WMList text, image;
  // Both lists are loaded before anything is printed, so a store that fails halfway leaves no
  // partial output.
  if (!LoadWMList(kWMKindText, text) || !LoadWMList(kWMKindImage, image)) return StoreUnavailable(io);
  if (HasFlag(a, "--json")) {
    std::vector<std::string> items;
    for (const WMList* list : {&text, &image})
      for (const TyWM& e : list->entries()) items.push_back(JsonEntry(list->kind, e));
    io.out << "[";
    // Each separator stands before its item, so no comma follows the last one. An empty store
    // prints as [] on one line.
    for (std::size_t i = 0; i < items.size(); ++i) io.out << (i ? ",\n " : "\n ") << items[i];
    io.out << (items.empty() ? "]\n" : "\n]\n");
    return kExitOk;
  }
  // A list without watermarks has a count of 1 here, not 0.
  if (text.count == 1 && image.count == 1) {
    io.out << "no watermarks stored\n";
    return kExitOk;
  }
  for (const WMList* list : {&text, &image})
    for (const TyWM& e : list->entries()) io.out << Describe(list->kind, e) << '\n';
  return kExitOk;
}

// Adds `entry` to its kind's list unless the list is full or has the name.
int Add(int kind, const TyWM& entry, Io io) {
  std::string taken;
  // The "added" line is reached only through kDone. For a name already in use the message shows
  // the name handed back in taken.
  switch (AddWMEntry(kind, entry, taken)) {
    case WMEditResult::kDone:
      break;
    case WMEditResult::kUnavailable:
      return StoreUnavailable(io);
    case WMEditResult::kFull:
      io.err << kCommand << ": the " << KindWord(kind) << " list is full (" << WMMostEntries(kind)
             << " watermarks); remove one first\n";
      return kExitUsage;
    case WMEditResult::kNameTaken:
      io.err << kCommand << ": a " << KindWord(kind) << " watermark named " << Quoted(taken)
             << " exists\n";
      return kExitUsage;
    case WMEditResult::kWriteFailed:
      return StoreNotWritten(io);
  }
  io.out << "added " << Describe(kind, entry) << '\n';
  return kExitOk;
}

int AddText(const Arguments& a, Io io) {
  std::string error;
  if (a.words.size() != 2) {
    io.err << kCommand << " add-text: expects NAME and TEXT\n";
    return kExitUsage;
  }
  TyWM entry = WM_DefaultEntry(kWMKindText);
  entry.szName = a.words[0];
  entry.szString = a.words[1];
  bool ok = CheckWMName(entry.szName, error) &&
            CheckWMText("the text", entry.szString, kWMMaxTextUnits, error);
  // The first failure ends the loop, so its message is the one reported and no later option can
  // set ok again.
  for (const auto& [option, value] : a.values) {
    if (!ok) break;
    int number = 0;
    if (option == "--shade") {
      // The shade must be one of the listed values, not just within their range: 50 is refused
      // although it lies between 40 and 60. WholeNumber is tested first because the dereference
      // after it needs a value.
      ok = WholeNumber(value) &&
           std::find(kWMShades.begin(), kWMShades.end(), *WholeNumber(value)) != kWMShades.end();
      if (!ok) error = "--shade takes 20, 40, 60, 80 or 100, not '" + value + "'";
      else entry.wDensity = static_cast<std::uint16_t>(*WholeNumber(value));
    } else if (option == "--font") {
      ok = CheckWMText("the font", value, kWMMaxFaceUnits, error);
      entry.face = value;
    } else if (option == "--size") {
      ok = NumberIn(option, value, kWMFontSizeMin, kWMFontSizeMax, number, error);
      // After a refused value this stores the untouched 0, which does no harm because the entry is
      // dropped once ok is false.
      entry.wFontSize = static_cast<std::uint16_t>(number);
    } else if (option == "--angle") {
      ok = NumberIn(option, value, 0, kWMAngleMax, number, error);
      entry.wAngleDegree = static_cast<std::uint16_t>(number);
    }
  }
  if (!ok) {
    io.err << kCommand << " add-text: " << error << "\n";
    return kExitUsage;
  }
  // The style bits are added to those of the default entry, so --bold and --italic together give
  // both.
  if (HasFlag(a, "--bold")) entry.wStyle |= kWMStyleBold;
  if (HasFlag(a, "--italic")) entry.wStyle |= kWMStyleItalic;
  if (HasFlag(a, "--repeat")) entry.wPlacement = kWMPlacementRepeated;
  return Add(kWMKindText, entry, io);
}

int AddImage(const Arguments& a, Io io) {
  if (a.words.size() != 2) {
    io.err << kCommand << " add-image: expects NAME and PICTURE\n";
    return kExitUsage;
  }
  TyWM entry = WM_DefaultEntry(kWMKindImage);
  entry.szName = a.words[0];
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(a.words[1], ec);
  // The path is made absolute so that printing from another directory still finds the picture.
  // Normalising works on the text alone: "pics/../logo.png" given in /srv is stored as
  // /srv/logo.png, without following links. If the current directory cannot be had, the path stays
  // as typed.
  entry.szString = ec ? a.words[1] : absolute.lexically_normal().string();
  std::string error;
  bool ok = CheckWMName(entry.szName, error) &&
            CheckWMText("the picture's path", entry.szString, kWMMaxPathUnits, error);
  for (const auto& [option, value] : a.values) {
    if (!ok) break;
    int number = 0;
    if (option == "--density") {
      ok = NumberIn(option, value, 0, kWMImageDensityMax, number, error);
      entry.wDensity = static_cast<std::uint16_t>(number);
    } else if (option == "--size") {
      ok = WordIn(option, value, kSizeWords, number, error);
      // For an image entry the size word's number goes into wFontSize and, below, the position's
      // into wStyle, fields which a text entry uses for its point size and its bold and italic
      // bits.
      entry.wFontSize = static_cast<std::uint16_t>(number);
    } else if (option == "--position") {
      ok = WordIn(option, value, kPositionWords, number, error);
      entry.wStyle = static_cast<std::uint16_t>(number);
    }
  }
  // The picture is looked at only once name, path and options have passed. With ec given, a path
  // that cannot be examined counts as no regular file instead of throwing.
  if (ok && !std::filesystem::is_regular_file(entry.szString, ec)) {
    error = "no picture file " + entry.szString;
    ok = false;
  }
  if (ok && !WMPictureReadable(entry.szString)) {
    error = "cannot read " + entry.szString + " as a picture (BMP, PNG, JPEG or TIFF)";
    ok = false;
  }
  if (!ok) {
    io.err << kCommand << " add-image: " << error << "\n";
    return kExitUsage;
  }
  return Add(kWMKindImage, entry, io);
}

int Remove(const Arguments& a, Io io) {
  if (a.words.size() != 1) {
    io.err << kCommand << " remove: expects one NAME\n";
    return kExitUsage;
  }
  const std::string& name = a.words[0];
  const bool onlyText = HasFlag(a, "--text"), onlyImage = HasFlag(a, "--image");
  if (onlyText && onlyImage) {
    io.err << kCommand << " remove: --text and --image exclude each other\n";
    return kExitUsage;
  }
  // Without a flag both kinds are searched, texts first. Each kind is a separate edit of the
  // store, so text removals are done and printed before the image list is touched, and they stand
  // if the second edit fails.
  std::vector<int> kinds;
  if (!onlyImage) kinds.push_back(kWMKindText);
  if (!onlyText) kinds.push_back(kWMKindImage);

  int removed = 0;
  for (int kind : kinds) {
    std::vector<TyWM> removedEntries;
    switch (RemoveWMEntries(kind, name, removedEntries)) {
      case WMEditResult::kDone:
        break;
      case WMEditResult::kUnavailable:
        return StoreUnavailable(io);
      case WMEditResult::kFull:
      case WMEditResult::kNameTaken:
      case WMEditResult::kWriteFailed:
        return StoreNotWritten(io);
    }
    // One name may take out several entries, and each is shown in full, so the user can see what
    // to add again after a mistake.
    for (const TyWM& e : removedEntries) io.out << "removed " << Describe(kind, e) << '\n';
    removed += static_cast<int>(removedEntries.size());
  }
  if (removed == 0) {
    io.err << kCommand << " remove: no " << (onlyText ? "text " : onlyImage ? "image " : "")
           << "watermark named " << Quoted(name) << "\n";
    return kExitUsage;
  }
  return kExitOk;
}

// One action with the options Split lets through for it. The names must agree with those the run
// function compares: an option listed here but not handled there would be accepted and have no
// effect.
struct Form {
  std::string_view word;
  std::vector<std::string_view> valueOptions;
  std::vector<std::string_view> flagOptions;
  int (*run)(const Arguments&, Io);
};

// The table is built on the first call and lives until the program ends, so references and
// iterators into it stay valid.
const std::vector<Form>& Forms() {
  static const std::vector<Form> forms = {
      {"list", {}, {"--json"}, List},
      {"add-text",
       {"--shade", "--font", "--size", "--angle"},
       {"--bold", "--italic", "--repeat"},
       AddText},
      {"add-image", {"--density", "--size", "--position"}, {}, AddImage},
      {"remove", {}, {"--text", "--image"}, Remove},
  };
  return forms;
}

}  // namespace

int RunWatermark(const std::vector<std::string>& args, Io io) {
  if (args.empty()) {
    io.err << kUsage;
    return kExitUsage;
  }
  if (args[0] == "-h" || args[0] == "--help") {
    io.out << kUsage;
    return kExitOk;
  }
  const auto& forms = Forms();
  const auto form = std::find_if(forms.begin(), forms.end(),
                                 [&](const Form& f) { return f.word == args[0]; });
  if (form == forms.end()) {
    io.err << kCommand << ": unknown action '" << args[0] << "'\n" << kUsage;
    return kExitUsage;
  }
  Arguments parsed;
  std::string error;
  // Splitting starts at index 1, as index 0 is the action word already matched.
  if (!Split(args, 1, form->valueOptions, form->flagOptions, parsed, error)) {
    io.err << kCommand << " " << form->word << ": " << error << "\n";
    return kExitUsage;
  }
  if (parsed.help) {
    io.out << kUsage;
    return kExitOk;
  }
  // Logging starts only when an action is about to run; help and usage errors return before it.
  LOG_Init(kLogModuleUI, MISC_SharedSettingsPath());
  return form->run(parsed, io);
}

}  // namespace rh5k::cli
