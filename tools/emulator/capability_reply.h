// What the emulated printer says it has, and its reply to the host's
// configuration query ("@PJL INFO CONFIG" on the USB port).
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "wire/capability.h"

namespace rh5k::emulator {

// The reply's entries by position, as the host names them.
inline constexpr std::array<std::string_view, rh5k::wire::kCapKnownEntries> kCapabilityNames = {
    "MARGIN",    "TRAY",     "ACCESSORY", "RESOLUTION", "PERSONALITY",
    "COLORMODE", "BITDEPTH", "PAPER",     "MEDIATYPE",  "FEATURE"};

using Capabilities = std::array<std::vector<std::int32_t>, rh5k::wire::kCapKnownEntries>;

// This printer: its papers and media by their printer codes (A4, A5, A6, B5,
// B6, Letter, Legal, user size; thin, plain, laser, thick, bond, post card,
// envelope), four paper sources counting automatic selection, no extra features.
Capabilities DefaultCapabilities();

std::optional<std::size_t> CapabilityIndex(std::string_view name);

// The reply; nothing when the values do not fit its kCapReplyMaxBytes (or a
// value does not fit 16 bits). Its first two bytes, which the host does not
// examine, hold its length.
std::optional<std::vector<std::uint8_t>> BuildCapabilityReply(const Capabilities& caps);

}  // namespace rh5k::emulator
