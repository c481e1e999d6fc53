// The printer data stream as it travels to the printer: the PJL framing of a
// job, the 34-byte OVGDI page record in front of each page's data, the job
// trailer, and the host's own control sequences. The driver writes these
// bytes, the language monitor finds its way through them and the emulator
// takes them apart; all three read the layout from here. Numbers are
// little-endian (foundation/bytes.h).
//
// rh5k decode deliberately does not include this: it reads the stream from
// its own reading of the format, so a fault here cannot hide itself.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace rh5k::wire {

// ---- PJL framing ----------------------------------------------------------------------
inline constexpr std::uint8_t kEsc = 0x1B;
inline constexpr std::string_view kReset = "\x1B" "E";       // printer reset
inline constexpr std::string_view kUel = "\x1B" "%-12345X";  // universal exit language
inline constexpr std::string_view kCrLf = "\r\n";            // ends every PJL line
static_assert(kReset.size() == 2 && kUel.size() == 9);

inline constexpr std::string_view kPjl = "@PJL";
inline constexpr std::string_view kPjlCancel = "@PJL CANCEL";
inline constexpr std::string_view kPjlEoj = "@PJL EOJ";
inline constexpr std::string_view kPjlSetJobName = "@PJL SET JOBNAME=";
inline constexpr std::string_view kEnterLanguagePrefix = "@PJL ENTER LANGUAGE=";
inline constexpr std::string_view kLanguageName = "OVGDI";
inline constexpr std::string_view kPjlEnterLanguage = "@PJL ENTER LANGUAGE=OVGDI";
// The header's last line with its line end: the job's pages follow it.
inline constexpr std::string_view kEnterLanguageLine = "@PJL ENTER LANGUAGE=OVGDI\r\n";
static_assert(kPjlEnterLanguage.starts_with(kEnterLanguagePrefix) &&
              kPjlEnterLanguage.ends_with(kLanguageName) &&
              kPjlEnterLanguage.size() == kEnterLanguagePrefix.size() + kLanguageName.size());
static_assert(kEnterLanguageLine.starts_with(kPjlEnterLanguage) &&
              kEnterLanguageLine.ends_with(kCrLf) &&
              kEnterLanguageLine.size() == kPjlEnterLanguage.size() + kCrLf.size());

// ---- Job trailer ------------------------------------------------------------------------
inline constexpr int kTrailerTimeout = 5;  // seconds, the trailer's SET TIMEOUT

// ---- Page record header (34 bytes) ------------------------------------------------------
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
inline constexpr std::size_t kU32Size = 4;
static_assert(kOffReset + kReset.size() == kOffMagic);
static_assert(kOffMagic + 4 == kOffWidth);
static_assert(kOffWidth + kU32Size == kOffHeight && kOffHeight + kU32Size == kOffImageSize &&
              kOffImageSize + kU32Size == kOffDataLen && kOffDataLen + kU32Size == kOffBlackDots &&
              kOffBlackDots + kU32Size == kOffPaper);
static_assert(kOffPaper + 1 == kOffMedia && kOffMedia + 1 == kOffTray &&
              kOffTray + 1 == kOffCollateType && kOffCollateType + 1 == kOffBitsPerSample &&
              kOffBitsPerSample + 1 == kOffImagesPerPage &&
              kOffImagesPerPage + 1 == kOffColourMode && kOffColourMode + 1 == kOffCompression);
static_assert(kOffCompression + 1 == kPageHeaderSize);

inline constexpr std::array<std::uint8_t, 4> kPageMagic = {'G', 'D', 'I', 0x00};
static_assert(kOffMagic + kPageMagic.size() == kOffWidth);
// The reset and the whole magic: how a page record begins.
inline constexpr std::string_view kPageStart = std::string_view("\x1B" "EGDI\0", 6);
// The same without the magic's zero, for searching streams read as text: the
// reset in front keeps "OVGDI" in a following job header from passing for a page.
inline constexpr std::string_view kPageStartText = kPageStart.substr(0, kPageStart.size() - 1);
static_assert(kPageStart.size() == kReset.size() + kPageMagic.size() &&
              kPageStart.starts_with(kReset) && kPageStartText == "\x1B" "EGDI");

// The header template behind the reset: "GDI", six zero bytes, 22 spaces, and
// the terminator; the fields then overwrite every byte from offset 6 on.
inline constexpr std::size_t kTemplateZeros = 6;
inline constexpr std::size_t kTemplateSpaces = 22;
static_assert(kOffMagic + 3 + kTemplateZeros + kTemplateSpaces + 1 == kPageHeaderSize);

inline constexpr std::uint8_t kBitsPerSample = 1;
inline constexpr std::uint8_t kImagesPerPageMono = 1;
inline constexpr std::uint8_t kImagesPerPageTwoColour = 2;

// ---- Compression modes (header byte 33) -------------------------------------------------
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
inline constexpr std::size_t kChecksumSize = 4;     // u32 sampling checksum after the data
inline constexpr std::size_t kChecksumLineStep = 32;
// An empty JBIG stripe: the data of every page when DrvBlank is on, and of a
// blank side added by the spool.
inline constexpr std::array<std::uint8_t, 2> kEmptyStripe = {0xFF, 0x02};
inline constexpr std::size_t kDrvBlankRecordSize = kPageHeaderSize + kEmptyStripe.size();
static_assert(kDrvBlankRecordSize == 36);

// ---- The host's own sequences -----------------------------------------------------------
// Cancel of an unfinished job; a job header begins with the same bytes, then a UEL.
inline constexpr std::string_view kCancelSequence =
    "\x1B" "E" "\x1B" "%-12345X@PJL CANCEL\r\n@PJL EOJ\r\n" "\x1B" "%-12345X";
static_assert(kCancelSequence.size() == 43);
static_assert(kCancelSequence.starts_with(kReset) && kCancelSequence.ends_with(kUel) &&
              kCancelSequence.substr(kReset.size(), kUel.size()) == kUel &&
              kCancelSequence.substr(kReset.size() + kUel.size(), kPjlCancel.size()) == kPjlCancel);
// End of a job that the printer itself cancelled.
inline constexpr std::string_view kEndSequence =
    "\x1B" "E" "\x1B" "%-12345X@PJL EOJ\r\n" "\x1B" "%-12345X";
static_assert(kEndSequence.size() == 30);
static_assert(kEndSequence.starts_with(kReset) && kEndSequence.ends_with(kUel) &&
              kEndSequence.substr(kReset.size(), kUel.size()) == kUel &&
              kEndSequence.substr(kReset.size() + kUel.size(), kPjlEoj.size()) == kPjlEoj);
// The printer's configuration query.
inline constexpr std::string_view kCapabilityQuery =
    "\x1B" "%-12345X@PJL\r\n@PJL INFO CONFIG\r\n" "\x1B" "%-12345X";
static_assert(kCapabilityQuery.size() == 42);
static_assert(kCapabilityQuery.starts_with(kUel) && kCapabilityQuery.ends_with(kUel));

}  // namespace rh5k::wire
