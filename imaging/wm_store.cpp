// Reading and writing the watermark list file.
#include "imaging/wm_store.h"

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "foundation/paths.h"
#include "imaging/wm_text.h"
#include "platform/ini_store.h"
#include "platform/profile.h"

namespace {

constexpr std::string_view kTextSection = "Watermarks";
constexpr std::string_view kImageSection = "OverlayFiles";
constexpr std::string_view kTextItemPrefix = "Item";
constexpr std::string_view kImageItemPrefix = "OverlayItem";
constexpr std::string_view kKeyCount = "NumberOfItems";
constexpr std::string_view kKeyName = "Name";
constexpr std::string_view kKeyText = "Watermark";
constexpr std::string_view kKeyImage = "FullPathName";

// Buffers the values are read into, in UTF-16 units with the terminator.
constexpr DWORD kNameBufferUnits = kWMNameUnits;
constexpr DWORD kValueBufferUnits = 521;  // a stored value keeps up to 520 characters

// Fields of a stored image watermark.
constexpr std::size_t kImageFieldsMax = 11;
constexpr std::size_t kImageFieldsMin = 6;
constexpr long kImageDensityLimit = 5;  // each limit is the first value refused
constexpr long kImageResizeLimit = 3;
constexpr long kImagePositionLimit = kWMPositions;

// Tests bit 0 only, so kind 0 counts as an image here; WM_ReadWMFromName settles the kind before
// it gets this far.
bool IsTextKind(int kind) { return (kind & kWMKindText) != 0; }

// Includes the reserved slot 0, so loops over the entries run from 1 to one below this.
int SlotCount(int kind) { return IsTextKind(kind) ? kTextWMSlots : kImageWMSlots; }

bool StorePath(std::string& path) {
  return MISC_GetPathName(path, kMaxPathChars, kFileWatermarkList | kBaseCommonDocuments) != FALSE;
}

// Section 3 is "Item3" for texts and "OverlayItem3" for images, so both lists share one file
// without touching each other's sections.
std::string ItemSection(int kind, int n) {
  return std::string(IsTextKind(kind) ? kTextItemPrefix : kImageItemPrefix) + std::to_string(n);
}

bool InLimit(long value, long limit) { return value >= 0 && value < limit; }

// Fills `entry` from a stored image watermark; false (logged) when a field
// breaks its rule.
bool ParseImageValue(std::string_view value, TyWM& entry) {
  std::vector<std::string_view> fields;
  // The minimum of six is what makes fields[5] below a valid index.
  if (!rh5k::imaging::wm::SplitFields(value, kImageFieldsMax, fields) || fields.size() < kImageFieldsMin) {
    LOG_Print(kLogLevelError, "read wm ini error!");
    return false;
  }
  // Fields 1, 4, 7 and 8 are not read: the kind is always 0 and the others
  // keep the entry's defaults.
  const std::string path = rh5k::imaging::wm::CutUnits(fields[1], kWMPathUnits - 1);
  if (path.empty()) {
    LOG_Print(kLogLevelError, "ERROR szString is NULL!");
    return false;
  }
  // An image entry whose picture is gone is refused as a whole, so the list read can be shorter
  // than the list stored.
  if (!MISC_FileExists(path)) {
    LOG_Print(kLogLevelError, "ERROR file not exist!");
    return false;
  }
  // The entry is filled as the checks go on, so a later refusal leaves it partly changed; the
  // caller drops it then.
  entry.szString = path;
  const long density = rh5k::imaging::wm::ParseNumber(fields[2]);
  if (!InLimit(density, kImageDensityLimit)) {
    LOG_Print(kLogLevelError, "ERROR wDensity out of range!");
    return false;
  }
  entry.wDensity = static_cast<std::uint16_t>(density);
  const long resize = rh5k::imaging::wm::ParseNumber(fields[4]);
  if (!InLimit(resize, kImageResizeLimit)) {
    LOG_Print(kLogLevelError, "ERROR wResize out of range!");
    return false;
  }
  entry.wFontSize = static_cast<std::uint16_t>(resize);
  const long position = rh5k::imaging::wm::ParseNumber(fields[5]);
  if (!InLimit(position, kImagePositionLimit)) {
    LOG_Print(kLogLevelError, "ERROR wPosition out of range!");
    return false;
  }
  entry.wStyle = static_cast<std::uint16_t>(position);
  // The last three fields are optional, each tested by its own count. A value of six to eight
  // fields is accepted and leaves the thumbnail members as they were.
  if (fields.size() >= 9) entry.thumbnail = rh5k::imaging::wm::CutUnits(fields[8], kWMPathUnits - 1);
  if (fields.size() >= 10) {
    const long thumbnailDensity = rh5k::imaging::wm::ParseNumber(fields[9]);
    if (!InLimit(thumbnailDensity, kImageDensityLimit)) {
      LOG_Print(kLogLevelError, "ERROR wThumbnailDensity out of range!");
      return false;
    }
    entry.wThumbnailDensity = static_cast<std::uint16_t>(thumbnailDensity);
  }
  if (fields.size() >= 11) {
    const long thumbnailResize = rh5k::imaging::wm::ParseNumber(fields[10]);
    if (!InLimit(thumbnailResize, kImageResizeLimit)) {
      LOG_Print(kLogLevelError, "ERROR wThumbnailResize out of range!");
      return false;
    }
    entry.wThumbnailResize = static_cast<std::uint16_t>(thumbnailResize);
  }
  return true;
}

// One section into `entry` (which holds the slot's defaults); false when the
// section holds no usable watermark.
bool ReadItem(int kind, int n, const std::string& path, TyWM& entry) {
  const std::string section = ItemSection(kind, n);
  std::string name;
  rh5k::platform::GetPrivateProfileString(section, kKeyName, "", name, kNameBufferUnits, path);
  // Cleared slots are stored with an empty name, so this is the usual way out for an unused
  // section and logs nothing.
  if (name.empty()) return false;
  std::string value;
  rh5k::platform::GetPrivateProfileString(section, IsTextKind(kind) ? kKeyText : kKeyImage, "", value,
                                kValueBufferUnits, path);
  if (value.empty()) return false;
  entry.szName = name;
  if (IsTextKind(kind)) {
    LOG_Print(1, "check item %s data", value.c_str());
    // The limit leaves room for the terminator: 259 characters in a field of 260 units.
    if (MISC_ParseTextWMStr(value, entry, kWMStringUnits - 1) != 0) return false;
    LOG_Print(1, "got item string %s", entry.szString.c_str());
  } else if (!ParseImageValue(value, entry)) {
    return false;
  }
  entry.valid = 1;
  return true;
}

// The order must match the cases of MISC_ParseTextWMStr, which accepts only 0 as the kind. Nothing
// is escaped, so a '|' in the text or face would shift the fields after it; CheckWMText refuses it
// for that reason. A cleared slot gives "|0||0||0|0|0|0".
std::string TextValue(const TyWM& e) {
  return "|" + std::to_string(e.kind) + "|" + e.szString + "|" + std::to_string(e.wDensity) + "|" +
         e.face + "|" + std::to_string(e.wFontSize) + "|" + std::to_string(e.wStyle) + "|" +
         std::to_string(e.wAngleDegree) + "|" + std::to_string(e.wPlacement);
}

// The empty field after the density holds the place of the text's face, so that the resize mode is
// the fifth field, where ParseImageValue takes it. The angle and placement are written but not
// read back.
std::string ImageValue(const TyWM& e) {
  return "|" + std::to_string(e.kind) + "|" + e.szString + "|" + std::to_string(e.wDensity) + "||" +
         std::to_string(e.wResize()) + "|" + std::to_string(e.wPosition()) + "|" +
         std::to_string(e.wAngleDegree) + "|" + std::to_string(e.wPlacement) + "|" + e.thumbnail +
         "|" + std::to_string(e.wThumbnailDensity) + "|" + std::to_string(e.wThumbnailResize);
}

// A slot the reader would skip is written wholly cleared.
TyWM SlotToWrite(const TyWM& slot) {
  if (slot.valid == 0 || slot.szName.empty() || slot.szString.empty()) {
    TyWM cleared;
    // A new TyWM starts with the face "Arial", which would otherwise be written into the empty
    // slot.
    cleared.face.clear();
    return cleared;
  }
  return slot;
}

}  // namespace

