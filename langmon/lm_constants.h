// Limits, byte sequences and numbers of the language monitor's protocol with
// the spooler, the printer and the status monitor.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/paths.h"
#include "platform/types.h"
#include "wire/status.h"
#include "wire/stream.h"

namespace rh5k::langmon {

using namespace std::string_view_literals;

// Stream buffer and packets.
inline constexpr std::size_t kStreamBufferSize = 0xA00000;  // 10,485,760 bytes
inline constexpr std::size_t kPacketSize = 4096;
inline constexpr DWORD kPacketPauseMs = 20;
inline constexpr DWORD kNoPieceWaitMs = 50;
inline constexpr DWORD kWaitReadyMs = 200;
inline constexpr DWORD kStartDocWaitMs = 500;

// Port record.
inline constexpr DWORD kPortSignature = 0x4F4A;
inline constexpr DWORD kPortFlagInDocument = 0x1;
inline constexpr DWORD kPortFlagError = 0x100;
inline constexpr DWORD kJobFlagInProgress = 0x1;
inline constexpr std::size_t kShortPortNameChars = 2;

enum PortType : int {
  kPortLpt = 0,
  kPortUsb = 1,
  kPortOther = 2,
  kPortIp = 3,
  kPortNul = 4,
};

// Command states of the stream.
enum CommandState : int {
  kStateNone = 0,
  kRasterImageCmd = 12,
  kRasterImageDataCmd = 13,
  kStartJobCmd = 32,
  kEndJobCmd = 33,
  kCapabilityCmd = 34,
  kDoneJobCmd = 35,
};

// Seen flags.
inline constexpr unsigned kSeenHeader = 0x1;
inline constexpr unsigned kSeenJobEnd = 0x2;
inline constexpr unsigned kSeenPage = 0x4;

// Header settings the monitor looks for (the stream's layout is wire/stream.h).
inline constexpr std::string_view kDuplexOn = "DUPLEX=ON"sv;
inline constexpr std::string_view kAutoSelectOn = "@PJL SET AUTOSELECT=ON"sv;
inline constexpr std::string_view kStoreJob = "TYPE=STOREPRN"sv;
inline constexpr std::string_view kJobNameKey = "JOBNAME="sv;
inline constexpr std::size_t kMaxNameChars = 259;

// The monitor's note of the spooler's queue length.
inline constexpr const char* kSpoolerJobsFormat = "@PJL SET SPOOLERJOB = %03d\r\n";

// Status query (its layout and the reply's are wire/status.h).
inline constexpr int kStatusQueryAttempts = 3;
inline constexpr DWORD kStatusReplyWaitMs = 250;

// Tray tables.
inline constexpr int kTrayTableSize = static_cast<int>(rh5k::wire::kMaxTrays);  // as the reply's arrays
inline constexpr DWORD kMismatchGraceMs = 30000;

// Status list text.
inline constexpr std::size_t kMaxStatusChars = 259;
inline constexpr std::size_t kCompareStatusChars = 260;
inline constexpr char kStatusItemSeparator = '|';
// Bytes of printer text kept: nothing below the space, no DEL.
inline constexpr BYTE kFirstPrintableByte = 0x20;
inline constexpr BYTE kDeleteByte = 0x7F;

// Status codes.
inline constexpr int kCodePaperMismatch = 35;
inline constexpr int kCodeJobCanceled = 117;
inline constexpr int kCodeStoreRename = 277;
inline constexpr int kCodeMfpPaperMismatch = 282;

// Exchange with the status monitor.
inline constexpr int kMsgExit = 1026;
inline constexpr int kMsgStatus = 1027;
inline constexpr int kMsgAlive = 1028;
inline constexpr int kProfileWriteAttempts = 3;
inline constexpr std::string_view kSectionPrinter = kSectionPrinterInformation;
inline constexpr std::string_view kSectionJob = "Job Information"sv;
inline constexpr std::string_view kSectionDebug = "Debug"sv;

// Registry.
inline constexpr DWORD kDefaultEojTimeoutMs = 60000;

}  // namespace rh5k::langmon
