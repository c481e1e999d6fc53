/*
 * Turns lists of numbers describing a printer's abilities into the little-endian binary block sent
 * to the host, and supplies the default lists. The block is a tag, a count and one fixed-size
 * entry per list, then a shared data area. An entry carries a single value itself; for longer
 * lists it carries the offset of their values. Position alone identifies a list, so defaults,
 * names and entries must keep the same order.
 */
#include "tools/emulator/capability_reply.h"

#include <algorithm>
#include <limits>

#include "foundation/bytes.h"

namespace rh5k::emulator {

namespace wire = rh5k::wire;
namespace le = rh5k::foundation::le;

Capabilities DefaultCapabilities() {
  return {{
      {43, 43, 43, 43},                // MARGIN, 0.1 mm each side
      {4},                             // TRAY
      {1},                             // ACCESSORY
      {600},                           // RESOLUTION
      {1},                             // PERSONALITY
      {1},                             // COLORMODE
      {1},                             // BITDEPTH
      {2, 3, 4, 12, 13, 15, 16, 96},   // PAPER
      {19, 8, 20, 17, 10, 5, 3},       // MEDIATYPE
      {},                              // FEATURE
  }};
}

std::optional<std::size_t> CapabilityIndex(std::string_view name) {
  for (std::size_t i = 0; i < kCapabilityNames.size(); ++i)
    if (kCapabilityNames[i] == name) return i;
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> BuildCapabilityReply(const Capabilities& caps) {
  const std::size_t entries = caps.size();
  // Next free byte of the data area, counted from the start of the reply; after the loop it is the
  // total length.
  std::size_t data = wire::kCapReplyAtEntries + wire::kCapEntryBytes * entries;
  std::vector<std::uint8_t> out(wire::kCapReplyMaxBytes, 0);
  le::Write<std::int16_t>(out, wire::kCapReplyAtTag, wire::kCapReplyTag);
  le::Write<std::int16_t>(out, wire::kCapReplyAtCount, static_cast<std::int16_t>(entries));
  for (std::size_t i = 0; i < entries; ++i) {
    const auto& v = caps[i];
    if (v.size() > static_cast<std::size_t>(std::numeric_limits<std::int16_t>::max())) return std::nullopt;
    const bool bytes = std::all_of(v.begin(), v.end(), [](std::int32_t x) { return x >= 0 && x <= 255; });
    const bool shorts = std::all_of(v.begin(), v.end(), [](std::int32_t x) {
      return x >= std::numeric_limits<std::int16_t>::min() && x <= std::numeric_limits<std::int16_t>::max();
    });
    // Byte lists also pass the 16-bit test, so this one check catches every value that cannot be
    // encoded.
    if (!shorts) return std::nullopt;
    const std::size_t at = wire::kCapReplyAtEntries + wire::kCapEntryBytes * i;
    le::Write<std::int16_t>(out, at + wire::kCapEntryAtCount, static_cast<std::int16_t>(v.size()));
    // With the defaults, {4} is typed as a byte and {600} as a short, yet both fill the same
    // 16-bit field.
    if (v.size() == 1) {  // one value sits in the entry itself
      le::Write<std::int16_t>(out, at + wire::kCapEntryAtType, bytes ? wire::kCapTypeU8 : wire::kCapTypeI16);
      le::Write<std::int16_t>(out, at + wire::kCapEntryAtData, static_cast<std::int16_t>(v[0]));
      continue;
    }
    // Two bytes would be taken as one value repeated: byte lists of two go as shorts.
    const std::int16_t type = bytes && v.size() != 2 ? wire::kCapTypeU8 : wire::kCapTypeI16;
    le::Write<std::int16_t>(out, at + wire::kCapEntryAtType, type);
    // An empty list keeps count 0 and, from the zero-filled buffer, offset 0.
    if (v.empty()) continue;
    const std::size_t size = wire::CapElementBytes(type);
    if (data + size * v.size() > out.size()) return std::nullopt;
    le::Write<std::int16_t>(out, at + wire::kCapEntryAtData, static_cast<std::int16_t>(data));
    for (std::size_t k = 0; k < v.size(); ++k) {
      if (type == wire::kCapTypeU8)
        out[data + k] = static_cast<std::uint8_t>(v[k]);
      else
        le::Write<std::int16_t>(out, data + 2 * k, static_cast<std::int16_t>(v[k]));
    }
    // With the defaults, MARGIN takes 4 bytes, so PAPER starts 4 bytes into the area and MEDIATYPE
    // 12.
    data += size * v.size();
  }
  out.resize(data);
  le::Write<std::uint16_t>(out, 0, static_cast<std::uint16_t>(data));
  return out;
}

}  // namespace rh5k::emulator