// Packs the usable sections into the front of the list: n numbers the sections in the file, j is
// the next free slot. If section 2 of three is empty, sections 1 and 3 land in slots 1 and 2 and
// count is 3. A later save therefore renumbers them.
BOOL WM_ReadWaterMark(int kind, std::span<TyWM> list, int& count) {
  LOG_FUNCTION();
  count = 1;
  std::string path;
  if (!StorePath(path)) return FALSE;
  LOG_Print(1, "read from file %s", path.c_str());
  rh5k::platform::GetPrivateProfileInt(IsTextKind(kind) ? kTextSection : kImageSection, kKeyCount, 0, path);

  // The caller's span may be shorter than the kind's slot count; sections beyond it are not read.
  const int slots = std::min(SlotCount(kind), static_cast<int>(list.size()));
  int j = 1;
  for (int n = 1; n < slots; ++n) {
    // A section that is refused must not leave its fields in the slot the
    // next section fills.
    TyWM candidate = list[static_cast<std::size_t>(j)];
    if (!ReadItem(kind, n, path, candidate)) continue;
    bool duplicate = false;
    // Compares with the slots filled so far, so of two equal entries the one with the lower
    // section number stays.
    for (int i = 1; i < j && !duplicate; ++i) {
      LOG_Print(1, "i = %d, j = %d", i, j);
      duplicate = WM_IsTheSameTextWM(list[static_cast<std::size_t>(i)], candidate);
    }
    if (duplicate) {
      LOG_Print(kLogLevelError, "ERROR found same WM item!");
      continue;
    }
    list[static_cast<std::size_t>(j++)] = std::move(candidate);
  }
  // The minimum matters for an empty span, where j is still 1 and count becomes 0. A full text
  // list ends with j at 20, equal to slots.
  count = std::min(j, slots);
  LOG_Print(1, "nItemCount = %d", count);
  return TRUE;
}

