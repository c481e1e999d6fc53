/*
 * Shows a settings record as name and value texts and writes single fields back from text, both
 * driven by one table of kinds, offsets and sizes. DescribeRecord walks the table twice, public
 * fields first, and hands the fields to DescribeField, which checks them against the record's own
 * sizes and leaves the formatting to ShowValue. SetRecordField finds its field by name, checks
 * numbers against the field's kind and then writes at the table's offset. The table is constant
 * and nothing is kept between calls, so they can come in any order.
 */
#include "settings/describe.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <limits>

#include "settings/record.h"
#include "settings/tables.h"
#include "settings/utf.h"

namespace {

using K = FieldInfo::Kind;

// The width follows from the kind: 1 for U8, 4 for U32, 2 for I16 and U16. `bit` is the dmFields
// flag that SetRecordField raises with the value; 0 means the field has none.
constexpr FieldInfo Num(std::string_view name, K kind, std::size_t offset, DWORD bit = 0) {
  const std::size_t width = kind == K::U8 ? 1 : (kind == K::U32 ? 4 : 2);
  return FieldInfo{name, kind, offset, width, bit, false};
}
// The size is given in 16-bit units here, not in bytes as for the other kinds. `secret` makes
// ShowValue report a length in place of the text.
constexpr FieldInfo Txt(std::string_view name, TextField f, DWORD bit = 0, bool secret = false) {
  return FieldInfo{name, K::Text, f.offset, f.units, bit, secret};
}
// privOffset counts from the start of the private part, so kDevModeSize is added to get an offset
// in the full record like those of the other entries.
constexpr FieldInfo Reserved(std::string_view name, std::size_t privOffset, std::size_t bytes) {
  return FieldInfo{name, K::Bytes, kDevModeSize + privOffset, bytes, 0, false};
}

// Entries must stand in offset order, which is also the order DescribeRecord lists them in.
// Reserved areas are entries too, so a new field has to be cut out of one, with the rest of that
// area split or shortened to match.
constexpr std::array kFields = {
    Txt("dmDeviceName", rh5k::settings::fld::dmDeviceName),
    Num("dmSpecVersion", K::U16, kOffSpecVersion),
    Num("dmDriverVersion", K::U16, kOffDriverVersion),
    Num("dmSize", K::U16, kOffSize),
    Num("dmDriverExtra", K::U16, kOffDriverExtra),
    Num("dmFields", K::U32, kOffFields),
    Num("dmOrientation", K::I16, kOffOrientation, DM_ORIENTATION),
    Num("dmPaperSize", K::I16, kOffPaperSize, DM_PAPERSIZE),
    Num("dmPaperLength", K::I16, kOffPaperLength, DM_PAPERLENGTH),
    Num("dmPaperWidth", K::I16, kOffPaperWidth, DM_PAPERWIDTH),
    Num("dmScale", K::I16, kOffScale, DM_SCALE),
    Num("dmCopies", K::I16, kOffCopies, DM_COPIES),
    Num("dmDefaultSource", K::I16, kOffDefaultSource, DM_DEFAULTSOURCE),
    Num("dmPrintQuality", K::I16, kOffPrintQuality, DM_PRINTQUALITY),
    Num("dmColor", K::I16, kOffColor, DM_COLOR),
    Num("dmDuplex", K::I16, kOffDuplex, DM_DUPLEX),
    Num("dmYResolution", K::I16, kOffYResolution, DM_YRESOLUTION),
    Num("dmTTOption", K::I16, kOffTTOption, DM_TTOPTION),
    Num("dmCollate", K::I16, kOffCollate, DM_COLLATE),
    Txt("dmFormName", rh5k::settings::fld::dmFormName, DM_FORMNAME),
    Num("dmLogPixels", K::U16, kOffLogPixels),
    Num("dmBitsPerPel", K::U32, kOffBitsPerPel),
    Num("dmPelsWidth", K::U32, kOffPelsWidth),
    Num("dmPelsHeight", K::U32, kOffPelsHeight),
    Num("dmNup", K::U32, kOffNup, DM_NUP),
    Num("dmDisplayFrequency", K::U32, kOffDisplayFrequency),
    Num("dmICMMethod", K::U32, kOffICMMethod),
    Num("dmICMIntent", K::U32, kOffICMIntent),
    Num("dmMediaType", K::U32, kOffMediaType, DM_MEDIATYPE),
    Num("dmDitherType", K::U32, kOffDitherType, DM_DITHERTYPE),
    Num("dmReserved1", K::U32, kOffReserved1),
    Num("dmReserved2", K::U32, kOffReserved2),
    Num("dmPanningWidth", K::U32, kOffPanningWidth),
    Num("dmPanningHeight", K::U32, kOffPanningHeight),

    Num("dwPrivDATA", K::U32, rh5k::settings::fld::dwPrivDATA.offset),
    Num("ReverseOrder", K::U32, rh5k::settings::fld::ReverseOrder.offset),
    Reserved("reserved8", kPrivReserved8, kReserved8Bytes),
    Num("WMBGApply", K::U32, rh5k::settings::fld::WMBGApply.offset),
    Num("WMBGEnable", K::U32, rh5k::settings::fld::WMBGEnable.offset),
    Txt("wmName", rh5k::settings::fld::wmName),
    Txt("wmString", rh5k::settings::fld::wmString),
    Num("NUP", K::U32, rh5k::settings::fld::NUP.offset),
    Num("NUPLayoutStyle", K::U32, rh5k::settings::fld::NUPLayoutStyle.offset),
    Num("TonerSaving", K::U32, rh5k::settings::fld::TonerSaving.offset),
    Num("Negative", K::U32, rh5k::settings::fld::Negative.offset),
    Num("NUPBorder", K::U32, rh5k::settings::fld::NUPBorder.offset),
    Num("Density", K::U32, rh5k::settings::fld::Density.offset),
    Num("ScaleRatio", K::I16, rh5k::settings::fld::ScaleRatio.offset),
    Num("ScaleOption", K::I16, rh5k::settings::fld::ScaleOption.offset),
    Num("ScaleToPage", K::I16, rh5k::settings::fld::ScaleToPage.offset),
    Num("DuplexEnable", K::I16, rh5k::settings::fld::DuplexEnable.offset),
    Num("Duplex", K::I16, rh5k::settings::fld::Duplex.offset),
    Num("Feeding", K::I16, rh5k::settings::fld::Feeding.offset),
    Num("Collate", K::I16, rh5k::settings::fld::Collate.offset),
    Num("Copies", K::I16, rh5k::settings::fld::Copies.offset),
    Num("Orientation", K::I16, rh5k::settings::fld::Orientation.offset),
    Num("QualityMode", K::I16, rh5k::settings::fld::QualityMode.offset),
    Reserved("reserved720", kPrivReserved720, kReserved720Bytes),
    Num("CenterImage", K::I16, rh5k::settings::fld::CenterImage.offset),
    Num("SecuryEnable", K::I16, rh5k::settings::fld::SecuryEnable.offset),
    Num("SecuryMode", K::I16, rh5k::settings::fld::SecuryMode.offset),
    Num("Rotate180", K::I16, rh5k::settings::fld::Rotate180.offset),
    Txt("SecuryID", rh5k::settings::fld::SecuryID),
    Num("BookletDivideCount", K::I16, rh5k::settings::fld::BookletDivideCount.offset),
    Num("TextAsBlack", K::U8, rh5k::settings::fld::TextAsBlack.offset),
    Num("TwinColorEnable", K::U8, rh5k::settings::fld::TwinColorEnable.offset),
    Num("AccountingEnable", K::U8, rh5k::settings::fld::AccountingEnable.offset),
    Txt("ActName", rh5k::settings::fld::ActName, 0, true),
    Txt("ActPWD", rh5k::settings::fld::ActPWD, 0, true),
    Num("WaitTimeout", K::U16, rh5k::settings::fld::WaitTimeout.offset),
    Reserved("reserved941", kPrivReserved941, kReserved941Bytes),
    Num("FixedPaperSize", K::U8, rh5k::settings::fld::FixedPaperSize.offset),
    Num("JobBuildEnable", K::U8, rh5k::settings::fld::JobBuildEnable.offset),
    Reserved("reserved947", kPrivReserved947, kReserved947Bytes),
    Num("SavedPaperSize", K::I16, rh5k::settings::fld::SavedPaperSize.offset),
    Num("BookletLayout", K::U8, rh5k::settings::fld::BookletLayout.offset),
    Num("BookletDivideMode", K::U8, rh5k::settings::fld::BookletDivideMode.offset),
    Num("CollateType", K::I16, rh5k::settings::fld::CollateType.offset),
    Num("TwinColorDiff", K::U8, rh5k::settings::fld::TwinColorDiff.offset),
    Reserved("reserved1060", kPrivReserved1060, kReserved1060Bytes),
    Num("MonochromeType", K::I16, rh5k::settings::fld::MonochromeType.offset),
    Reserved("reserved1066", kPrivReserved1066, kReserved1066Bytes),
    Num("reserved1070", K::U8, rh5k::settings::fld::ReservedByte1070.offset),
    Reserved("reserved1071", kPrivReserved1071, kReserved1071Bytes),
};

// The table covers the record without gaps or overlaps.
constexpr bool CoversRecord() {
  std::size_t next = 0;
  for (const auto& f : kFields) {
    // A start beyond `next` is a gap and one before it an overlap. After a two-byte number at
    // offset 64, for instance, the next entry has to start at 66.
    if (f.offset != next) return false;
    next = f.offset + (f.kind == K::Text ? 2 * f.size : f.size);
  }
  return next == kEnvironmentSize;
}
// Checked at compile time, so a wrong offset, size or order in the table stops the build instead
// of shifting values in a record.
static_assert(CoversRecord());

constexpr std::size_t kShowBytesMax = 128;  // longer reserved areas are shown cut

bool EqualsNoCase(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters of b as a has. The
  // casts are needed because tolower is undefined for negative char values.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// A text field of 32 units takes 64 bytes.
std::size_t ByteSize(const FieldInfo& f) { return f.kind == K::Text ? 2 * f.size : f.size; }

// The type read decides the sign: bytes FF FF give -1 as I16 but 65535 as U16. long long holds the
// values of all four number kinds unchanged.
long long ReadNumber(std::span<const std::uint8_t> bytes, std::size_t at, K kind) {
  switch (kind) {
    case K::U8:
      return rh5k::foundation::le::Read<std::uint8_t>(bytes, at);
    case K::I16:
      return rh5k::foundation::le::Read<std::int16_t>(bytes, at);
    case K::U16:
      return rh5k::foundation::le::Read<std::uint16_t>(bytes, at);
    case K::U32:
      return rh5k::foundation::le::Read<std::uint32_t>(bytes, at);
    default:
      return 0;
  }
}

// 9 with the name "A4" gives "9 [A4]"; without a name the bare number remains, which is how
// unknown codes are shown.
std::string WithName(long long value, std::string_view name) {
  std::string s = std::to_string(value);
  if (!name.empty()) s += " [" + std::string(name) + "]";
  return s;
}

// Table entries with code 0 are skipped, so a value of 0 never gets a name. The tray and media
// lookups below follow the same rule.
std::string_view PaperName(long long id) {
  for (const auto& p : PaperTable())
    if (p.code != 0 && p.code == id) return TableString(p.FormNameID);
  return {};
}
std::string_view TrayName(long long id) {
  for (const auto& t : TrayTable())
    if (t.id != 0 && t.id == id) return TableString(t.nameID);
  return {};
}
std::string_view MediaName(long long id) {
  for (const auto& m : MediaTable())
    if (m.id != 0 && m.id == id) return TableString(m.nameID);
  return {};
}

// Two digits per byte, high half first: 0A FF becomes "0aff". An area of 200 bytes gives 256
// digits and then "...".
std::string Hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < bytes.size() && i < kShowBytesMax; ++i) {
    s += kDigits[bytes[i] >> 4];
    s += kDigits[bytes[i] & 0xF];
  }
  if (bytes.size() > kShowBytesMax) s += "...";
  return s;
}

