// A watermark entry: its defaults, its binary form and the parsing of a
// stored text watermark.
#include <vector>

#include "foundation/bytes.h"
#include "foundation/log.h"
#include "imaging/wm_store.h"
#include "imaging/wm_text.h"
#include "platform/text.h"

namespace {

// Offsets of the binary form.
constexpr std::size_t kOffValid = 0;
// Each text field ends where the next member starts: the name's 64 units take 128 bytes, 4 + 128 =
// 132, and the string's 260 units lead to 652. Changing a field size in wm_store.h means moving
// the offsets after it.
constexpr std::size_t kOffName = 4;
constexpr std::size_t kOffString = 132;
constexpr std::size_t kOffKind = 652;
constexpr std::size_t kOffDensity = 654;
constexpr std::size_t kOffFace = 656;
constexpr std::size_t kOffFontSize = 720;
constexpr std::size_t kOffStyle = 722;
constexpr std::size_t kOffAngle = 724;
constexpr std::size_t kOffPlacement = 726;
constexpr std::size_t kOffThumbnail = 728;
constexpr std::size_t kOffThumbnailDensity = 1248;
constexpr std::size_t kOffThumbnailResize = 1250;
// Bytes 1252 to 1779 belong to no member here: encoding leaves them zero and decoding does not
// look at them. The two shifts close the block, 1782 + 2 = 1784.
constexpr std::size_t kOffXShift = 1780;
constexpr std::size_t kOffYShift = 1782;
constexpr std::size_t kUnitBytes = 2;

// Entry defaults.
constexpr std::uint16_t kTextDefaultShade = 60;
constexpr std::uint16_t kTextDefaultSize = 72;
constexpr std::uint16_t kTextDefaultAngle = 45;
constexpr std::uint16_t kImageDefaultDensity = 1;
constexpr std::uint16_t kImageDefaultPlacement = 100;

// Rules of a stored text watermark's fields.
constexpr int kParseError = -11;
constexpr std::size_t kTextFieldsMax = 11;
constexpr std::size_t kTextFieldsMin = 6;
constexpr long kShadeStep = 20;
constexpr long kShadeMin = 20;
constexpr long kShadeMax = 100;
constexpr long kFontSizeMin = 1;
constexpr long kFontSizeMax = 288;
constexpr long kStyleMax = 3;
constexpr long kAngleMax = 360;
constexpr long kPlacementMax = 1;

// At most units-1 UTF-16 units, never half a surrogate pair; the rest zero.
void PutText(std::array<std::uint8_t, kTyWMBytes>& bytes, std::size_t at, std::size_t units,
             std::string_view text) {
  // The text is cut before it is converted, because the copy loop has no bound of its own. The
  // terminator is not written either: it is there because the caller hands in a zeroed array.
  std::string le;
  rh5k::platform::text::AppendAsUtf16Le(le, rh5k::imaging::wm::CutUnits(text, units - 1));
  for (std::size_t i = 0; i < le.size(); ++i) bytes[at + i] = static_cast<std::uint8_t>(le[i]);
}

// Up to the terminator, or the whole field when it has none.
std::string GetText(std::span<const std::uint8_t, kTyWMBytes> bytes, std::size_t at,
                    std::size_t units) {
  // Counts units, not bytes, as the high byte of a Latin letter is zero in UTF-16 and a byte
  // search would stop after the first letter. The limit is tested first, so a field without a
  // terminator is not read past its end.
  std::size_t length = 0;
  while (length < units && rh5k::foundation::le::Read<std::uint16_t>(bytes, at + length * kUnitBytes) != 0) ++length;
  const auto* first = reinterpret_cast<const char*>(bytes.data() + at);
  return rh5k::platform::text::Utf8FromUtf16Le(std::string_view(first, length * kUnitBytes));
}

bool InRange(long value, long low, long high) { return value >= low && value <= high; }

}  // namespace

