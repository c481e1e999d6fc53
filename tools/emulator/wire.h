// What travels on the printer's wire, seen from the printer: the pieces of the
// job stream, the host's status query and control sequences, and the layout
// of the tagged status reply. Numbers on the wire are little-endian.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace rh5k::emulator {

// ---- Job stream ---------------------------------------------------------------------
inline constexpr std::uint8_t kEsc = 0x1B;
inline constexpr std::string_view kReset =
    "\x1B"
    "E";
inline constexpr std::string_view kUel =
    "\x1B"
    "%-12345X";
inline constexpr std::string_view kCrLf = "\r\n";
inline constexpr std::string_view kPjlCancelLine = "@PJL CANCEL";
inline constexpr std::string_view kPjlEojLine = "@PJL EOJ";
inline constexpr std::string_view kEnterLanguagePrefix = "@PJL ENTER LANGUAGE=";
inline constexpr std::string_view kOurLanguage = "OVGDI";
inline constexpr std::string_view kJobNameSetting = "JOBNAME";

// A page record: ESC "E" "GDI" 0x00, then fields up to byte 34, then the data.
inline constexpr std::string_view kPageStart = std::string_view(
    "\x1B"
    "EGDI\0",
    6);
inline constexpr std::size_t kPageHeaderBytes = 34;
inline constexpr std::size_t kPageAtWidth = 6, kPageAtHeight = 10, kPageAtDataLen = 18,
                             kPageAtPaper = 26, kPageAtMedia = 27, kPageAtTray = 28,
                             kPageAtCompression = 33;

// ---- The host's own sequences ----------------------------------------------------
// Status query: five command bytes and the query's text.
inline constexpr std::string_view kStatusQuery =
    std::string_view("\x0B\x05\x31\x00\xBF LM 06/08/10", 17);
static_assert(kStatusQuery.size() == 17);
// Cancel of an unfinished job; a job header begins with the same bytes, then a UEL.
inline constexpr std::string_view kCancelSequence =
    "\x1B"
    "E"
    "\x1B"
    "%-12345X@PJL CANCEL\r\n@PJL EOJ\r\n"
    "\x1B"
    "%-12345X";
static_assert(kCancelSequence.size() == 43);
// End of a job that the printer itself cancelled.
inline constexpr std::string_view kEndSequence =
    "\x1B"
    "E"
    "\x1B"
    "%-12345X@PJL EOJ\r\n"
    "\x1B"
    "%-12345X";
static_assert(kEndSequence.size() == 30);

// ---- Limits the printer sets itself ------------------------------------------------
inline constexpr std::size_t kMaxPjlLineBytes = 4096;
inline constexpr std::size_t kMaxPjlBlockBytes = 256 * 1024;
inline constexpr std::size_t kMaxJobBytes = std::size_t{512} << 20;

// ---- Status reply ---------------------------------------------------------------
inline constexpr std::size_t kReplyMaxBytes = 512;
inline constexpr std::uint16_t kReplyKindStatus = 10;
inline constexpr std::size_t kReplyAtKind = 2, kReplyAtCount = 4, kReplyAtEntries = 6;
inline constexpr std::size_t kReplyEntryBytes = 8;
// Entry: tag, type, count, data (offsets within the entry).
inline constexpr std::size_t kEntryAtTag = 0, kEntryAtType = 2, kEntryAtCount = 4, kEntryAtData = 6;
// When size x count is at most this, the data field is the value itself.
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

// ---- Byte helpers ------------------------------------------------------------------
inline std::uint16_t Le16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
inline std::uint32_t Le32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
inline void PutLe16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace rh5k::emulator