// `at` is the field's place in this record and can differ from f.offset when the public part is
// shorter. The caller must have checked that the whole field lies within the bytes.
std::string ShowValue(std::span<const std::uint8_t> bytes, std::size_t at, const FieldInfo& f) {
  switch (f.kind) {
    case K::Text: {
      if (f.secret) {
        const auto length = rh5k::settings::utf::FieldLength(bytes, at, f.size);
        // If FieldLength yields no length, the full size of the field is reported.
        const std::size_t n = length.value_or(f.size);
        if (n == 0) return "(empty)";
        return "(hidden, " + std::to_string(n) + " characters)";
      }
      return rh5k::settings::utf::ReadField(bytes, at, f.size);
    }
    case K::Bytes: {
      const auto area = bytes.subspan(at, f.size);
      if (std::all_of(area.begin(), area.end(), [](std::uint8_t b) { return b == 0; }))
        return "zero";
      return Hex(area);
    }
    default:
      break;
  }
  const long long v = ReadNumber(bytes, at, f.kind);
  const std::string_view name = f.name;
  if (name == "dmFields") {
    char buf[16];
    // A U32 needs at most eight digits, so prefix, digits and terminator take 11 of the 16
    // characters.
    std::snprintf(buf, sizeof buf, "0x%08llX", v);
    return buf;
  }
  // Any other value falls through to the plain decimal form at the end.
  if (name == "dwPrivDATA" && v == kPrivSignature) return "PRIV";
  // ScaleToPage and SavedPaperSize are looked up in the same paper table as dmPaperSize.
  if (name == "dmPaperSize" || name == "ScaleToPage" || name == "SavedPaperSize")
    return WithName(v, PaperName(v));
  if (name == "dmDefaultSource") return WithName(v, TrayName(v));
  if (name == "dmMediaType") return WithName(v, MediaName(v));
  if (name == "dmSpecVersion" || name == "dmDriverVersion") {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%04llX", v);
    return buf;
  }
  return std::to_string(v);
}

