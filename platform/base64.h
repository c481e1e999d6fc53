// Base64 of binary values kept in the text stores (internal).
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rh5k::platform::base64 {

// Standard alphabet with '=' padding.
std::string Encode(std::span<const std::uint8_t> bytes);
// Strict inverse of Encode: nullopt for any other text.
std::optional<std::vector<std::uint8_t>> Decode(std::string_view text);

}  // namespace rh5k::platform::base64
