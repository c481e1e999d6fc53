/*
 * Translates between the spooler's values and the sections and text fields of its ini files.
 * Callers get a path from FilePath and a document from Load, address a record through Section, and
 * convert its fields with the Encode and Get functions. NameOf reverses Section when sections are
 * listed. An empty path stands for a failed folder lookup, and both Load and EnsurePlainPort stop
 * on it.
 */
#include "platform/spooler_store.h"

#include <cerrno>
#include <cstdlib>

#include "platform/folders.h"
#include "platform/text.h"

namespace rh5k::platform::spool::store {

namespace {
constexpr char kKindSeparator = '\\';
constexpr int kDecimalBase = 10;
}  // namespace

std::string FilePath(std::string_view fileName) {
  const std::string dir = KnownFolder(Folder::Spool);
  return dir.empty() ? "" : dir + "/" + std::string(fileName);
}

std::optional<ini::Document> Load(const std::string& path) {
  if (path.empty()) return std::nullopt;
  std::optional<ini::Document> doc = ini::Load(path);
  if (!doc && GetLastError() == kErrorFileNotFound) return ini::Document();
  return doc;
}

std::string Section(std::string_view kind, std::string_view name) {
  std::string out(kind);
  out += kKindSeparator;
  out += text::EscapeToken(name);
  return out;
}

std::optional<std::string> NameOf(std::string_view kind, std::string_view section) {
  // The length test comes first so that the index is valid. For kind "Printer", position 7 must be
  // the separator: "Printer\Office" passes, while "PrinterData\Office" has a "D" there.
  if (section.size() <= kind.size() || section[kind.size()] != kKindSeparator ||
      !text::EqualsNoCase(section.substr(0, kind.size()), kind))
    return std::nullopt;
  return text::UnescapeToken(section.substr(kind.size() + 1));
}

std::string EncodeString(std::string_view value) { return text::EscapeToken(value); }

std::string EncodeNumber(long long value) { return std::to_string(value); }

std::string GetString(const ini::Document& doc, std::string_view section, std::string_view key) {
  const std::string* value = doc.Find(section, key);
  return value ? text::UnescapeToken(*value) : "";
}

long long GetNumber(const ini::Document& doc, std::string_view section, std::string_view key,
                    long long fallback) {
  const std::string* value = doc.Find(section, key);
  // Empty text must be caught here, since strtoll would read it as a valid 0.
  if (!value || value->empty()) return fallback;
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it, so an older error would otherwise reject
  // a good number.
  errno = 0;
  const long long parsed = std::strtoll(value->c_str(), &end, kDecimalBase);
  return errno != 0 || *end != '\0' ? fallback : parsed;
}

bool EnsurePlainPort(std::string_view portName) {
  const std::string path = FilePath(kPortsFile);
  if (path.empty()) return false;
  return ini::Update(path, [&](ini::Document& doc) {
    const std::string section = Section(kPortKind, portName);
    // A known port is left alone, which keeps a TCP/IP port's settings when a queue names it.
    if (doc.HasSection(section)) return ini::EditResult::kUnchanged;
    doc.ReplaceSection(section, {{std::string(kPortKindKey), std::string(kPlainPort)}});
    return ini::EditResult::kChanged;
  });
}

}  // namespace rh5k::platform::spool::store
