/*
 * Emulates a small registry on top of one INI file: each key is a section named by its full
 * escaped path, and each value is an entry whose text carries its type. A key handle holds just a
 * path, so every query or edit looks the section up again. Queries go through a loader and edits
 * through a locked read-modify-write helper, and both first add the shell-folders key if it is
 * missing. Results come back as registry error numbers, with the last error carrying failures up
 * from the store and folder helpers.
 */
#include "platform/registry.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/folders.h"
#include "platform/ini_store.h"
#include "platform/text.h"

namespace rh5k::platform {

namespace {

// Stored value text: "dword:0000012c" or "sz:<escaped text>".
constexpr std::string_view kDwordPrefix = "dword:";
// The prefix is the only record of a value's type; a query for the other type finds the wrong
// prefix and returns kErrorInvalidData.
constexpr std::string_view kStringPrefix = "sz:";
constexpr std::string_view kStoreFile = "HKLM.ini";
// The unnamed (default) value of a key, as registry export files spell it.
constexpr std::string_view kDefaultValueName = "@";
constexpr std::size_t kDwordHexDigits = 8;
constexpr char kSeparator = '\\';

std::string StorePath() {
  const std::string dir = KnownFolder(Folder::Registry);
  return dir.empty() ? "" : dir + "/" + std::string(kStoreFile);
}

// Key path components, without empty ones ("a\\\\b\\" is "a\\b").
std::vector<std::string_view> Components(std::string_view path) {
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    const auto sep = path.find(kSeparator);
    const std::string_view part = path.substr(0, sep);
    if (!part.empty()) parts.push_back(part);
    if (sep == std::string_view::npos) break;
    path.remove_prefix(sep + 1);
  }
  return parts;
}

// Builds the normalised full path; a null parent starts at the root. Parent "A" with subKey
// "\\B\\\\C\\" gives "A\\B\\C", so differently written separators lead to the same section.
std::string JoinPath(const RegKey* parent, std::string_view subKey) {
  std::string joined;
  const auto append = [&](std::string_view path) {
    for (std::string_view part : Components(path)) {
      if (!joined.empty()) joined += kSeparator;
      joined += part;
    }
  };
  if (parent) append(parent->path);
  append(subKey);
  return joined;
}

// Creation and lookup must both take section names from here, or a created key would not be found
// again.
std::string SectionOf(std::string_view keyPath) { return text::EscapeToken(keyPath); }

std::string ValueKey(std::string_view name) {
  return name.empty() ? std::string(kDefaultValueName) : text::EscapeToken(name);
}

std::string DwordText(DWORD value) {
  constexpr std::string_view kHex = "0123456789abcdef";
  std::string out(kDwordPrefix);
  // Walks from the top four bits to the lowest, which gives eight digits with leading zeros: 300
  // is 0x12c and becomes "dword:0000012c".
  for (int shift = static_cast<int>(kDwordHexDigits - 1) * 4; shift >= 0; shift -= 4)
    out += kHex[(value >> shift) & 0xF];
  return out;
}

std::optional<DWORD> ParseDword(std::string_view stored) {
  if (!text::StartsWithNoCase(stored, kDwordPrefix)) return std::nullopt;
  const std::string_view digits = stored.substr(kDwordPrefix.size());
  // At most eight digits, so the shifts below cannot lose bits. Fewer are accepted: "dword:12c" is
  // 300.
  if (digits.empty() || digits.size() > kDwordHexDigits) return std::nullopt;
  DWORD value = 0;
  for (char ch : digits) {
    int d = -1;
    if (ch >= '0' && ch <= '9') d = ch - '0';
    if (ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
    if (d < 0) return std::nullopt;
    value = (value << 4) | static_cast<DWORD>(d);
  }
  return value;
}

// Adds every level of the key path; true when the last level was new.
bool CreateKeyLevels(ini::Document& doc, std::string_view keyPath) {
  std::string prefix;
  bool created = false;
  for (std::string_view part : Components(keyPath)) {
    if (!prefix.empty()) prefix += kSeparator;
    prefix += part;
    // Overwritten at each level on purpose, so that the last level decides the result.
    created = doc.AddSection(SectionOf(prefix));
  }
  return created;
}

// The shell-folders value that names Common Documents, added when its key is
// missing so that folder lookups always find it.
bool SeedIfMissing(ini::Document& doc) {
  const std::string section = SectionOf(kShellFoldersKey);
  // An existing key is left as it stands, whether or not it holds the value.
  if (doc.HasSection(section)) return false;
  const std::string documents = KnownFolder(Folder::CommonDocuments);
  CreateKeyLevels(doc, kShellFoldersKey);
  // Without a known folder the key is still created, just without the value.
  if (!documents.empty())
    doc.Set(section, ValueKey(kCommonDocumentsValue), std::string(kStringPrefix) + text::EscapeToken(documents));
  return true;
}

// Reads the store, seeding it first when it lacks the shell-folders key.
std::optional<ini::Document> LoadStore(DWORD& error) {
  const std::string path = StorePath();
  if (path.empty()) {
    error = GetLastError();
    return std::nullopt;
  }
  std::optional<ini::Document> doc = ini::Load(path);
  // The usual case ends here, without an update of the file.
  if (doc && doc->HasSection(SectionOf(kShellFoldersKey))) return doc;
  // The seeding edit checks for the key again inside the update, since another process may have
  // added it after the load above. The store is then read afresh.
  if (!ini::Update(path, [](ini::Document& d) {
        return SeedIfMissing(d) ? ini::EditResult::kChanged : ini::EditResult::kUnchanged;
      })) {
    error = GetLastError();
    return std::nullopt;
  }
  doc = ini::Load(path);
  if (!doc) error = GetLastError();
  return doc;
}

// Runs a value edit on an existing key; the result is the registry's error number.
LONG UpdateKey(const RegKey& key, const std::function<ini::EditResult(ini::Document&, const std::string&)>& edit) {
  if (!key.valid()) return kErrorInvalidHandle;
  const std::string path = StorePath();
  if (path.empty()) return static_cast<LONG>(GetLastError());
  const std::string section = SectionOf(JoinPath(&key, ""));
  LONG result = kErrorSuccess;
  const bool ok = ini::Update(path, [&](ini::Document& doc) {
    const bool seeded = SeedIfMissing(doc);
    if (!doc.HasSection(section)) {
      result = kErrorFileNotFound;
      // A missing key is not a failed update: the seeded section must still be saved, and the
      // error travels in result instead.
      return seeded ? ini::EditResult::kChanged : ini::EditResult::kUnchanged;
    }
    const ini::EditResult r = edit(doc, section);
    if (r == ini::EditResult::kFailed) {
      result = static_cast<LONG>(GetLastError());
      return seeded ? ini::EditResult::kChanged : ini::EditResult::kUnchanged;
    }
    // Seeding changed the document even if the edit did not, so it has to be saved.
    return seeded ? ini::EditResult::kChanged : r;
  });
  if (!ok) return static_cast<LONG>(GetLastError());
  return result;
}

// Finds a stored value of an existing key.
LONG QueryStored(const RegKey& key, std::string_view name, std::string& stored) {
  if (!key.valid()) return kErrorInvalidHandle;
  DWORD error = kErrorSuccess;
  const std::optional<ini::Document> doc = LoadStore(error);
  if (!doc) return static_cast<LONG>(error);
  const std::string section = SectionOf(JoinPath(&key, ""));
  if (!doc->HasSection(section)) return kErrorFileNotFound;
  const std::string* value = doc->Find(section, ValueKey(name));
  if (!value) return kErrorFileNotFound;
  stored = *value;
  return kErrorSuccess;
}

}  // namespace

LONG RegOpenKey(const RegKey* parent, std::string_view subKey, RegKey& out) {
  const std::string full = JoinPath(parent, subKey);
  // No path at all means the parent itself, or an empty key without a parent; the store is not
  // consulted.
  if (full.empty()) {
    out = parent ? *parent : RegKey{};
    return kErrorSuccess;
  }
  DWORD error = kErrorSuccess;
  const std::optional<ini::Document> doc = LoadStore(error);
  if (!doc) return static_cast<LONG>(error);
  if (!doc->HasSection(SectionOf(full))) return kErrorFileNotFound;
  out.path = full;
  return kErrorSuccess;
}

LONG RegCreateKey(const RegKey* parent, std::string_view subKey, RegKey& out, bool* created) {
  // Cleared first so that every early return reports false.
  if (created) *created = false;
  const std::string full = JoinPath(parent, subKey);
  if (full.empty()) {
    out = parent ? *parent : RegKey{};
    return kErrorSuccess;
  }
  const std::string path = StorePath();
  if (path.empty()) return static_cast<LONG>(GetLastError());
  bool made = false;
  const bool ok = ini::Update(path, [&](ini::Document& doc) {
    const bool seeded = SeedIfMissing(doc);
    made = CreateKeyLevels(doc, full);
    return seeded || made ? ini::EditResult::kChanged : ini::EditResult::kUnchanged;
  });
  if (!ok) return static_cast<LONG>(GetLastError());
  if (created) *created = made;
  // Set only once the update has succeeded, so a failed call leaves out as it was.
  out.path = full;
  return kErrorSuccess;
}

LONG RegQueryDword(const RegKey& key, std::string_view name, DWORD& value) {
  std::string stored;
  const LONG rc = QueryStored(key, name, stored);
  if (rc != kErrorSuccess) return rc;
  const std::optional<DWORD> parsed = ParseDword(stored);
  // The value exists but is not a well-formed dword, for example a stored string. The caller's
  // value stays unchanged.
  if (!parsed) return kErrorInvalidData;
  value = *parsed;
  return kErrorSuccess;
}

LONG RegQueryString(const RegKey& key, std::string_view name, std::string& value) {
  std::string stored;
  const LONG rc = QueryStored(key, name, stored);
  if (rc != kErrorSuccess) return rc;
  if (!text::StartsWithNoCase(stored, kStringPrefix)) return kErrorInvalidData;
  // Undoes the escaping applied by RegSetString, after dropping the prefix.
  value = text::UnescapeToken(std::string_view(stored).substr(kStringPrefix.size()));
  return kErrorSuccess;
}

// Replaces a value of either type, since the type is part of the stored text. Setting what is
// already there still succeeds.
LONG RegSetDword(const RegKey& key, std::string_view name, DWORD value) {
  return UpdateKey(key, [&](ini::Document& doc, const std::string& section) {
    return doc.Set(section, ValueKey(name), DwordText(value)) ? ini::EditResult::kChanged
                                                             : ini::EditResult::kUnchanged;
  });
}

LONG RegSetString(const RegKey& key, std::string_view name, std::string_view value) {
  return UpdateKey(key, [&](ini::Document& doc, const std::string& section) {
    return doc.Set(section, ValueKey(name), std::string(kStringPrefix) + text::EscapeToken(value))
               ? ini::EditResult::kChanged
               : ini::EditResult::kUnchanged;
  });
}

LONG RegDeleteValue(const RegKey& key, std::string_view name) {
  return UpdateKey(key, [&](ini::Document& doc, const std::string& section) {
    if (doc.Remove(section, ValueKey(name))) return ini::EditResult::kChanged;
    // Must be set before returning kFailed, because UpdateKey takes its result from the last
    // error. Deleting a missing value is thus an error here, unlike deleting a missing profile
    // key.
    SetLastError(kErrorFileNotFound);
    return ini::EditResult::kFailed;
  });
}

}  // namespace rh5k::platform
