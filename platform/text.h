// Text helpers shared by every layer: lenient UTF-8/UTF-16 decoding,
// case folding for name comparison, trimming, and an escape for names and values
// that must survive an INI file byte for byte.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace rh5k::platform::text {

inline constexpr char32_t kReplacementChar = 0xFFFD;
inline constexpr char32_t kMaxCodePoint = 0x10FFFF;
inline constexpr std::string_view kBlanks = " \t";

// One decoded code point of UTF-8 text and the bytes it took.
struct Decoded {
  char32_t cp;
  std::size_t length;
  bool valid;  // false when the byte did not start a well-formed sequence
};

// Decodes the code point at text[pos] (pos < size). A byte that does not start
// a well-formed sequence is taken alone as its Windows-1252 character, which
// reads "ANSI" files of that code page the way their authors meant.
Decoded DecodeUtf8At(std::string_view text, std::size_t pos);

void AppendUtf8(std::string& out, char32_t cp);
void AppendUtf16Le(std::string& out, char32_t cp);

// Any bytes to well-formed UTF-8 (see DecodeUtf8At); NUL becomes U+FFFD so
// values never carry a hidden terminator.
std::string NormalizeUtf8(std::string_view bytes);
// A JSON string literal of the text (normalised as above), quotes included.
std::string JsonQuote(std::string_view text);

// UTF-16LE bytes (an odd last byte is ignored) to UTF-8; unpaired surrogates
// and NUL become U+FFFD.
std::string Utf8FromUtf16Le(std::string_view bytes);

// UTF-8 (normalized as above) to UTF-16LE bytes, appended to out.
void AppendAsUtf16Le(std::string& out, std::string_view utf8);

// Number of UTF-16 units the code point takes.
inline std::size_t Utf16Units(char32_t cp) { return cp > 0xFFFF ? 2 : 1; }

// Simple lower-case folding: ASCII, Latin-1, Latin Extended-A, Greek, Cyrillic
// and full-width Latin; enough for the names these files hold.
std::string FoldCase(std::string_view utf8);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

std::string_view Trim(std::string_view s, std::string_view chars = kBlanks);
std::string_view TrimLeft(std::string_view s, std::string_view chars = kBlanks);
std::string_view TrimRight(std::string_view s, std::string_view chars = kBlanks);

// Percent-escapes the bytes that an INI line would alter or misread: '%',
// control characters, '=', ';', '[', ']', quotes, blanks at either end, a
// leading '@' and bytes of malformed UTF-8. Escapes use upper-case hex so one
// text always has one spelling, which keeps case-insensitive matching exact.
std::string EscapeToken(std::string_view raw);
// Reverses EscapeToken; a '%' not followed by two hex digits stays as it is.
std::string UnescapeToken(std::string_view escaped);

}  // namespace rh5k::platform::text
