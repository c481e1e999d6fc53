/*
 * Walks UTF-8 text one decoded character at a time to count or cut it in UTF-16 units, and takes
 * stored values apart into views and numbers.
 */
#include "imaging/wm_text.h"

#include "platform/text.h"

namespace rh5k::imaging::wm {

namespace {

constexpr long kNumberCeiling = 1'000'000'000;  // far beyond any field; stops overflow

}  // namespace

std::size_t Units(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const rh5k::platform::text::Decoded d = rh5k::platform::text::DecodeUtf8At(text, pos);
    units += rh5k::platform::text::Utf16Units(d.cp);
    pos += d.length;
  }
  return units;
}

std::string CutUnits(std::string_view text, std::size_t maxUnits) {
  std::size_t units = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const rh5k::platform::text::Decoded d = rh5k::platform::text::DecodeUtf8At(text, pos);
    const std::size_t u = rh5k::platform::text::Utf16Units(d.cp);
    // A character that needs two units is left out whole when only one is free: two such
    // characters with maxUnits 3 give the first alone.
    if (units + u > maxUnits) break;
    units += u;
    pos += d.length;
  }
  return std::string(text.substr(0, pos));
}

// The views point into value's own storage and last only as long as it does. With maxFields 2,
// "a|b||c" gives "b" and an empty field.
bool SplitFields(std::string_view value, std::size_t maxFields, std::vector<std::string_view>& out) {
  out.clear();
  std::size_t at = value.find(kFieldSeparator);
  if (at == std::string_view::npos) return false;
  while (at != std::string_view::npos && out.size() < maxFields) {
    const std::size_t next = value.find(kFieldSeparator, at + 1);
    const std::size_t end = next == std::string_view::npos ? value.size() : next;
    out.push_back(value.substr(at + 1, end - at - 1));
    at = next;
  }
  return true;
}

long ParseNumber(std::string_view field) {
  std::size_t i = 0;
  while (i < field.size() && (field[i] == ' ' || field[i] == '\t')) ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  long value = 0;
  // Digits past the ceiling are passed over: 123456789012 gives 1234567890.
  for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i)
    if (value < kNumberCeiling) value = value * 10 + (field[i] - '0');
  return negative ? -value : value;
}

}  // namespace rh5k::imaging::wm
