/*
 * Reads, edits and writes INI text so that lines left alone keep their original bytes. Parse picks
 * the encoding from the byte order mark and cuts the input into lines that hold the raw bytes, the
 * decoded text and what Classify makes of it. Edits put in lines built by MakeLine, which are
 * marked edited; Serialize encodes those afresh and copies the raw bytes of the others. Lookups
 * compare trimmed, case-folded names, and a section whose header is repeated counts as one section
 * spread over several ranges.
 */
#include "platform/ini_document.h"

#include <cstdint>
#include <unordered_set>

#include "platform/text.h"

namespace rh5k::platform::ini {

namespace {

constexpr std::string_view kUtf16Bom = "\xFF\xFE";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kDefaultEol = "\r\n";
constexpr std::string_view kQuotes = "\"'";

bool HasAny(std::string_view s, std::string_view chars) {
  return s.find_first_of(chars) != std::string_view::npos;
}

// The length is given because a plain C string would end at the NUL and leave it out of the set.
const std::string_view kLineBreaksAndNul{"\r\n\0", 3};

// The value text of an entry line as written: after the first '=', trimmed.
std::string_view WrittenValue(const Line& line) {
  // Unlike line.value this keeps surrounding quotes, so Set can tell a quoted value from a bare
  // one.
  const std::string_view t = line.text;
  const auto eq = t.find('=');
  return eq == std::string_view::npos ? std::string_view{} : text::Trim(t.substr(eq + 1));
}

// The first character after leading blanks decides the kind. A header without ']' takes the rest
// of the line as its name, and text after ']' is ignored. A line without '=' is still an entry,
// with an empty value, while "=5" has no key and becomes kOther.
void Classify(Line& line) {
  const std::string_view t = text::TrimLeft(line.text);
  line.name.clear();
  line.value.clear();
  if (t.empty()) {
    line.kind = LineKind::kBlank;
  } else if (t.front() == ';') {
    line.kind = LineKind::kComment;
  } else if (t.front() == '[') {
    std::string_view inner = t.substr(1);
    const auto close = inner.find(']');
    if (close != std::string_view::npos) inner = inner.substr(0, close);
    line.kind = LineKind::kSection;
    line.name = text::Trim(inner);
  } else {
    const auto eq = t.find('=');
    const std::string_view key = text::Trim(eq == std::string_view::npos ? t : t.substr(0, eq));
    if (key.empty()) {
      line.kind = LineKind::kOther;
    } else {
      line.kind = LineKind::kEntry;
      line.name = key;
      if (eq != std::string_view::npos) line.value = ReadValue(t.substr(eq + 1));
    }
  }
  line.folded = text::FoldCase(line.name);
}

// Splits the body into lines at LF, CRLF or a lone CR, in units of unitBytes
// bytes; decode turns a line's content bytes into text.
template <typename UnitAt, typename Decode>
void SplitLines(std::string_view body, std::size_t unitBytes, UnitAt unitAt, Decode decode,
                std::vector<Line>& lines, std::string& firstEol) {
  // Between calls of addLine, start marks the first byte not yet given to a line. The raw pieces
  // therefore join up without gaps, which Serialize relies on.
  std::size_t start = 0;
  std::size_t pos = 0;
  const auto addLine = [&](std::size_t contentEnd, std::size_t next, std::string_view eol) {
    Line line;
    line.raw = body.substr(start, next - start);
    line.text = decode(body.substr(start, contentEnd - start));
    line.eol = eol;
    line.edited = false;
    Classify(line);
    // The first line end found becomes the document's own, used for lines added later.
    if (firstEol.empty()) firstEol = eol;
    lines.push_back(std::move(line));
    start = next;
  };
  // Stepping by whole units matters in UTF-16: the character U+0A0D is stored as bytes 0D 0A,
  // which a byte-wise search would take for a line end. A leftover odd byte stops the loop and
  // goes into the last line's raw.
  while (pos + unitBytes <= body.size()) {
    const char32_t u = unitAt(pos);
    if (u == '\n') {
      addLine(pos, pos + unitBytes, "\n");
    } else if (u == '\r') {
      const std::size_t after = pos + unitBytes;
      if (after + unitBytes <= body.size() && unitAt(after) == '\n') {
        addLine(pos, after + unitBytes, "\r\n");
        // Moves onto the LF so that the step below passes it; otherwise it would end a second,
        // empty line.
        pos = after;
      } else {
        addLine(pos, after, "\r");
      }
    }
    pos += unitBytes;
  }
  // Text after the last line end becomes a line with an empty eol, which is how EnsureLineEnd
  // recognises it.
  if (start < body.size()) {
    Line line;
    line.raw = body.substr(start);
    line.text = decode(body.substr(start));
    line.edited = false;
    Classify(line);
    lines.push_back(std::move(line));
  }
}

}  // namespace

// One matching pair of quotes is removed, and blanks inside it survive: "' a '" gives " a ". A
// lone quote or a mismatched pair stays as written.
std::string_view ReadValue(std::string_view rawValue) {
  std::string_view v = text::Trim(rawValue);
  if (v.size() >= 2 && HasAny(v.substr(0, 1), kQuotes) && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  return v;
}

// A ']' would end the name early when read back, and a line break would split the header in two.
bool IsWritableSection(std::string_view section) {
  const std::string_view t = text::Trim(section);
  return !t.empty() && !HasAny(t, kLineBreaksAndNul) && t.find(']') == std::string_view::npos;
}

// The name must come back from Classify unchanged: '=' would cut it short, and a leading '[' or
// ';' would turn the entry into a header or a comment. Set and ReplaceSection do not ask this
// themselves, so it belongs before them.
bool IsWritableKey(std::string_view key) {
  const std::string_view t = text::Trim(key);
  return !t.empty() && !HasAny(t, kLineBreaksAndNul) && t.find('=') == std::string_view::npos &&
         t.front() != '[' && t.front() != ';';
}

bool IsWritableValue(std::string_view value) { return !HasAny(value, kLineBreaksAndNul); }

Document::Document() = default;

// Without a UTF-16 mark the bytes are read as UTF-8. The mark is cut off before splitting, so it
// does not stick to the first line's name, and Serialize puts it back. Empty input gives a default
// Document.
Document Document::Parse(std::string_view bytes) {
  Document doc;
  if (bytes.empty()) return doc;
  std::string firstEol;
  if (bytes.starts_with(kUtf16Bom)) {
    doc.encoding_ = Encoding::kUtf16Le;
    const std::string_view body = bytes.substr(kUtf16Bom.size());
    SplitLines(
        body, 2,
        [&](std::size_t p) {
          return static_cast<char32_t>(static_cast<std::uint8_t>(body[p]) |
                                       (static_cast<std::uint8_t>(body[p + 1]) << 8));
        },
        [](std::string_view b) { return text::Utf8FromUtf16Le(b); }, doc.lines_, firstEol);
  } else {
    const bool bom = bytes.starts_with(kUtf8Bom);
    doc.encoding_ = bom ? Encoding::kUtf8Bom : Encoding::kUtf8;
    const std::string_view body = bom ? bytes.substr(kUtf8Bom.size()) : bytes;
    SplitLines(
        body, 1, [&](std::size_t p) { return static_cast<char32_t>(static_cast<std::uint8_t>(body[p])); },
        [](std::string_view b) { return text::NormalizeUtf8(b); }, doc.lines_, firstEol);
  }
  doc.eol_ = firstEol.empty() ? std::string(kDefaultEol) : firstEol;
  return doc;
}

std::string Document::EncodeText(std::string_view utf8) const {
  std::string out;
  if (encoding_ == Encoding::kUtf16Le) {
    text::AppendAsUtf16Le(out, utf8);
  } else {
    out = text::NormalizeUtf8(utf8);
  }
  return out;
}

// An edited line has no usable raw bytes and is built from text and eol; the rest are copied, so a
// document parsed and not changed comes out identical.
std::string Document::Serialize() const {
  std::string out;
  if (encoding_ == Encoding::kUtf16Le) out += kUtf16Bom;
  if (encoding_ == Encoding::kUtf8Bom) out += kUtf8Bom;
  for (const Line& line : lines_) {
    if (line.edited) {
      out += EncodeText(line.text);
      out += EncodeText(line.eol);
    } else {
      out += line.raw;
    }
  }
  return out;
}

// Classifying at once lets Find and the other lookups see the new line without another parse.
Line Document::MakeLine(std::string lineText, std::string eol) {
  Line line;
  line.text = text::NormalizeUtf8(lineText);
  line.eol = std::move(eol);
  line.edited = true;
  Classify(line);
  return line;
}

// Needed before something follows a last line that had no line end, or the two would run together:
// "a=1" and "b=2" would become "a=1b=2". An edited line needs just eol, as Serialize writes that;
// an unedited one is copied from raw, so the bytes must go there as well.
void Document::EnsureLineEnd(Line& line) const {
  if (!line.eol.empty()) return;
  line.eol = eol_;
  if (line.edited) return;
  // An odd trailing byte of a UTF-16 file is no character; dropping it keeps
  // the new line end aligned.
  if (encoding_ == Encoding::kUtf16Le && line.raw.size() % 2 != 0) line.raw.pop_back();
  line.raw += EncodeText(eol_);
}

// Indices at or after the insertion point shift, so ranges from SectionRanges are out of date
// afterwards.
void Document::Insert(std::size_t at, std::vector<Line> added) {
  if (at > 0) EnsureLineEnd(lines_[at - 1]);
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(added.begin()),
                std::make_move_iterator(added.end()));
}

void Document::AppendSection(std::string_view section, std::vector<Line> body) {
  std::vector<Line> added;
  // A blank line between sections, as files written by hand usually have.
  if (!lines_.empty() && lines_.back().kind != LineKind::kBlank) added.push_back(MakeLine("", eol_));
  added.push_back(MakeLine("[" + std::string(text::Trim(section)) + "]", eol_));
  for (Line& line : body) added.push_back(std::move(line));
  Insert(lines_.size(), std::move(added));
}

// Each pair runs from a header up to, but not including, the next header or the end. With lines
// [a], x=1, [b], [a], y=2 the name a gives (0,2) and (3,5). The end is first set to the line count
// and pulled in when another header turns up.
std::vector<std::pair<std::size_t, std::size_t>> Document::SectionRanges(std::string_view folded) const {
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  bool open = false;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].kind != LineKind::kSection) continue;
    if (open) {
      ranges.back().second = i;
      open = false;
    }
    if (lines_[i].folded == folded) {
      ranges.emplace_back(i, lines_.size());
      open = true;
    }
  }
  return ranges;
}

