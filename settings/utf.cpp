#include "settings/utf.h"

#include <algorithm>

#include "settings/bytes.h"

namespace utf {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kMaxCodePoint = 0x10FFFF;
constexpr char32_t kSurrogateFirst = 0xD800;
constexpr char32_t kLowSurrogateFirst = 0xDC00;
constexpr char32_t kSurrogateLast = 0xDFFF;
constexpr char32_t kSupplementaryFirst = 0x10000;
constexpr std::size_t kUnitBytes = 2;

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < kSupplementaryFirst) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp < kSupplementaryFirst) {
    out += static_cast<char16_t>(cp);
  } else {
    const char32_t v = cp - kSupplementaryFirst;
    out += static_cast<char16_t>(kSurrogateFirst + (v >> 10));
    out += static_cast<char16_t>(kLowSurrogateFirst + (v & 0x3FF));
  }
}

// Decodes one code point at text[i], advancing i; rejects overlong forms,
// surrogates and values above U+10FFFF.
char32_t DecodeUtf8(std::string_view text, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(text[i++]);
  if (lead < 0x80) return lead;
  int extra = 0;
  char32_t cp = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, cp = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, cp = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, cp = lead & 0x07, minimum = kSupplementaryFirst;
  } else {
    return kReplacement;
  }
  for (int k = 0; k < extra; ++k) {
    if (i >= text.size()) return kReplacement;
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return kReplacement;  // leave it for the next round
    cp = (cp << 6) | (next & 0x3F);
    ++i;
  }
  if (cp < minimum || cp > kMaxCodePoint || (cp >= kSurrogateFirst && cp <= kSurrogateLast))
    return kReplacement;
  return cp;
}

bool FieldInSpan(std::size_t size, std::size_t offset, std::size_t units) {
  return offset <= size && (size - offset) / kUnitBytes >= units;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) AppendUtf16(out, DecodeUtf8(text, i));
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    if (IsHighSurrogate(u) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      const char32_t cp = kSupplementaryFirst + ((char32_t(u) - kSurrogateFirst) << 10) +
                          (text[i + 1] - kLowSurrogateFirst);
      AppendUtf8(out, cp);
      ++i;
    } else if (IsHighSurrogate(u) || IsLowSurrogate(u)) {
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, u);
    }
  }
  return out;
}

std::optional<std::size_t> FieldLength(std::span<const std::uint8_t> bytes, std::size_t offset,
                                       std::size_t units) {
  for (std::size_t k = 0; k < units; ++k) {
    const std::size_t at = offset + k * kUnitBytes;
    if (!le::Fits<std::uint16_t>(bytes, at)) return std::nullopt;
    if (le::Read<std::uint16_t>(bytes, at) == 0) return k;
  }
  return std::nullopt;
}

std::string ReadField(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t units) {
  std::u16string text;
  for (std::size_t k = 0; k < units; ++k) {
    const std::size_t at = offset + k * kUnitBytes;
    if (!le::Fits<std::uint16_t>(bytes, at)) break;
    const auto unit = le::Read<std::uint16_t>(bytes, at);
    if (unit == 0) break;
    text += static_cast<char16_t>(unit);
  }
  return Utf16ToUtf8(text);
}

std::size_t WriteField(std::span<std::uint8_t> bytes, std::size_t offset, std::size_t units,
                       std::string_view text) {
  if (units == 0 || !FieldInSpan(bytes.size(), offset, units)) return 0;
  std::u16string wide = Utf8ToUtf16(text);
  std::size_t keep = std::min(wide.size(), units - 1);
  // Cutting between the halves of a pair would leave a lone surrogate.
  if (keep > 0 && keep < wide.size() && IsHighSurrogate(wide[keep - 1])) --keep;
  for (std::size_t k = 0; k < units; ++k)
    le::Write<std::uint16_t>(bytes, offset + k * kUnitBytes, k < keep ? wide[k] : 0);
  return keep;
}

std::string TruncateUnits(std::string_view text, std::size_t maxUnits) {
  std::u16string wide = Utf8ToUtf16(text);
  if (wide.size() <= maxUnits) return Utf16ToUtf8(wide);
  std::size_t keep = maxUnits;
  if (keep > 0 && IsHighSurrogate(wide[keep - 1])) --keep;
  wide.resize(keep);
  return Utf16ToUtf8(wide);
}

}  // namespace utf
