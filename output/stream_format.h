// Byte layout of the printer data stream: PJL job header, OVGDI page records,
// PJL job trailer. The language monitor parses exactly these bytes on their
// way to the port, so every value here is binding for both sides.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace prnt {

// ---- Text pieces ---------------------------------------------------------------
inline constexpr std::uint8_t kEsc = 0x1B;
inline constexpr std::string_view kReset = "\x1B" "E";              // printer reset
inline constexpr std::string_view kUel = "\x1B" "%-12345X";         // universal exit language
inline constexpr std::string_view kCrLf = "\r\n";                   // ends every PJL line
static_assert(kReset.size() == 2 && kUel.size() == 9);

inline constexpr std::string_view kPjlCancel = "@PJL CANCEL";
inline constexpr std::string_view kPjlEoj = "@PJL EOJ";
inline constexpr std::string_view kPjl = "@PJL";
inline constexpr std::string_view kPjlEnterLanguage = "@PJL ENTER LANGUAGE=OVGDI";
inline constexpr std::string_view kVersionComment = "1, 0, 0, 3";
inline constexpr int kTrailerTimeout = 5;  // seconds, the trailer's SET TIMEOUT

// ---- Page record header (34 bytes, little-endian numbers) ------------------------
inline constexpr std::size_t kPageHeaderSize = 34;
inline constexpr std::size_t kOffReset = 0;          // 2 bytes ESC "E"
inline constexpr std::size_t kOffMagic = 2;          // 4 bytes "GDI" 0x00
inline constexpr std::size_t kOffWidth = 6;          // u32 pixels
inline constexpr std::size_t kOffHeight = 10;        // u32 lines
inline constexpr std::size_t kOffImageSize = 14;     // u32 height x bytes per line
inline constexpr std::size_t kOffDataLen = 18;       // u32 N data bytes after the header
inline constexpr std::size_t kOffBlackDots = 22;     // u32 set bits of the page
inline constexpr std::size_t kOffPaper = 26;         // u8 firmware paper code
inline constexpr std::size_t kOffMedia = 27;         // u8 firmware media code
inline constexpr std::size_t kOffTray = 28;          // u8 firmware tray code
inline constexpr std::size_t kOffCollateType = 29;   // u8
inline constexpr std::size_t kOffBitsPerSample = 30; // u8, always 1
inline constexpr std::size_t kOffImagesPerPage = 31; // u8, 2 for a two-colour page
inline constexpr std::size_t kOffColourMode = 32;    // u8 MonoType
inline constexpr std::size_t kOffCompression = 33;   // u8 compressMode
static_assert(kOffCompression + 1 == kPageHeaderSize);

inline constexpr std::array<std::uint8_t, 4> kPageMagic = {'G', 'D', 'I', 0x00};
// The header template behind the reset: "GDI", six zero bytes, 22 spaces, and
// the terminator; the fields then overwrite every byte from offset 6 on.
inline constexpr std::size_t kTemplateZeros = 6;
inline constexpr std::size_t kTemplateSpaces = 22;
static_assert(kOffMagic + 3 + kTemplateZeros + kTemplateSpaces + 1 == kPageHeaderSize);

inline constexpr std::uint8_t kBitsPerSample = 1;
inline constexpr std::uint8_t kImagesPerPageMono = 1;
inline constexpr std::uint8_t kImagesPerPageTwoColour = 2;
inline constexpr std::uint8_t kMinCollateTypeSent = 2;  // types 0 and 1 are sent as 0

// ---- Compression modes (header byte 33) -------------------------------------------
inline constexpr std::uint32_t kCompressNone = 0;        // raw 1-bit page
inline constexpr std::uint32_t kCompressJbigStripe = 1;  // entity without its header
inline constexpr std::uint32_t kCompressJbigEntity = 2;  // complete entity
inline constexpr std::uint32_t kCompressJbigStripeSum = 3;
inline constexpr std::uint32_t kCompressJbigEntitySum = 4;

constexpr bool ModeDropsJbigHeader(std::uint32_t mode) {
  return mode == kCompressJbigStripe || mode == kCompressJbigStripeSum;
}
constexpr bool ModeHasChecksum(std::uint32_t mode) {
  return mode == kCompressJbigStripeSum || mode == kCompressJbigEntitySum;
}

inline constexpr std::size_t kJbigHeaderSize = 20;  // the entity's BIH
inline constexpr std::size_t kChecksumSize = 4;     // u32 sampling checksum
inline constexpr std::size_t kChecksumLineStep = 32;
// An empty JBIG stripe: the data of every page when DrvBlank is on, and of a
// blank side added by the spool.
inline constexpr std::array<std::uint8_t, 2> kEmptyStripe = {0xFF, 0x02};
inline constexpr std::size_t kDrvBlankRecordSize = kPageHeaderSize + kEmptyStripe.size();
static_assert(kDrvBlankRecordSize == 36);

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

}  // namespace prnt
