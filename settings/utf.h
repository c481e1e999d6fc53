// UTF-8 <-> UTF-16 conversion and bounded UTF-16LE text fields.
//
// The settings record stores text as UTF-16LE in fixed fields of N units that
// are always zero-terminated within the field; the C++ side speaks UTF-8.
// Malformed input of either encoding becomes U+FFFD rather than failing, since
// a record from outside may hold anything.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace rh5k::settings::utf {

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// Number of UTF-16 units before the first zero unit of the field, or nullopt
// when the field (or the part of it inside the span) holds no terminator.
std::optional<std::size_t> FieldLength(std::span<const std::uint8_t> bytes, std::size_t offset,
                                       std::size_t units);

// The field's text up to its terminator (or up to the field's end when it has
// none), converted to UTF-8. Units outside the span are not read.
std::string ReadField(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t units);

// Writes text into a field of `units` UTF-16 units: at most units-1 units are
// stored (a surrogate pair is never split), the rest of the field is zeroed.
// Returns the number of units stored. Nothing outside the span is written.
std::size_t WriteField(std::span<std::uint8_t> bytes, std::size_t offset, std::size_t units,
                       std::string_view text);

// The longest prefix of the text that fits in maxUnits UTF-16 units without
// splitting a character.
std::string TruncateUnits(std::string_view text, std::size_t maxUnits);

}  // namespace rh5k::settings::utf