// Accepts one optional sign, then decimal digits or 0x with hex digits, and the whole text must be
// used up. "-0x10" gives -16, while "", "0x", "12a" and " 5" give nothing.
std::optional<long long> ParseInteger(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  // Parsing as unsigned makes from_chars reject a second minus sign, so "--5" fails.
  unsigned long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  // Larger values would not survive the cast. With this limit the negation below cannot overflow
  // either.
  if (value > static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
    return std::nullopt;
  const auto v = static_cast<long long>(value);
  return negative ? -v : v;
}

// Makes SetRecordField refuse a value that the narrowing cast would change: 40000 fits U16 but not
// I16, and -1 fits neither U8 nor U32. Text and byte areas accept no number.
bool FitsKind(long long v, K kind) {
  switch (kind) {
    case K::U8:
      return v >= 0 && v <= std::numeric_limits<std::uint8_t>::max();
    case K::I16:
      return v >= std::numeric_limits<std::int16_t>::min() &&
             v <= std::numeric_limits<std::int16_t>::max();
    case K::U16:
      return v >= 0 && v <= std::numeric_limits<std::uint16_t>::max();
    case K::U32:
      return v >= 0 && v <= std::numeric_limits<std::uint32_t>::max();
    default:
      return false;
  }
}

}  // namespace

