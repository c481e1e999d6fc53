/*
 * Holds the built-in paper, tray, media and resolution rows, finds them by id or display name, and
 * packs a paper row to and from its 62-byte image. A name is first turned into an id, which the
 * locating functions can then turn into a row index. Row scans stop at id 0, so a zero id in the
 * middle would hide the rows after it. The fallback indexes are plain positions, so reordering
 * rows changes what an unknown id resolves to.
 */
#include "settings/tables.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "foundation/log.h"
#include "foundation/bytes.h"

namespace {

// Feeding value that Row gives to each paper it builds; the terminator keeps 0.
constexpr std::int16_t kFeed = kFeedShortEdge;
// The value 1 passes both the bit test in Offered and the exact comparison in FindPaperIndex.
constexpr std::int16_t kOn = kSupportOffered;

// code, BookletPaper, NameID, FormNameID, computed fields (zero), width, length,
// paper_type, attrib, Support, feeding.
constexpr PAPERFORMAT Row(std::int16_t code, std::int16_t booklet, DWORD nameId, std::int32_t width,
                          std::int32_t length, std::int16_t paperType, DWORD attrib) {
  PAPERFORMAT p;
  p.code = code;
  p.BookletPaper = booklet;
  p.NameID = nameId;
  // PaperIdFromName searches by FormNameID, so this copy decides which name finds the row.
  p.FormNameID = nameId;
  p.PaperWidth = width;
  p.PaperLength = length;
  p.paper_type = paperType;
  p.attrib = attrib;
  p.Support = kOn;
  p.feeding = kFeed;
  return p;
}

// BookletPaper names the sheet that holds two of the paper side by side: two A5 widths of 14800
// make 29600, which fits the A4 length of 29700. In attrib, 0x3000 is kAttribManualDuplex plus
// kAttribDuplexUnit, set here for A4 and Letter, and a last digit of F instead of 7 adds
// kAttribTray2. A new row needs kPaperRows raised as well, or the initializers no longer fit.
constexpr std::array<PAPERFORMAT, kPaperRows + 1> kPaperTable = {
    Row(kPaperA4, 0, 2001, 21000, 29700, 2, 0x203B0F),
    Row(kPaperA5, kPaperA4, 2004, 14800, 21000, 3, 0x200B07),
    Row(kPaperA6, 0, 2024, 10600, 14800, 4, 0x200B07),
    Row(kPaperB5, 0, 2005, 18200, 25700, 12, 0x200B0F),
    Row(kPaperB6, kPaperB5, 2026, 12800, 18200, 13, 0x200B07),
    Row(kPaperLetter, 0, 2000, 21590, 27940, 15, 0x203B0F),
    Row(kPaperLegal, 0, 2002, 21590, 35560, 16, 0x200B0F),
    Row(kPaperUser, 0, 2022, 21590, 35560, kPaperTypeUser, 0x200B07),
    PAPERFORMAT{},
};

// A mask is the sum of MediaMaskBit values: 0x20B00 is 0x20000 + 0x800 + 0x200 + 0x100, so laser,
// thin, thick and plain. The manual tray's 0x630B00 adds 0x400000, 0x200000 and 0x10000 for
// envelope, post card and bond.
constexpr std::array<PaperTrayRow, kTrayRows + 1> kTrayTable = {{
    {kTrayAuto, 2153, kTrayCodePrinterChooses, 0x20B00, kOn},
    {kTrayManual, 2150, 0, 0x630B00, kOn},
    {kTrayMain, 2151, 1, 0x20B00, kOn},
    {kTray2, 2152, 2, 0x20B00, kOn},
    {},
}};

constexpr std::array<MediaTypeRow, kMediaRows + 1> kMediaTable = {{
    {kMediaThin, 2116, 19, kOn},
    {kMediaPlain, 2100, 8, kOn},
    {kMediaLaser, 2118, 20, kOn},
    {kMediaThick, 2101, 17, kOn},
    {kMediaBond, 2109, 10, kOn},
    {kMediaPostCard, 2120, 5, kOn},
    {kMediaEnvelope, 2103, 3, kOn},
    {},
}};

// Only 600 dpi has its support bit set, and kDefaultResolutionIndex must keep pointing at that
// row.
constexpr std::array<ResolutionRow, kResolutionRows + 1> kResolutionTable = {{
    {300, 300, 300, 0},
    {360, 360, 360, 0},
    {600, 600, 600, 1},
    {1200, 1200, 1200, 0},
    {},
}};

struct MaskBit {
  DWORD mediaId;
  DWORD bit;
};
// Covers more ids than kMediaTable, for example 259 and 262. The bits don't follow the order of
// the ids, so a new medium needs its own entry.
constexpr std::array<MaskBit, 11> kMediaMaskBits = {{
    {257, 0x100},
    {258, 0x200},
    {259, 0x80000},
    {260, 0x10000},
    {261, 0x800},
    {262, 0x400},
    {263, 0x20000},
    {264, 0x40000},
    {265, 0x400000},
    {276, 0x100000},
    {277, 0x200000},
}};

struct StringEntry {
  DWORD id;
  std::string_view text;
};
// A nameID used in the tables above needs an entry here; without one its display name is empty and
// the row can't be found by name.
constexpr std::array<StringEntry, 19> kStrings = {{
    {2000, "Letter (215 x 279 mm)"},
    {2001, "A4 (210 x 297 mm)"},
    {2002, "Legal (215 x 355 mm)"},
    {2004, "A5 (148 x 210 mm)"},
    {2005, "B5 (182 x 257 mm)"},
    {2022, "User Define"},
    {2024, "A6 (106 x 148 mm)"},
    {2026, "B6 (128 x 182 mm)"},
    {2100, "Plain"},
    {2101, "Thick"},
    {2103, "Envelope"},
    {2109, "Bond"},
    {2116, "Thin"},
    {2118, "Laser"},
    {2120, "Post Card"},
    {2150, "Manual Tray"},
    {2151, "Main Tray"},
    {2152, "Tray 2"},
    {2153, "Auto Selection"},
}};

// Tests bit 0 alone, so other bits in Support don't matter: 3 counts as offered, 2 doesn't.
bool Offered(std::int16_t support) { return (support & 1) != 0; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  // Sizes are compared first because this form of std::equal reads as many characters from b as a
  // has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The casts matter because std::tolower is undefined for most negative values, which a
           // plain char above 0x7F can become.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool NameMatches(std::string_view display, std::string_view wanted) {
  if (EqualsNoCase(display, wanted)) return true;
  // Cuts "A4 (210 x 297 mm)" at position 2, leaving "A4". A name without a bracket, such as "User
  // Define", matches only whole.
  const auto paren = display.find(" (");
  return paren != std::string_view::npos && EqualsNoCase(display.substr(0, paren), wanted);
}

std::optional<long> ParseNumber(std::string_view text) {
  long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must use up the whole text, so "14" parses while "14 mm" is left to the name
  // search. A value too large for long is refused too.
  if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

// Fields are written one by one because the image has no padding: attrib starts at byte 54, where
// a compiler would normally align it to 56.
std::array<std::uint8_t, kPaperFormatSize> SerializePaperFormat(const PAPERFORMAT& f) {
  std::array<std::uint8_t, kPaperFormatSize> out{};
  std::span<std::uint8_t> b(out);
  rh5k::foundation::le::Write(b, kPfCode, f.code);
  rh5k::foundation::le::Write(b, kPfBookletPaper, f.BookletPaper);
  rh5k::foundation::le::Write(b, kPfNameID, f.NameID);
  rh5k::foundation::le::Write(b, kPfFormNameID, f.FormNameID);
  rh5k::foundation::le::Write(b, kPfXPhy, f.xPhy);
  rh5k::foundation::le::Write(b, kPfYPhy, f.yPhy);
  rh5k::foundation::le::Write(b, kPfXPhyScaled, f.XPhyScaled);
  rh5k::foundation::le::Write(b, kPfYPhyScaled, f.YPhyScaled);
  rh5k::foundation::le::Write(b, kPfXPrintingOffset, f.XPrintingOffset);
  rh5k::foundation::le::Write(b, kPfYPrintingOffset, f.YPrintingOffset);
  rh5k::foundation::le::Write(b, kPfXPaperSize, f.XPaperSize);
  rh5k::foundation::le::Write(b, kPfYPaperSize, f.YPaperSize);
  rh5k::foundation::le::Write(b, kPfPaperWidth, f.PaperWidth);
  rh5k::foundation::le::Write(b, kPfPaperLength, f.PaperLength);
  rh5k::foundation::le::Write(b, kPfPaperType, f.paper_type);
  rh5k::foundation::le::Write(b, kPfAttrib, f.attrib);
  rh5k::foundation::le::Write(b, kPfSupport, f.Support);
  rh5k::foundation::le::Write(b, kPfFeeding, f.feeding);
  return out;
}

// Must mirror SerializePaperFormat offset for offset. Bytes after the first 62 are ignored and
// field values aren't checked.
std::optional<PAPERFORMAT> ParsePaperFormat(std::span<const std::uint8_t> b) {
  if (b.size() < kPaperFormatSize) return std::nullopt;
  PAPERFORMAT f;
  f.code = rh5k::foundation::le::Read<std::int16_t>(b, kPfCode);
  f.BookletPaper = rh5k::foundation::le::Read<std::int16_t>(b, kPfBookletPaper);
  f.NameID = rh5k::foundation::le::Read<DWORD>(b, kPfNameID);
  f.FormNameID = rh5k::foundation::le::Read<DWORD>(b, kPfFormNameID);
  f.xPhy = rh5k::foundation::le::Read<std::int32_t>(b, kPfXPhy);
  f.yPhy = rh5k::foundation::le::Read<std::int32_t>(b, kPfYPhy);
  f.XPhyScaled = rh5k::foundation::le::Read<std::int32_t>(b, kPfXPhyScaled);
  f.YPhyScaled = rh5k::foundation::le::Read<std::int32_t>(b, kPfYPhyScaled);
  f.XPrintingOffset = rh5k::foundation::le::Read<std::int32_t>(b, kPfXPrintingOffset);
  f.YPrintingOffset = rh5k::foundation::le::Read<std::int32_t>(b, kPfYPrintingOffset);
  f.XPaperSize = rh5k::foundation::le::Read<std::int32_t>(b, kPfXPaperSize);
  f.YPaperSize = rh5k::foundation::le::Read<std::int32_t>(b, kPfYPaperSize);
  f.PaperWidth = rh5k::foundation::le::Read<std::int32_t>(b, kPfPaperWidth);
  f.PaperLength = rh5k::foundation::le::Read<std::int32_t>(b, kPfPaperLength);
  f.paper_type = rh5k::foundation::le::Read<std::int16_t>(b, kPfPaperType);
  f.attrib = rh5k::foundation::le::Read<DWORD>(b, kPfAttrib);
  f.Support = rh5k::foundation::le::Read<std::int16_t>(b, kPfSupport);
  f.feeding = rh5k::foundation::le::Read<std::int16_t>(b, kPfFeeding);
  return f;
}

DWORD MediaMaskBit(DWORD mediaId) {
  for (const auto& m : kMediaMaskBits)
    if (m.mediaId == mediaId) return m.bit;
  return 0;
}

// These views cover static storage, so they stay valid, and their size includes the terminator:
// PaperTable has 9 elements for 8 papers.
std::span<const PAPERFORMAT> PaperTable() { return kPaperTable; }
std::span<const PaperTrayRow> TrayTable() { return kTrayTable; }
std::span<const MediaTypeRow> MediaTable() { return kMediaTable; }
std::span<const ResolutionRow> ResolutionTable() { return kResolutionTable; }

std::string_view TableString(DWORD stringId) {
  for (const auto& s : kStrings)
    if (s.id == stringId) return s.text;
  return {};
}

std::optional<std::int16_t> PaperIdFromName(std::string_view name) {
  if (auto n = ParseNumber(name)) return static_cast<std::int16_t>(*n);
  // The code test skips the terminator, whose empty display name would otherwise match an empty
  // input. Support isn't consulted, so finding an id doesn't mean the paper is offered.
  for (const auto& p : kPaperTable)
    if (p.code != 0 && NameMatches(TableString(p.FormNameID), name)) return p.code;
  return std::nullopt;
}

std::optional<std::int16_t> TrayIdFromName(std::string_view name) {
  if (auto n = ParseNumber(name)) return static_cast<std::int16_t>(*n);
  for (const auto& t : kTrayTable)
    if (t.id != 0 && NameMatches(TableString(t.nameID), name)) return t.id;
  return std::nullopt;
}

std::optional<DWORD> MediaIdFromName(std::string_view name) {
  if (auto n = ParseNumber(name)) return static_cast<DWORD>(*n);
  for (const auto& m : kMediaTable)
    if (m.id != 0 && NameMatches(TableString(m.nameID), name)) return static_cast<DWORD>(m.id);
  return std::nullopt;
}

// A row that matches but isn't offered is passed over, and the scan goes on. The fallback isn't
// checked against the table, so callers that index with it need at least two rows.
int Lib_LocatePaperFormatIdx(int code, std::span<const PAPERFORMAT> table) {
  LOG_FUNCTION();
  for (std::size_t i = 0; i < table.size() && table[i].code != 0; ++i) {
    if (table[i].code == code && Offered(table[i].Support)) {
      LOG_Print(1, "dm paper code = %d, index paper list = %d", code, static_cast<int>(i));
      return static_cast<int>(i);
    }
  }
  return kDefaultPaperIndex;
}

// Unlike Lib_LocatePaperFormatIdx, this lets a caller tell a missing paper from a real row, so
// test for -1 before indexing.
int FindPaperIndex(int code, std::span<const PAPERFORMAT> table) {
  for (std::size_t i = 0; i < table.size() && table[i].code != 0; ++i)
    if (table[i].code == code && table[i].Support == kSupportOffered) return static_cast<int>(i);
  return -1;
}

// An explicit request for kTrayAuto also gives 0, so the result alone doesn't show whether the
// source was found.
int LocatePaperTray(int trayId, std::span<const PaperTrayRow> table) {
  LOG_FUNCTION();
  int ret = kDefaultTrayIndex;
  for (std::size_t i = 0; i < table.size() && table[i].id != 0; ++i) {
    if (table[i].id == trayId && Offered(table[i].Support)) {
      ret = static_cast<int>(i);
      break;
    }
  }
  LOG_Print(1, "ret = %d", ret);
  return ret;
}

int LocateMediaType(DWORD mediaId, std::span<const MediaTypeRow> table) {
  LOG_FUNCTION();
  int ret = kDefaultMediaIndex;
  for (std::size_t i = 0; i < table.size() && table[i].id != 0; ++i) {
    if (static_cast<DWORD>(table[i].id) == mediaId && Offered(table[i].Support)) {
      ret = static_cast<int>(i);
      break;
    }
  }
  LOG_Print(1, "Media type index = %d", ret);
  return ret;
}

// Reads only the built-in table. 1200 matches row 3, but its support bit is clear, so the result
// stays 2.
int LocateResTblInx(int dpi) {
  LOG_FUNCTION();
  int ret = kDefaultResolutionIndex;
  for (std::size_t i = 0; i < kResolutionTable.size() && kResolutionTable[i].resolution != 0; ++i) {
    if (kResolutionTable[i].resolution == dpi && (kResolutionTable[i].Support & 1) != 0) {
      ret = static_cast<int>(i);
      break;
    }
  }
  LOG_Print(1, "retCode = %d", ret);
  return ret;
}

// A4, code 9, gives 2, while a code without a row, such as 300, comes back as 300.
int Lres_LocatePaperType(int code, std::span<const PAPERFORMAT> table) {
  LOG_FUNCTION();
  int ret = code;
  for (std::size_t i = 0; i < table.size() && table[i].code != 0; ++i) {
    if (table[i].code == code) {
      ret = table[i].paper_type;
      break;
    }
  }
  LOG_Print(1, "ret = %d", ret);
  return ret;
}