BOOL WM_SaveWM(int kind, std::span<const TyWM> list) {
  LOG_FUNCTION();
  std::string path;
  if (!StorePath(path)) return FALSE;
  const int slots = SlotCount(kind);
  // The loop below reads all slots of the kind, so a shorter list is refused before the file is
  // touched.
  if (static_cast<int>(list.size()) < slots) {
    LOG_Print(kLogLevelError, "list of %zu slots, %d needed", list.size(), slots);
    return FALSE;
  }
  const bool text = IsTextKind(kind);
  // One locked rewrite of the whole file through a temporary file beside it:
  // readers see the old list or the new one, never a mix, and the other
  // kind's sections stay as they are.
  const bool ok = rh5k::platform::ini::Update(path, [&](rh5k::platform::ini::Document& doc) {
    // Unused slots are written too; otherwise an entry removed from the list would live on in its
    // old section.
    for (int n = 1; n < slots; ++n) {
      const TyWM slot = SlotToWrite(list[static_cast<std::size_t>(n)]);
      const std::string value = text ? TextValue(slot) : ImageValue(slot);
      // Tested before the item is set, and one bad item fails the whole save, even if earlier
      // items are already in the document.
      if (!rh5k::platform::ini::IsWritableValue(slot.szName) || !rh5k::platform::ini::IsWritableValue(value)) {
        LOG_Print(kLogLevelError, "can't write item %d", n);
        return rh5k::platform::ini::EditResult::kFailed;
      }
      LOG_Print(1, "save item name %s", slot.szName.c_str());
      const std::string section = ItemSection(kind, n);
      doc.Set(section, kKeyName, slot.szName);
      doc.Set(section, text ? kKeyText : kKeyImage, value);
      // Set again on each turn, so the last one stands: 20 for texts and 10 for images, however
      // many slots are filled.
      doc.Set(text ? kTextSection : kImageSection, kKeyCount, std::to_string(n + 1));
    }
    return rh5k::platform::ini::EditResult::kChanged;
  });
  if (!ok) LOG_Print(kLogLevelError, "write %s fail!", path.c_str());
  return ok ? TRUE : FALSE;
}

bool WM_ReadWMFromName(std::string_view name, std::string_view text, int kind, TyWM& out) {
  LOG_FUNCTION();
  LOG_Print(1, "Name = %.*s", static_cast<int>(name.size()), name.data());
  LOG_Print(1, "Str = %.*s", static_cast<int>(text.size()), text.data());
  // Whatever is not kWMKindImage is looked up as text. The defaults, the slot count and the reader
  // then all work with the same kind.
  const int listKind = kind == kWMKindImage ? kWMKindImage : kWMKindText;
  std::vector<TyWM> list(static_cast<std::size_t>(SlotCount(listKind)), WM_DefaultEntry(listKind));
  int count = 0;
  bool found = false;
  // A store that cannot be located ends as not found, and `out` keeps its old contents.
  if (WM_ReadWaterMark(listKind, list, count)) {
    for (int i = 1; i < count && !found; ++i) {
      const TyWM& entry = list[static_cast<std::size_t>(i)];
      LOG_Print(1, "wm[%d].szName = %s", i, entry.szName.c_str());
      LOG_Print(1, "wm[%d].szString = %s", i, entry.szString.c_str());
      // Case counts here, although the reader ignores it when it drops duplicates. No two entries
      // in the list can both match, so stopping at the first loses nothing.
      if (entry.szName == name && entry.szString == text) {
        out = entry;
        found = true;
      }
    }
  }
  LOG_Print(1, "ret = %d", found ? 1 : 0);
  return found;
}
