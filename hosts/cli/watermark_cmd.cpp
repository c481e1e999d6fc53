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
#include "imaging/bmp_convert.h"
#include "imaging/wm_store.h"
#include "platform/folders.h"
#include "platform/system.h"
#include "platform/text.h"
#include "settings/utf.h"

namespace rh5k::cli {

namespace {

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

// Limits of the store, in UTF-16 units where they count characters.
constexpr int kMaxTextEntries = kTextWMSlots - 1;
constexpr int kMaxImageEntries = kImageWMSlots - 1;
constexpr std::size_t kMaxNameUnits = kWMNameUnits - 1;
constexpr std::size_t kMaxTextUnits = kWMStringUnits - 1;
constexpr std::size_t kMaxFaceUnits = kWMFaceUnits - 1;
constexpr std::size_t kMaxPathUnits = kWMPathUnits - 1;
constexpr std::array<int, 5> kShades = {20, 40, 60, 80, 100};
constexpr int kFontSizeMin = 1;
constexpr int kFontSizeMax = 288;
constexpr int kAngleMax = 360;
constexpr int kImageDensityMax = 4;
constexpr std::uint16_t kStyleBold = 0x1;
constexpr std::uint16_t kStyleItalic = 0x2;
constexpr std::uint16_t kPlacementRepeated = 1;
constexpr char32_t kFirstPrintable = 0x20;
constexpr char32_t kDelete = 0x7F;

constexpr std::array<std::string_view, 3> kSizeWords = {"own", "tile", "fit"};
constexpr std::array<std::string_view, 3> kSizeText = {"own size", "tiled", "fit to page"};
constexpr std::array<std::string_view, kWMPositions> kPositionWords = {
    "top-left", "top", "top-right", "left", "center", "right", "bottom-left", "bottom", "bottom-right"};

// Arguments split into words and options; each form says which options take
// a value.
struct Arguments {
  std::vector<std::string> words;
  std::vector<std::pair<std::string, std::string>> values;
  std::vector<std::string> flags;
  bool help = false;
};

bool Split(const std::vector<std::string>& args, std::size_t from,
           const std::vector<std::string_view>& valueOptions,
           const std::vector<std::string_view>& flagOptions, Arguments& out, std::string& error) {
  bool optionsEnd = false;
  for (std::size_t i = from; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
      out.words.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnd = true;
      continue;
    }
    if (arg == "-h" || arg == "--help") {
      out.help = true;
      continue;
    }
    const std::size_t eq = arg.find('=');
    const std::string name = arg.substr(0, eq);
    if (std::find(valueOptions.begin(), valueOptions.end(), name) != valueOptions.end()) {
      if (eq != std::string::npos) {
        out.values.emplace_back(name, arg.substr(eq + 1));
      } else if (i + 1 < args.size()) {
        out.values.emplace_back(name, args[++i]);
      } else {
        error = name + " needs a value";
        return false;
      }
      continue;
    }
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

std::optional<int> WholeNumber(std::string_view text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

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

// A text the store keeps as given: well-formed, one line, no field
// separator, within its field.
bool CheckText(std::string_view what, std::string_view text, std::size_t maxUnits,
               std::string& error) {
  if (text.empty()) {
    error = std::string(what) + " is empty";
    return false;
  }
  for (std::size_t pos = 0; pos < text.size();) {
    const plat::text::Decoded d = plat::text::DecodeUtf8At(text, pos);
    if (!d.valid) {
      error = std::string(what) + " is not UTF-8 text";
      return false;
    }
    if (d.cp < kFirstPrintable || d.cp == kDelete) {
      error = std::string(what) + " holds a control character";
      return false;
    }
    pos += d.length;
  }
  if (text.find('|') != std::string_view::npos) {
    error = std::string(what) + " may not hold '|'";
    return false;
  }
  const std::size_t units = utf::Utf8ToUtf16(text).size();
  if (units > maxUnits) {
    error = std::string(what) + " has " + std::to_string(units) + " characters, at most " +
            std::to_string(maxUnits) + " fit";
    return false;
  }
  return true;
}

// A name must also read back as written: the store trims blanks and
// enclosing quotes from it.
bool CheckName(std::string_view name, std::string& error) {
  if (!CheckText("the name", name, kMaxNameUnits, error)) return false;
  const bool quoted = name.size() >= 2 && name.front() == name.back() &&
                      (name.front() == '"' || name.front() == '\'');
  if (plat::text::Trim(name) != name || quoted) {
    error = "the name may not begin or end with a blank or be quoted";
    return false;
  }
  return true;
}

std::string_view KindWord(int kind) { return kind == kWMKindText ? "text" : "image"; }

struct WmList {
  int kind = kWMKindText;
  std::vector<TyWM> slots;
  int count = 1;  // filled slots + 1

  std::span<const TyWM> entries() const {
    return std::span<const TyWM>(slots).subspan(1, static_cast<std::size_t>(count - 1));
  }
};

bool LoadList(int kind, WmList& list) {
  list.kind = kind;
  list.slots.assign(kind == kWMKindText ? kTextWMSlots : kImageWMSlots, WM_DefaultEntry(kind));
  return WM_ReadWaterMark(kind, list.slots, list.count) != FALSE;
}

int StoreUnavailable(Io io) {
  io.err << kCommand << ": the watermark store cannot be opened\n";
  return kExitFailure;
}

// What the store holds may come from any editor: control characters would
// reach the terminal as commands, so they are shown as '?'.
std::string Printable(std::string_view text) {
  std::string out(text);
  for (char& ch : out) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < kFirstPrintable || byte == kDelete) ch = '?';
  }
  return out;
}

std::string Quoted(std::string_view text) { return "\"" + Printable(text) + "\""; }

std::string StyleText(std::uint16_t style) {
  const bool bold = style & kStyleBold, italic = style & kStyleItalic;
  if (bold && italic) return "bold italic";
  if (bold) return "bold";
  if (italic) return "italic";
  return "regular";
}

std::string Describe(int kind, const TyWM& e) {
  std::string line = std::string(KindWord(kind)) + (kind == kWMKindText ? "   " : "  ") +
                     Quoted(e.szName) + "  " + Quoted(e.szString) + "  ";
  if (kind == kWMKindText) {
    line += "shade " + std::to_string(e.wDensity) + ", " + Printable(e.face) + " " +
            std::to_string(e.wFontSize) + ", " + StyleText(e.wStyle) + ", angle " +
            std::to_string(e.wAngleDegree) + ", " +
            (e.wPlacement == kPlacementRepeated ? "repeated" : "once");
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
         ", \"bold\": " + ((e.wStyle & kStyleBold) ? "true" : "false") +
         ", \"italic\": " + ((e.wStyle & kStyleItalic) ? "true" : "false") +
         ", \"angle\": " + std::to_string(e.wAngleDegree) +
         ", \"repeat\": " + (e.wPlacement == kPlacementRepeated ? "true" : "false");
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
  WmList text, image;
  if (!LoadList(kWMKindText, text) || !LoadList(kWMKindImage, image)) return StoreUnavailable(io);
  if (HasFlag(a, "--json")) {
    std::vector<std::string> items;
    for (const WmList* list : {&text, &image})
      for (const TyWM& e : list->entries()) items.push_back(JsonEntry(list->kind, e));
    io.out << "[";
    for (std::size_t i = 0; i < items.size(); ++i) io.out << (i ? ",\n " : "\n ") << items[i];
    io.out << (items.empty() ? "]\n" : "\n]\n");
    return kExitOk;
  }
  if (text.count == 1 && image.count == 1) {
    io.out << "no watermarks stored\n";
    return kExitOk;
  }
  for (const WmList* list : {&text, &image})
    for (const TyWM& e : list->entries()) io.out << Describe(list->kind, e) << '\n';
  return kExitOk;
}

// Adds `entry` to its kind's list unless the list is full or has the name.
int Add(int kind, TyWM entry, Io io) {
  WmList list;
  if (!LoadList(kind, list)) return StoreUnavailable(io);
  const int most = kind == kWMKindText ? kMaxTextEntries : kMaxImageEntries;
  if (list.count - 1 >= most) {
    io.err << kCommand << ": the " << KindWord(kind) << " list is full (" << most
           << " watermarks); remove one first\n";
    return kExitUsage;
  }
  for (const TyWM& e : list.entries()) {
    if (plat::text::EqualsNoCase(e.szName, entry.szName)) {
      io.err << kCommand << ": a " << KindWord(kind) << " watermark named " << Quoted(e.szName)
             << " exists\n";
      return kExitUsage;
    }
  }
  entry.valid = 1;
  list.slots[static_cast<std::size_t>(list.count)] = entry;
  if (!WM_SaveWM(kind, list.slots)) {
    io.err << kCommand << ": the watermark store could not be written\n";
    return kExitFailure;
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
  bool ok = CheckName(entry.szName, error) && CheckText("the text", entry.szString, kMaxTextUnits, error);
  for (const auto& [option, value] : a.values) {
    if (!ok) break;
    int number = 0;
    if (option == "--shade") {
      ok = WholeNumber(value) &&
           std::find(kShades.begin(), kShades.end(), *WholeNumber(value)) != kShades.end();
      if (!ok) error = "--shade takes 20, 40, 60, 80 or 100, not '" + value + "'";
      else entry.wDensity = static_cast<std::uint16_t>(*WholeNumber(value));
    } else if (option == "--font") {
      ok = CheckText("the font", value, kMaxFaceUnits, error);
      entry.face = value;
    } else if (option == "--size") {
      ok = NumberIn(option, value, kFontSizeMin, kFontSizeMax, number, error);
      entry.wFontSize = static_cast<std::uint16_t>(number);
    } else if (option == "--angle") {
      ok = NumberIn(option, value, 0, kAngleMax, number, error);
      entry.wAngleDegree = static_cast<std::uint16_t>(number);
    }
  }
  if (!ok) {
    io.err << kCommand << " add-text: " << error << "\n";
    return kExitUsage;
  }
  if (HasFlag(a, "--bold")) entry.wStyle |= kStyleBold;
  if (HasFlag(a, "--italic")) entry.wStyle |= kStyleItalic;
  if (HasFlag(a, "--repeat")) entry.wPlacement = kPlacementRepeated;
  return Add(kWMKindText, entry, io);
}

// Removes the file when it goes out of scope.
class TempFile {
 public:
  explicit TempFile(std::string path) : path_(std::move(path)) {}
  ~TempFile() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove(path_, ec);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A picture is usable when the imaging library can make a bitmap of it.
bool PictureReadable(const std::string& picture) {
  std::string temp;
  const std::string dir = plat::KnownFolder(plat::Folder::Temp);
  if (dir.empty() || plat::GetTempFileName(dir, "wm", temp) == 0) return false;
  TempFile bitmapFile(temp);
  iBitmap bitmap;
  return iBitmap_ConvertToBmp(bitmap, picture, bitmapFile.path()) == kIBitmapOk;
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
  entry.szString = ec ? a.words[1] : absolute.lexically_normal().string();
  std::string error;
  bool ok = CheckName(entry.szName, error) &&
            CheckText("the picture's path", entry.szString, kMaxPathUnits, error);
  for (const auto& [option, value] : a.values) {
    if (!ok) break;
    int number = 0;
    if (option == "--density") {
      ok = NumberIn(option, value, 0, kImageDensityMax, number, error);
      entry.wDensity = static_cast<std::uint16_t>(number);
    } else if (option == "--size") {
      ok = WordIn(option, value, kSizeWords, number, error);
      entry.wFontSize = static_cast<std::uint16_t>(number);
    } else if (option == "--position") {
      ok = WordIn(option, value, kPositionWords, number, error);
      entry.wStyle = static_cast<std::uint16_t>(number);
    }
  }
  if (ok && !std::filesystem::is_regular_file(entry.szString, ec)) {
    error = "no picture file " + entry.szString;
    ok = false;
  }
  if (ok && !PictureReadable(entry.szString)) {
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
  std::vector<int> kinds;
  if (!onlyImage) kinds.push_back(kWMKindText);
  if (!onlyText) kinds.push_back(kWMKindImage);

  int removed = 0;
  for (int kind : kinds) {
    WmList list;
    if (!LoadList(kind, list)) return StoreUnavailable(io);
    std::vector<TyWM> kept(list.slots.size(), WM_DefaultEntry(kind));
    std::size_t next = 1;
    std::vector<std::string> gone;
    for (const TyWM& e : list.entries()) {
      if (e.szName == name)
        gone.push_back(Describe(kind, e));
      else
        kept[next++] = e;
    }
    if (gone.empty()) continue;
    if (!WM_SaveWM(kind, kept)) {
      io.err << kCommand << ": the watermark store could not be written\n";
      return kExitFailure;
    }
    for (const std::string& line : gone) io.out << "removed " << line << '\n';
    removed += static_cast<int>(gone.size());
  }
  if (removed == 0) {
    io.err << kCommand << " remove: no " << (onlyText ? "text " : onlyImage ? "image " : "")
           << "watermark named " << Quoted(name) << "\n";
    return kExitUsage;
  }
  return kExitOk;
}

struct Form {
  std::string_view word;
  std::vector<std::string_view> valueOptions;
  std::vector<std::string_view> flagOptions;
  int (*run)(const Arguments&, Io);
};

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
  if (!Split(args, 1, form->valueOptions, form->flagOptions, parsed, error)) {
    io.err << kCommand << " " << form->word << ": " << error << "\n";
    return kExitUsage;
  }
  if (parsed.help) {
    io.out << kUsage;
    return kExitOk;
  }
  LOG_Init(kLogModuleUI, MISC_SharedSettingsPath());
  return form->run(parsed, io);
}

}  // namespace rh5k::cli
