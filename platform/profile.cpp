/*
 * Reads and edits INI files through the ini module, offering calls modelled on the Windows profile
 * functions. Each call first turns its file name into a path; readers then load a fresh document
 * and query it, while writers check their arguments and pass an edit to one shared update helper.
 * No document is kept between calls, so a reader sees what the file holds at that moment. Failures
 * are reported through the last error, and readers fall back to the default or an empty result.
 */
#include "platform/profile.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>

#include "platform/folders.h"
#include "platform/ini_document.h"
#include "platform/ini_store.h"
#include "platform/text.h"

namespace rh5k::platform {

namespace {

// Held in 64 bits so that parsing can go one past the 32-bit range before clamping.
constexpr std::int64_t kIntMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kIntMin = std::numeric_limits<std::int32_t>::min();
constexpr std::uint64_t kHexMax = std::numeric_limits<std::uint32_t>::max();
constexpr int kDecimalBase = 10;
constexpr int kHexBase = 16;

// A bare file name lives in the Windows folder, where the system looks for it.
std::string ProfilePath(const std::string& file) {
  // An empty name stays empty, which both callers treat as having no path.
  if (file.empty() || file.find('/') != std::string::npos) return file;
  const std::string dir = KnownFolder(Folder::Windows);
  // An unknown folder must give an empty path; otherwise the result would be "/" plus the name, a
  // file in the root directory.
  return dir.empty() ? "" : dir + "/" + file;
}

std::optional<ini::Document> LoadProfile(const std::string& file) {
  const std::string path = ProfilePath(file);
  if (path.empty()) {
    SetLastError(kErrorFileNotFound);
    return std::nullopt;
  }
  return ini::Load(path);
}

// The edit returns whether it changed the document. False means there is nothing to save and is
// not an error, so the caller gets whatever the update itself reports.
bool UpdateProfile(const std::string& file, const std::function<bool(ini::Document&)>& edit) {
  const std::string path = ProfilePath(file);
  if (path.empty()) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  return ini::Update(path, [&](ini::Document& doc) {
    return edit(doc) ? ini::EditResult::kChanged : ini::EditResult::kUnchanged;
  });
}

// Copies whole characters while they fit in bufChars-1 UTF-16 units.
DWORD CopyTruncated(std::string_view value, std::string& out, DWORD bufChars) {
  out.clear();
  // Must come before the subtraction below, which would wrap to a huge limit for 0.
  if (bufChars == 0) return 0;
  const std::size_t limit = bufChars - 1;
  std::size_t units = 0;
  std::size_t pos = 0;
  while (pos < value.size()) {
    const text::Decoded d = text::DecodeUtf8At(value, pos);
    const std::size_t u = text::Utf16Units(d.cp);
    // A character outside the basic plane takes two units and is never split. With bufChars 4 the
    // limit is 3, so two letters followed by an emoji copy only the letters and return 2.
    if (units + u > limit) break;
    units += u;
    pos += d.length;
  }
  out.assign(value.substr(0, pos));
  return static_cast<DWORD>(units);
}

int DigitValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  // Not a digit in either base, so callers need just one test, "less than the base".
  return kHexBase;
}

// Optional sign, then "0x" and hex digits or decimal digits; stops at the
// first other character. Decimal saturates at the 32-bit signed range.
UINT ParseProfileInt(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // Needs a hex digit after the prefix; "0x" alone or "0xg" goes to the decimal branch, which
  // stops at the x and gives 0.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && DigitValue(s[2]) < kHexBase) {
    std::uint64_t value = 0;
    // Hex saturates too: "0x1FFFFFFFF" gives 0xFFFFFFFF.
    for (std::size_t i = 2; i < s.size() && DigitValue(s[i]) < kHexBase; ++i)
      value = std::min(kHexMax, value * kHexBase + static_cast<std::uint64_t>(DigitValue(s[i])));
    const auto bits = static_cast<UINT>(value);
    // Negation is modulo 2^32, so "-0x10" gives 0xFFFFFFF0.
    return negative ? 0u - bits : bits;
  }
  std::int64_t value = 0;
  // Capping at 2147483648 keeps long digit runs from overflowing and still lets "-2147483648"
  // through; the line after the loop brings a positive value down to 2147483647.
  for (std::size_t i = 0; i < s.size() && DigitValue(s[i]) < kDecimalBase; ++i)
    value = std::min(kIntMax + 1, value * kDecimalBase + DigitValue(s[i]));
  value = negative ? std::max(kIntMin, -value) : std::min(kIntMax, value);
  return static_cast<UINT>(static_cast<std::int32_t>(value));
}