// The first match wins, even across repeated headers, and entries above the first header belong to
// no section. The pointer leads into lines_, so it must not be kept across an edit.
const std::string* Document::Find(std::string_view section, std::string_view key) const {
  const std::string fs = text::FoldCase(text::Trim(section));
  const std::string fk = text::FoldCase(text::Trim(key));
  bool inSection = false;
  for (const Line& line : lines_) {
    if (line.kind == LineKind::kSection) {
      inSection = line.folded == fs;
    } else if (inSection && line.kind == LineKind::kEntry && line.folded == fk) {
      return &line.value;
    }
  }
  return nullptr;
}

bool Document::HasSection(std::string_view section) const {
  const std::string fs = text::FoldCase(text::Trim(section));
  for (const Line& line : lines_)
    if (line.kind == LineKind::kSection && line.folded == fs) return true;
  return false;
}

std::vector<std::string> Document::SectionNames() const {
  std::vector<std::string> names;
  // The views point at the folded names inside lines_, which does not change during this loop.
  std::unordered_set<std::string_view> seen;
  for (const Line& line : lines_) {
    if (line.kind == LineKind::kSection && seen.insert(line.folded).second) names.push_back(line.name);
  }
  return names;
}

// Duplicate keys are kept, in document order, across repeated headers.
Entries Document::SectionEntries(std::string_view section) const {
  Entries entries;
  for (const auto& [begin, end] : SectionRanges(text::FoldCase(text::Trim(section))))
    for (std::size_t i = begin + 1; i < end; ++i)
      if (lines_[i].kind == LineKind::kEntry) entries.emplace_back(lines_[i].name, lines_[i].value);
  return entries;
}

