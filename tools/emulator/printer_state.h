// The emulated printer's state as its status reply reports it, and the
// building of that reply.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/emulator/capability_reply.h"
#include "wire/status.h"

namespace rh5k::emulator {

// The reply's layout is the wire's; the emulator names it as its own.
using namespace rh5k::wire;

// Firmware paper codes the default trays hold.
inline constexpr std::uint8_t kPaperA4 = 2;
inline constexpr std::uint8_t kPaperA5 = 3;
inline constexpr std::uint8_t kPaperLegal = 16;
inline constexpr std::size_t kDefaultTrays = 3;  // manual tray, main tray (tray 1), tray 2
inline constexpr std::int16_t kDefaultManualSheets = 50;
inline constexpr std::int16_t kDefaultTraySheets = 250;
// Store-job names the host keeps are at most this long.
inline constexpr std::size_t kMaxStoreNameBytes = 259;

struct Tray {
  std::uint8_t paper = kPaperA4;
  std::int16_t quantity = kDefaultTraySheets;  // 0 = empty
  bool open = false;
};

struct PrinterState {
  std::vector<Tray> trays;  // by tray number: 0 manual, 1 main, 2 second
  std::array<bool, kJamLocations> jam{};
  std::array<bool, kCoverLocations> cover{};
  bool tonerEmpty = false;
  bool tonerLow = false;
  bool jobCancelled = false;
  StoreStatus store = StoreStatus::kNone;
  std::string storeName;  // reported when not empty: a cancelled or renamed stored job
  std::int16_t firmwareTray = kNoFirmwareTray;
  std::int16_t firmwarePaper = kNoFirmwarePaper;
  Capabilities capabilities = DefaultCapabilities();  // the configuration query's answer
};

PrinterState DefaultPrinterState();

// A paper that differs from `paper` for every paper check of the host.
std::uint8_t OtherPaper(std::uint8_t paper);

// The tagged reply to one status query; never more than kReplyMaxBytes. Its
// first two bytes, which the host does not examine, hold its length.
std::vector<std::uint8_t> BuildStatusReply(const PrinterState& state);

}  // namespace rh5k::emulator