// Checked before the file is touched, so one bad pair refuses the whole list. An empty list
// passes.
bool EntriesWritable(const std::vector<std::pair<std::string, std::string>>& entries) {
  for (const auto& [key, value] : entries)
    if (!ini::IsWritableKey(key) || !ini::IsWritableValue(value)) return false;
  return true;
}

BOOL Refuse() {
  SetLastError(kErrorInvalidParameter);
  return FALSE;
}

}  // namespace

DWORD GetPrivateProfileString(std::string_view section, std::string_view key,
                              std::string_view defaultValue, std::string& out, DWORD bufChars,
                              const std::string& file) {
  const std::optional<ini::Document> doc = LoadProfile(file);
  if (doc) {
    // The pointer refers into doc, so the text is copied out before doc goes away. An empty stored
    // value is returned as empty, not replaced by the default.
    if (const std::string* value = doc->Find(section, key)) return CopyTruncated(*value, out, bufChars);
    SetLastError(kErrorFileNotFound);
  }
  return CopyTruncated(text::NormalizeUtf8(text::TrimRight(defaultValue)), out, bufChars);
}

UINT GetPrivateProfileInt(std::string_view section, std::string_view key, int defaultValue,
                          const std::string& file) {
  const std::optional<ini::Document> doc = LoadProfile(file);
  const std::string* value = doc ? doc->Find(section, key) : nullptr;
  // An empty value counts as missing, as on the system.
  if (!value || value->empty()) {
    SetLastError(kErrorFileNotFound);
    return static_cast<UINT>(defaultValue);
  }
  // Text without leading digits gives 0 here, not the default.
  return ParseProfileInt(*value);
}

BOOL WritePrivateProfileString(std::string_view section, std::string_view key,
                               std::string_view value, const std::string& file) {
  if (!ini::IsWritableSection(section) || !ini::IsWritableKey(key) || !ini::IsWritableValue(value))
    return Refuse();
  return UpdateProfile(file, [&](ini::Document& doc) { return doc.Set(section, key, value); });
}

BOOL DeletePrivateProfileKey(std::string_view section, std::string_view key, const std::string& file) {
  // Deleting refuses only blank names and does not apply the checks used for writing.
  if (text::Trim(section).empty() || text::Trim(key).empty()) return Refuse();
  return UpdateProfile(file, [&](ini::Document& doc) { return doc.Remove(section, key); });
}

BOOL DeletePrivateProfileSection(std::string_view section, const std::string& file) {
  if (text::Trim(section).empty()) return Refuse();
  return UpdateProfile(file, [&](ini::Document& doc) { return doc.RemoveSection(section); });
}

std::vector<std::pair<std::string, std::string>> GetPrivateProfileSection(std::string_view section,
                                                                          const std::string& file) {
  const std::optional<ini::Document> doc = LoadProfile(file);
  // An empty result does not tell an unreadable file from a missing or empty section.
  return doc ? doc->SectionEntries(section) : ini::Entries{};
}

BOOL WritePrivateProfileSection(std::string_view section,
                                const std::vector<std::pair<std::string, std::string>>& entries,
                                const std::string& file) {
  if (!ini::IsWritableSection(section) || !EntriesWritable(entries)) return Refuse();
  return UpdateProfile(file, [&](ini::Document& doc) { return doc.ReplaceSection(section, entries); });
}

std::vector<std::string> GetPrivateProfileSectionNames(const std::string& file) {
  const std::optional<ini::Document> doc = LoadProfile(file);
  return doc ? doc->SectionNames() : std::vector<std::string>{};
}

bool ProfileSectionExists(std::string_view section, const std::string& file) {
  const std::optional<ini::Document> doc = LoadProfile(file);
  return doc && doc->HasSection(section);
}

}  // namespace rh5k::platform