// Decided by the table's full layout, not by the dmSize of a particular record.
bool FieldInfo::isPrivate() const { return offset >= kDevModeSize; }

std::span<const FieldInfo> RecordFields() { return kFields; }

// The pointer leads into the constant table, so it stays valid and must not be freed. Null means
// that no field has this name.
const FieldInfo* FindRecordField(std::string_view name) {
  for (const auto& f : kFields)
    if (EqualsNoCase(f.name, name)) return &f;
  return nullptr;
}

// Gives nothing when the field does not lie completely within the record, so a field cut off by a
// short part is left out rather than shown in part.
std::optional<std::string> DescribeField(std::span<const std::uint8_t> record, const FieldInfo& f) {
  std::size_t at = f.offset;
  if (f.isPrivate()) {
    // The private part starts at the record's own dmSize.
    if (record.size() < kDevModeHeaderSize) return std::nullopt;
    // With a dmSize of 188, a field 4 bytes into the private part is read at 192, whatever its
    // offset in the table.
    at = std::size_t{Get(record, rh5k::settings::fld::dmSize)} + (f.offset - kDevModeSize);
    const std::size_t end = std::size_t{Get(record, rh5k::settings::fld::dmSize)} + Get(record, rh5k::settings::fld::dmDriverExtra);
    if (at + ByteSize(f) > end) return std::nullopt;
  } else if (record.size() >= kDevModeHeaderSize && at + ByteSize(f) > Get(record, rh5k::settings::fld::dmSize)) {
    // Past the record's dmSize the private part begins, and its bytes would be shown as a public
    // value.
    return std::nullopt;
  }
  // The declared sizes may exceed the bytes given, so the span has the last word. For a record
  // shorter than the header this is the only check.
  if (at + ByteSize(f) > record.size()) return std::nullopt;
  return ShowValue(record, at, f);
}

