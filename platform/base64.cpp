/*
 * Converts bytes to padded Base64 text and back, passing each three bytes through a 24-bit group
 * that is cut into four 6-bit alphabet indexes. Decoding reports a bad length or character as
 * nullopt, while empty text gives an empty vector.
 */
#include "platform/base64.h"

#include <algorithm>

namespace rh5k::platform::base64 {

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPad = '=';
constexpr std::size_t kGroupChars = 4;
constexpr std::size_t kGroupBytes = 3;

// The pad character is not in the alphabet, so it also gives -1; that is how Decode refuses a
// misplaced '='.
int Sextet(char ch) {
  const auto pos = kAlphabet.find(ch);
  return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

}  // namespace

std::string Encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + kGroupBytes - 1) / kGroupBytes * kGroupChars);
  for (std::size_t i = 0; i < bytes.size(); i += kGroupBytes) {
    const std::size_t n = std::min(kGroupBytes, bytes.size() - i);
    std::uint32_t group = static_cast<std::uint32_t>(bytes[i]) << 16;
    if (n > 1) group |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
    if (n > 2) group |= bytes[i + 2];
    out += kAlphabet[(group >> 18) & 0x3F];
    out += kAlphabet[(group >> 12) & 0x3F];
    // Missing input bytes count as zero bits and become pads: the single byte 0x4D gives indexes
    // 19 and 16, hence "TQ==".
    out += n > 1 ? kAlphabet[(group >> 6) & 0x3F] : kPad;
    out += n > 2 ? kAlphabet[group & 0x3F] : kPad;
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> Decode(std::string_view text) {
  if (text.size() % kGroupChars != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / kGroupChars * kGroupBytes);
  for (std::size_t i = 0; i < text.size(); i += kGroupChars) {
    const bool last = i + kGroupChars == text.size();
    std::size_t pads = 0;
    // Only the final group may be padded; two pads leave one byte to output, one pad leaves two.
    if (last && text[i + 3] == kPad) pads = text[i + 2] == kPad ? 2 : 1;
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < kGroupChars; ++k) {
      const bool padded = k >= kGroupChars - pads;
      const int v = padded ? 0 : Sextet(text[i + k]);
      if (v < 0) return std::nullopt;
      group = (group << 6) | static_cast<std::uint32_t>(v);
    }
    out.push_back(static_cast<std::uint8_t>(group >> 16));
    if (pads < 2) out.push_back(static_cast<std::uint8_t>(group >> 8));
    if (pads < 1) out.push_back(static_cast<std::uint8_t>(group));
  }
  return out;
}

}  // namespace rh5k::platform::base64
