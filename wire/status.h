// The status exchange on the printer's wire: the host's query and the layout
// of the printer's tagged reply. The language monitor reads the reply, the
// emulator builds it. Numbers are little-endian (foundation/bytes.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace rh5k::wire {

// ---- Query ------------------------------------------------------------------------------
// Five command bytes and the query's text.
inline constexpr std::string_view kStatusQuery =
    std::string_view("\x0B\x05\x31\x00\xBF LM 06/08/10", 17);
static_assert(kStatusQuery.size() == 17);
inline constexpr std::size_t kStatusQueryTextOffset = 5;  // where its text part starts
static_assert(kStatusQuery[kStatusQueryTextOffset] == ' ');

// ---- Reply: u16 size, u16 kind, i16 entry count, then the entries -------------------------
inline constexpr std::size_t kReplyMaxBytes = 512;
inline constexpr std::size_t kReplyMinBytes = 7;  // shorter replies are ignored
inline constexpr std::uint16_t kReplyKindStatus = 10;
inline constexpr std::size_t kReplyAtSize = 0, kReplyAtKind = 2, kReplyAtCount = 4,
                             kReplyAtEntries = 6;
inline constexpr std::size_t kReplyEntryBytes = 8;
// Entry: i16 tag, u16 type, u16 count, i16 data (offsets within the entry).
inline constexpr std::size_t kEntryAtTag = 0, kEntryAtType = 2, kEntryAtCount = 4, kEntryAtData = 6;
static_assert(kReplyAtKind == kReplyAtSize + 2 && kReplyAtCount == kReplyAtKind + 2 &&
              kReplyAtEntries == kReplyAtCount + 2);
static_assert(kEntryAtData + 2 == kReplyEntryBytes);
// When size x count is at most this, the data field is the value itself;
// otherwise it is the offset of the values in the reply.
inline constexpr std::size_t kInlineValueBytes = 2;

enum class ReplyType : std::uint16_t { kU8 = 1, kText = 2, kS16 = 3, kU32 = 4 };

enum class Tag : std::int16_t {
  kJam = 6,            // array: front, rear, duplex guide, duplex rear, duplex under, ...
  kCover = 9,          // array: front, rear, duplex rear
  kTrayOpen = 10,      // array by tray
  kTrayPaper = 11,     // array by tray; its length is the tray count
  kTrayQuantity = 12,  // array by tray, 0 = empty
  kTonerEmpty = 13,
  kTonerLow = 14,
  kJobCancelled = 16,
  kStore = 20,      // stored job: StoreStatus
  kStoreName = 21,  // text
  kFirmwareTray = 22,
  kFirmwarePaper = 23,
};
enum class StoreStatus : std::uint8_t { kNone = 0, kFail = 2, kFull = 3, kRenamed = 4 };
inline constexpr std::size_t kJamLocations = 12;
inline constexpr std::size_t kCoverLocations = 3;
inline constexpr std::size_t kMaxTrays = 6;
inline constexpr std::int16_t kNoFirmwareTray = 255;
inline constexpr std::int16_t kNoFirmwarePaper = 128;

}  // namespace rh5k::wire
