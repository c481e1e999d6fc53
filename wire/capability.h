// The printer's capability query on its USB port: the vendor request that
// carries "@PJL INFO CONFIG" and the layout of the reply (little-endian).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "wire/stream.h"

namespace rh5k::wire {

// Three bytes the USB printer class takes as the vendor request's code and
// value, then the PJL query itself.
inline constexpr std::string_view kCapabilityVendorPrefix = "Orv";
inline constexpr std::string_view kCapabilityRequest =
    "Orv" "\x1B" "%-12345X@PJL\r\n@PJL INFO CONFIG\r\n" "\x1B" "%-12345X";
static_assert(kCapabilityRequest.size() == 45);
static_assert(kCapabilityRequest.substr(kCapabilityVendorPrefix.size()) == kCapabilityQuery);

// ---- Reply: i16 unused, i16 format tag, i16 entry count, i16 unused, entries -------------
inline constexpr std::size_t kCapReplyMaxBytes = 512;
inline constexpr std::size_t kCapReplyMinBytes = 7;  // shorter replies are ignored
inline constexpr std::int16_t kCapReplyTag = 20;
inline constexpr std::size_t kCapReplyAtTag = 2, kCapReplyAtCount = 4, kCapReplyAtEntries = 8;
inline constexpr std::size_t kCapEntryBytes = 8;
// Entry: i16 element type, i16 element count, i16 data offset or inline value, i16 unused.
inline constexpr std::size_t kCapEntryAtType = 0, kCapEntryAtCount = 2, kCapEntryAtData = 4;
// The entries name capabilities by position; the host knows ten.
inline constexpr std::size_t kCapKnownEntries = 10;

// Element types; any other type has 2-byte elements that read as 0.
inline constexpr std::int16_t kCapTypeU8 = 1;
inline constexpr std::int16_t kCapTypeByteZero = 2;  // 1-byte elements that read as 0
inline constexpr std::int16_t kCapTypeI16 = 3;
inline constexpr std::int16_t kCapTypeI32 = 4;
// Elements of at most this many bytes in all sit in the data field itself.
inline constexpr std::size_t kCapInlineBytes = 2;

constexpr std::size_t CapElementBytes(std::int16_t type) {
  switch (type) {
    case kCapTypeU8:
    case kCapTypeByteZero:
      return 1;
    case kCapTypeI32:
      return 4;
    default:
      return 2;
  }
}

}  // namespace rh5k::wire