// Changes the same line Find would read, the first match, so a later lookup sees the new value.
// Returns false when the document already says this and nothing was touched.
bool Document::Set(std::string_view section, std::string_view key, std::string_view value) {
  const std::string_view k = text::Trim(key);
  const std::string fk = text::FoldCase(k);
  const auto ranges = SectionRanges(text::FoldCase(text::Trim(section)));
  for (const auto& [begin, end] : ranges) {
    for (std::size_t i = begin + 1; i < end; ++i) {
      Line& line = lines_[i];
      if (line.kind != LineKind::kEntry || line.folded != fk) continue;
      // A bare key such as "debug" has an empty written value too; requiring '=' means that
      // setting it to empty still rewrites it as "debug=".
      if (WrittenValue(line) == text::Trim(value) && line.text.find('=') != std::string::npos) return false;
      // The key keeps its existing spelling and the line its own line end.
      line = MakeLine(line.name + "=" + std::string(value), line.eol);
      return true;
    }
  }
  std::vector<Line> added;
  added.push_back(MakeLine(std::string(k) + "=" + std::string(value), eol_));
  if (ranges.empty()) {
    AppendSection(section, std::move(added));
    return true;
  }
  const auto [begin, end] = ranges.front();
  // A new key goes after the last entry of the first range, ahead of closing blanks or comments.
  // With [a], x=1, a blank and [b], it is inserted at index 2 and the blank still separates the
  // sections.
  std::size_t at = begin + 1;
  for (std::size_t i = begin + 1; i < end; ++i)
    if (lines_[i].kind == LineKind::kEntry) at = i + 1;
  Insert(at, std::move(added));
  return true;
}

