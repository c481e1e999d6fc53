// The INI document model shared by the profile functions and the registry and
// spooler stores (internal).
//
// A document is the file's lines. Each line keeps the bytes it was read as, so
// lines that an edit does not touch are written back exactly as they were:
// comments, blanks, odd spacing, line ends and even undecodable bytes survive.
// Lookups follow the system's profile rules: sections and keys match without
// regard to case, the first match wins, values are trimmed of blanks and of one
// pair of enclosing quotes.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rh5k::platform::ini {

enum class Encoding {
  kUtf16Le,  // starts with FF FE; what new files get
  kUtf8Bom,  // starts with EF BB BF
  kUtf8,     // no byte-order mark: UTF-8, with stray bytes read as Windows-1252
};

enum class LineKind {
  kBlank,
  kComment,  // first non-blank character ';'
  kSection,  // "[name]"
  kEntry,    // "key=value", or a bare "key" which reads as an empty value
  kOther,    // "=value" and the like: kept, never matched
};

struct Line {
  LineKind kind = LineKind::kBlank;
  std::string raw;     // the bytes as read, line end included; unused once edited
  bool edited = false;
  std::string text;    // the text without its line end, UTF-8
  std::string eol;     // "\r\n", "\n", "\r", or empty on a last line without one
  std::string name;    // section name or key, trimmed
  std::string folded;  // name folded for comparison
  std::string value;   // entry value, trimmed and unquoted
};

using Entries = std::vector<std::pair<std::string, std::string>>;

class Document {
 public:
  // A new, empty document: UTF-16LE with its byte-order mark, CRLF line ends.
  Document();
  // Parses any bytes; never fails. An empty input is a new document.
  static Document Parse(std::string_view bytes);
  std::string Serialize() const;

  Encoding encoding() const { return encoding_; }
  const std::vector<Line>& lines() const { return lines_; }

  // Value of the first matching key in any section of that name, or null.
  const std::string* Find(std::string_view section, std::string_view key) const;
  bool HasSection(std::string_view section) const;
  // Section names in file order, each name once (first spelling).
  std::vector<std::string> SectionNames() const;
  // Entries of every section of that name, in file order.
  Entries SectionEntries(std::string_view section) const;

  // Edits return true when the document changed. Callers check names and
  // values with the IsWritable* tests first.
  bool Set(std::string_view section, std::string_view key, std::string_view value);
  bool Remove(std::string_view section, std::string_view key);  // every match
  bool RemoveSection(std::string_view section);                   // every match
  bool ReplaceSection(std::string_view section, const Entries& entries);
  bool AddSection(std::string_view section);

 private:
  static Line MakeLine(std::string text, std::string eol);
  void EnsureLineEnd(Line& line) const;
  void Insert(std::size_t at, std::vector<Line> added);
  void AppendSection(std::string_view section, std::vector<Line> body);
  // The [begin, end) line ranges of every section with that name.
  std::vector<std::pair<std::size_t, std::size_t>> SectionRanges(std::string_view folded) const;
  std::string EncodeText(std::string_view utf8) const;

  Encoding encoding_ = Encoding::kUtf16Le;
  std::string eol_ = "\r\n";  // line end for new lines: the file's first one
  std::vector<Line> lines_;
};

// Whether a name or value can be written without changing the file's structure
// or reading back differently: no line breaks or NUL anywhere, no ']' in a
// section, no '=' in a key nor a key that would read as a section or comment,
// and neither may be blank.
bool IsWritableSection(std::string_view section);
bool IsWritableKey(std::string_view key);
bool IsWritableValue(std::string_view value);

// Trims blanks and one pair of enclosing quotes, as a value is read.
std::string_view ReadValue(std::string_view rawValue);

}  // namespace rh5k::platform::ini