// Kinds other than kWMKindImage get the text defaults. The name and text stay empty and valid
// stays 0, so an entry that is not filled in afterwards counts as an empty slot when the list is
// saved.
TyWM WM_DefaultEntry(int kind) {
  TyWM entry;
  if (kind == kWMKindImage) {
    entry.wDensity = kImageDefaultDensity;
    // For an image this member is the resize mode, not a font size.
    entry.wFontSize = kWMResizeOwn;
    entry.wPlacement = kImageDefaultPlacement;
  } else {
    entry.wDensity = kTextDefaultShade;
    entry.wFontSize = kTextDefaultSize;
    entry.wAngleDegree = kTextDefaultAngle;
  }
  return entry;
}

std::array<std::uint8_t, kTyWMBytes> WM_EncodeEntry(const TyWM& entry) {
  // Zeroed first, which supplies the text terminators and the bytes between members, so equal
  // entries encode to equal blocks.
  std::array<std::uint8_t, kTyWMBytes> bytes{};
  rh5k::foundation::le::Write<std::uint16_t>(bytes, kOffValid, static_cast<std::uint16_t>(entry.valid));
  PutText(bytes, kOffName, kWMNameUnits, entry.szName);
  PutText(bytes, kOffString, kWMStringUnits, entry.szString);
  rh5k::foundation::le::Write<std::uint16_t>(bytes, kOffKind, entry.kind);
  rh5k::foundation::le::Write<std::uint16_t>(bytes, kOffDensity, entry.wDensity);
  PutText(bytes, kOffFace, kWMFaceUnits, entry.face);
  rh5k::foundation::le::Write<std::uint16_t>(bytes, kOffFontSize, entry.wFontSize);
  rh5k::foundation::le::Write<std::uint16_t>(bytes, kOffStyle, entry.wStyle);
  rh5k::foundation::le::Write<std::uint16_t>(bytes, kOffAngle, entry.wAngleDegree);
  rh5k::foundation::le::Write<std::uint16_t>(bytes, kOffPlacement, entry.wPlacement);
  PutText(bytes, kOffThumbnail, kWMPathUnits, entry.thumbnail);
  rh5k::foundation::le::Write<std::uint16_t>(bytes, kOffThumbnailDensity, entry.wThumbnailDensity);
  rh5k::foundation::le::Write<std::uint16_t>(bytes, kOffThumbnailResize, entry.wThumbnailResize);
  // Signed members travel as their 16-bit pattern: a shift of -5 is stored as 65531, and the cast
  // in WM_DecodeEntry turns it back into -5.
  rh5k::foundation::le::Write<std::uint16_t>(bytes, kOffXShift, static_cast<std::uint16_t>(entry.xShift));
  rh5k::foundation::le::Write<std::uint16_t>(bytes, kOffYShift, static_cast<std::uint16_t>(entry.yShift));
  return bytes;
}

// Reads the offsets WM_EncodeEntry writes and checks no ranges; numbers come back as stored, even
// those MISC_ParseTextWMStr would refuse.
TyWM WM_DecodeEntry(std::span<const std::uint8_t, kTyWMBytes> bytes) {
  TyWM entry;
  entry.valid = static_cast<std::int16_t>(rh5k::foundation::le::Read<std::uint16_t>(bytes, kOffValid));
  entry.szName = GetText(bytes, kOffName, kWMNameUnits);
  entry.szString = GetText(bytes, kOffString, kWMStringUnits);
  entry.kind = rh5k::foundation::le::Read<std::uint16_t>(bytes, kOffKind);
  entry.wDensity = rh5k::foundation::le::Read<std::uint16_t>(bytes, kOffDensity);
  entry.face = GetText(bytes, kOffFace, kWMFaceUnits);
  entry.wFontSize = rh5k::foundation::le::Read<std::uint16_t>(bytes, kOffFontSize);
  entry.wStyle = rh5k::foundation::le::Read<std::uint16_t>(bytes, kOffStyle);
  entry.wAngleDegree = rh5k::foundation::le::Read<std::uint16_t>(bytes, kOffAngle);
  entry.wPlacement = rh5k::foundation::le::Read<std::uint16_t>(bytes, kOffPlacement);
  entry.thumbnail = GetText(bytes, kOffThumbnail, kWMPathUnits);
  entry.wThumbnailDensity = rh5k::foundation::le::Read<std::uint16_t>(bytes, kOffThumbnailDensity);
  entry.wThumbnailResize = rh5k::foundation::le::Read<std::uint16_t>(bytes, kOffThumbnailResize);
  entry.xShift = static_cast<std::int16_t>(rh5k::foundation::le::Read<std::uint16_t>(bytes, kOffXShift));
  entry.yShift = static_cast<std::int16_t>(rh5k::foundation::le::Read<std::uint16_t>(bytes, kOffYShift));
  return entry;
}