std::vector<std::pair<std::string, std::string>> DescribeRecord(
    std::span<const std::uint8_t> record) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& f : kFields)
    if (!f.isPrivate())
      if (auto v = DescribeField(record, f)) out.emplace_back(std::string(f.name), *v);
  // Without a complete header there is no dmSize to locate the private part with. The public
  // fields that fit have been listed already.
  if (record.size() < kDevModeHeaderSize) return out;

  const std::size_t base = Get(record, rh5k::settings::fld::dmSize);
  const std::size_t extra = Get(record, rh5k::settings::fld::dmDriverExtra);
  // The private part counts as this system's when its first DWORD is the signature. Both length
  // tests come before the read, so it stays within the span and the declared private part.
  const bool own = base + sizeof(DWORD) <= record.size() && extra >= sizeof(DWORD) &&
                   rh5k::foundation::le::Read<DWORD>(record, base) == kPrivSignature;
  if (!own) {
    // The table's private fields have no meaning for foreign data, so just its length is given,
    // and nothing at all when dmDriverExtra is 0.
    if (extra > 0)
      out.emplace_back("private part", std::to_string(extra) + " bytes, not this system's");
    return out;
  }
  // Each field is checked separately, so a shorter private part with the signature still lists the
  // fields it holds.
  for (const auto& f : kFields)
    if (f.isPrivate())
      if (auto v = DescribeField(record, f)) out.emplace_back(std::string(f.name), *v);
  return out;
}

// Writes at the table's offsets without consulting dmSize, so the record must have the full public
// part of kDevModeSize bytes. An unknown name, a reserved area, a span below kEnvironmentSize or a
// bad number returns false and leaves the record as it was.
bool SetRecordField(std::span<std::uint8_t> record, std::string_view name, std::string_view value) {
  const FieldInfo* f = FindRecordField(name);
  if (!f || f->kind == K::Bytes || record.size() < kEnvironmentSize) return false;
  if (f->kind == K::Text) {
    rh5k::settings::utf::WriteField(record, f->offset, f->size, value);
  } else {
    // Parsing and range check both come before the first write, so a refused number changes
    // neither the field nor dmFields.
    const auto v = ParseInteger(value);
    if (!v || !FitsKind(*v, f->kind)) return false;
    switch (f->kind) {
      case K::U8:
        rh5k::foundation::le::Write(record, f->offset, static_cast<std::uint8_t>(*v));
        break;
      case K::I16:
        rh5k::foundation::le::Write(record, f->offset, static_cast<std::int16_t>(*v));
        break;
      case K::U16:
        rh5k::foundation::le::Write(record, f->offset, static_cast<std::uint16_t>(*v));
        break;
      // Only U32 is left here, as text and byte areas were dealt with above.
      default:
        rh5k::foundation::le::Write(record, f->offset, static_cast<std::uint32_t>(*v));
        break;
    }
  }
  // In a DEVMODE, dmFields tells which members are in use, so a value without its flag could be
  // ignored. Setting dmCopies adds DM_COPIES and keeps the other flags; the flag is added for a
  // value of 0 as well.
  if (f->dmBit != 0) Set(record, rh5k::settings::fld::dmFields, Get(record, rh5k::settings::fld::dmFields) | f->dmBit);
  return true;
}
