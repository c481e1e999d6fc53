/*
 * Converts text between UTF-8 and UTF-16 and reads, measures and writes zero-terminated UTF-16
 * fields inside a byte buffer. Offsets count bytes while lengths count 16-bit units, so a
 * character stored as a surrogate pair takes two.
 */
#include "settings/utf.h"

#include <algorithm>

#include "platform/text.h"
#include "foundation/bytes.h"

namespace rh5k::settings::utf {
namespace {

constexpr std::size_t kUnitBytes = 2;

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }

// Subtracting only after the offset check avoids wraparound. With size 10 and offset 4, three
// units fit; with offset 5, only two.
bool FieldInSpan(std::size_t size, std::size_t offset, std::size_t units) {
  return offset <= size && (size - offset) / kUnitBytes >= units;
}

}  // namespace

// Both directions go through the platform's converter so the record and the
// INI files agree on what malformed text becomes.
std::u16string Utf8ToUtf16(std::string_view text) {
  std::string le;
  rh5k::platform::text::AppendAsUtf16Le(le, text);
  std::u16string out(le.size() / kUnitBytes, u'\0');
  // Joins the low byte first: AC 20 becomes 0x20AC. Without the unsigned casts, 0xAC could
  // sign-extend and spoil the high byte.
  for (std::size_t k = 0; k < out.size(); ++k)
    out[k] = static_cast<char16_t>(static_cast<unsigned char>(le[2 * k]) |
                                   (static_cast<unsigned char>(le[2 * k + 1]) << 8));
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string le;
  le.reserve(text.size() * kUnitBytes);
  for (char16_t u : text) {
    le += static_cast<char>(u & 0xFF);
    le += static_cast<char>(u >> 8);
  }
  return rh5k::platform::text::Utf8FromUtf16Le(le);
}

// Gives nullopt both when no zero lies within the units and when the buffer ends first; an empty
// field gives 0.
std::optional<std::size_t> FieldLength(std::span<const std::uint8_t> bytes, std::size_t offset,
                                       std::size_t units) {
  for (std::size_t k = 0; k < units; ++k) {
    const std::size_t at = offset + k * kUnitBytes;
    if (!rh5k::foundation::le::Fits<std::uint16_t>(bytes, at)) return std::nullopt;
    if (rh5k::foundation::le::Read<std::uint16_t>(bytes, at) == 0) return k;
  }
  return std::nullopt;
}

// More lenient than FieldLength: an unterminated or cut-off field yields the units read so far.
std::string ReadField(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t units) {
  std::u16string text;
  for (std::size_t k = 0; k < units; ++k) {
    const std::size_t at = offset + k * kUnitBytes;
    if (!rh5k::foundation::le::Fits<std::uint16_t>(bytes, at)) break;
    const auto unit = rh5k::foundation::le::Read<std::uint16_t>(bytes, at);
    if (unit == 0) break;
    text += static_cast<char16_t>(unit);
  }
  return Utf16ToUtf8(text);
}

// Returns the units kept without the terminator. A 0 can mean empty text or a field that doesn't
// fit, in which case nothing is written.
std::size_t WriteField(std::span<std::uint8_t> bytes, std::size_t offset, std::size_t units,
                       std::string_view text) {
  if (units == 0 || !FieldInSpan(bytes.size(), offset, units)) return 0;
  std::u16string wide = Utf8ToUtf16(text);
  std::size_t keep = std::min(wide.size(), units - 1);
  // Cutting between the halves of a pair would leave a lone surrogate.
  if (keep > 0 && keep < wide.size() && IsHighSurrogate(wide[keep - 1])) --keep;
  // Zeros fill the rest of the field, clearing older text: "ABCDE" in 4 units becomes A, B, C, 0.
  for (std::size_t k = 0; k < units; ++k)
    rh5k::foundation::le::Write<std::uint16_t>(bytes, offset + k * kUnitBytes, k < keep ? wide[k] : 0);
  return keep;
}

// Reserves no room for a terminator, so text meant for a field of n units needs a limit of n - 1.
std::string TruncateUnits(std::string_view text, std::size_t maxUnits) {
  std::u16string wide = Utf8ToUtf16(text);
  if (wide.size() <= maxUnits) return Utf16ToUtf8(wide);
  std::size_t keep = maxUnits;
  if (keep > 0 && IsHighSurrogate(wide[keep - 1])) --keep;
  wide.resize(keep);
  return Utf16ToUtf8(wide);
}

}  // namespace rh5k::settings::utf