// Walks the fields in order and stops at the first that breaks its rule, so on failure the entry
// may be half overwritten. Callers that need the old contents pass a copy, as WM_ReadWaterMark
// does. Members without a field keep what the entry held: a value of six fields leaves the default
// angle of 45 in place.
int MISC_ParseTextWMStr(std::string_view text, TyWM& entry, std::size_t limit) {
  std::vector<std::string_view> fields;
  if (!rh5k::imaging::wm::SplitFields(text, kTextFieldsMax, fields)) {
    LOG_Print(kLogLevelError, "read wm ini error!");
    return kParseError;
  }
  // Each field lands in the entry as it is read, as callers have always seen.
  for (std::size_t index = 0; index < fields.size(); ++index) {
    const std::string_view field = fields[index];
    // Computed for the text and face fields too, where the result is not used.
    const long value = rh5k::imaging::wm::ParseNumber(field);
    bool ok = true;
    switch (index + 1) {
      case 1:
        entry.kind = static_cast<std::uint16_t>(value);
        ok = value == 0;
        break;
      case 2:
        // Too long a text is shortened, not refused, unlike a number out of range.
        entry.szString = rh5k::imaging::wm::CutUnits(field, limit);
        break;
      case 3: {
        // Rounds down to a multiple of 20: 75 gives 60, 119 gives 100 and passes, 19 gives 0 and
        // is refused. A negative value skips the rounding, since division towards zero would turn
        // -5 into 0.
        const long shade = value >= 0 ? value / kShadeStep * kShadeStep : value;
        entry.wDensity = static_cast<std::uint16_t>(shade);
        ok = InRange(shade, kShadeMin, kShadeMax);
        break;
      }
      case 4:
        entry.face = rh5k::imaging::wm::CutUnits(field, kWMFaceUnits - 1);
        break;
      case 5:
        entry.wFontSize = static_cast<std::uint16_t>(value);
        // The test uses the long, not the narrowed member: 65608 becomes 72 in 16 bits and would
        // pass as a valid size.
        ok = InRange(value, kFontSizeMin, kFontSizeMax);
        break;
      case 6:
        entry.wStyle = static_cast<std::uint16_t>(value);
        ok = InRange(value, 0, kStyleMax);
        break;
      case 7:
        entry.wAngleDegree = static_cast<std::uint16_t>(value);
        ok = InRange(value, 0, kAngleMax);
        break;
      case 8:
        entry.wPlacement = static_cast<std::uint16_t>(value);
        ok = InRange(value, 0, kPlacementMax);
        break;
      default:
        break;  // fields 9 to 11 carry nothing
    }
    if (!ok) return kParseError;
  }
  // Tested after the loop, so a short value with a bad field fails on that field first, without
  // this log line.
  if (fields.size() < kTextFieldsMin) {
    LOG_Print(kLogLevelError, "item is NULL");
    return kParseError;
  }
  // Reached only when all fields passed, so a refused value does not set the flag itself.
  entry.valid = 1;
  return 0;
}

// Serves both lists in spite of its name: for images szString is the path, so two entries with one
// name and different pictures are not the same.
bool WM_IsTheSameTextWM(const TyWM& a, const TyWM& b) {
  if (rh5k::platform::text::EqualsNoCase(a.szName, b.szName) &&
      rh5k::platform::text::EqualsNoCase(a.szString, b.szString))
    return true;
  LOG_Print(1, "diff %s, %s", a.szName.c_str(), b.szName.c_str());
  return false;
}