// Drops every duplicate of the key, since removing just the first would let Find turn up the next
// one.
bool Document::Remove(std::string_view section, std::string_view key) {
  const std::string fs = text::FoldCase(text::Trim(section));
  const std::string fk = text::FoldCase(text::Trim(key));
  bool inSection = false;
  std::vector<Line> kept;
  kept.reserve(lines_.size());
  for (Line& line : lines_) {
    if (line.kind == LineKind::kSection) inSection = line.folded == fs;
    if (inSection && line.kind == LineKind::kEntry && line.folded == fk) continue;
    kept.push_back(std::move(line));
  }
  const bool changed = kept.size() != lines_.size();
  // Needed even when nothing was removed, because the loop has moved the lines out of lines_.
  lines_ = std::move(kept);
  return changed;
}

// Comments and blank lines go too, as all lines from a matching header to the next header belong
// to it.
bool Document::RemoveSection(std::string_view section) {
  const std::string fs = text::FoldCase(text::Trim(section));
  bool inSection = false;
  std::vector<Line> kept;
  kept.reserve(lines_.size());
  for (Line& line : lines_) {
    if (line.kind == LineKind::kSection) inSection = line.folded == fs;
    if (!inSection) kept.push_back(std::move(line));
  }
  const bool changed = kept.size() != lines_.size();
  lines_ = std::move(kept);
  return changed;
}

bool Document::ReplaceSection(std::string_view section, const Entries& entries) {
  std::vector<Line> body;
  for (const auto& [key, value] : entries)
    body.push_back(MakeLine(std::string(text::Trim(key)) + "=" + value, eol_));
  const auto ranges = SectionRanges(text::FoldCase(text::Trim(section)));
  if (ranges.empty()) {
    AppendSection(section, std::move(body));
    return true;
  }
  // Blank lines closing the first section keep separating it from the next.
  const auto [firstBegin, firstEnd] = ranges.front();
  // Walks back over closing blanks but stops short of the header. For [a], x=1, a blank and [b] it
  // ends at 2, so that blank is kept.
  std::size_t blanksFrom = firstEnd;
  while (blanksFrom > firstBegin + 1 && lines_[blanksFrom - 1].kind == LineKind::kBlank) --blanksFrom;

  std::vector<Line> result;
  result.reserve(lines_.size() + body.size());
  // Tracks the range that i is in or heading for; the ranges are in order, so one pass is enough.
  std::size_t r = 0;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    while (r < ranges.size() && i >= ranges[r].second) ++r;
    const bool inRange = r < ranges.size() && i >= ranges[r].first;
    if (!inRange) {
      // Lines of other sections pass through untouched.
      result.push_back(std::move(lines_[i]));
    } else if (i == firstBegin) {
      // The header may be the last line of the document and lack a line end, and the new entries
      // follow it directly.
      EnsureLineEnd(lines_[i]);
      result.push_back(std::move(lines_[i]));
      for (Line& line : body) result.push_back(std::move(line));
    } else if (r == 0 && i >= blanksFrom) {
      // What falls through here is dropped: old entries and comments of the first range, and later
      // ranges with their headers.
      result.push_back(std::move(lines_[i]));
    }
  }
  lines_ = std::move(result);
  return true;
}

// A header that differs just in case counts as existing, so no second one is added.
bool Document::AddSection(std::string_view section) {
  if (HasSection(section)) return false;
  AppendSection(section, {});
  return true;
}

}  // namespace rh5k::platform::ini
