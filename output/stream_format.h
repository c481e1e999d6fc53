// The driver's side of the printer data stream: the values and limits it puts
// into the job header and page records. The byte layout itself is the wire's
// (wire/stream.h); the driver names it as its own.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "wire/stream.h"

namespace rh5k::output {

using namespace rh5k::wire;

inline constexpr std::string_view kVersionComment = "1, 0, 0, 3";
inline constexpr std::uint8_t kMinCollateTypeSent = 2;  // types 0 and 1 are sent as 0

// The page data is produced into room for the uncompressed page plus this much;
// a page whose data would need more fails instead of overrunning.
inline constexpr std::size_t kPageDataGrowth = 1024;

// ---- JBIG settings of the device instance -----------------------------------------
inline constexpr std::int16_t kJbigOrder = 0;
inline constexpr std::int16_t kJbigOptions = 8;  // TPBON: typical prediction, lowest layer

// ---- Text limits of the header (bytes of the ANSI text, terminator included) ------
inline constexpr std::size_t kNameBufferBytes = 512;      // document, user, machine, printer
inline constexpr std::size_t kPortBufferBytes = 64;
inline constexpr std::size_t kIpBufferBytes = 49;
inline constexpr std::size_t kSecureBufferBytes = 260;    // SecID, passwords, account name
inline constexpr std::size_t kDocumentNameMax = 64;       // longer names are cut ...
inline constexpr std::size_t kDocumentNameCut = 63;       // ... to this many bytes
inline constexpr std::size_t kJobNameUserMax = 14;
inline constexpr std::size_t kJobNameBudget = 62;         // user + document bytes
inline constexpr std::string_view kOfficeMarker = "Microsoft";
inline constexpr std::string_view kOfficeSeparator = " - ";

// ---- Values of the job ---------------------------------------------------------------
inline constexpr int kTrayCodeAuto = 250;       // the printer chooses the tray
inline constexpr int kDuplexModeManual = 170;
inline constexpr int kDuplexModeLongEdge = 171;   // PJL "BOOKLET"
inline constexpr int kDuplexModeShortEdge = 172;  // PJL "CALENDAR"
inline constexpr int kPrintQuality600 = 600;
inline constexpr int kOrientPortrait = 1;
inline constexpr int kOrientLandscape = 2;
inline constexpr std::uint32_t kNupTwo = 2;     // 2-up turns the sheet
inline constexpr std::uint32_t kCapOrientation = 0x20;  // printer feature bit (IMPR)
inline constexpr std::uint32_t kQueueAttribBidi = 0x800;

// ---- Stream state bits of the device instance ----------------------------------------
inline constexpr std::uint32_t kFlagHeaderSent = 0x100;
inline constexpr std::uint32_t kFlagPageStarted = 0x200;

// ---- Page slot hand-over bits ----------------------------------------------------------
inline constexpr std::uint32_t kPageFlagProcessed = 0x01;
inline constexpr std::uint32_t kPageFlagReady = 0x02;  // the record may be written
inline constexpr std::uint32_t kPageFlagStarted = 0x80;

// ---- Writer ---------------------------------------------------------------------------
inline constexpr int kWriteAttempts = 6;            // consecutive failures before giving up
inline constexpr int kWriteRetryWaitMs = 500;

}  // namespace rh5k::output
