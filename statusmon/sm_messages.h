// The status codes as the status monitor shows them: the catalogue key and
// built-in English text of each, the print-queue status each sets, and the
// texts of the message catalogue of the user's language.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace rh5k::statusmon {

// Print-queue status bits (the spooler's printer status).
inline constexpr DWORD kQueueStatusCleared = 0;
inline constexpr DWORD kQueueError = 0x2;
inline constexpr DWORD kQueuePaperJam = 0x8;
inline constexpr DWORD kQueuePaperOut = 0x10;
inline constexpr DWORD kQueuePaperProblem = 0x40;
inline constexpr DWORD kQueueOffline = 0x80;
inline constexpr DWORD kQueueBusy = 0x200;
inline constexpr DWORD kQueuePrinting = 0x400;
inline constexpr DWORD kQueueWarmingUp = 0x10000;
inline constexpr DWORD kQueueTonerLow = 0x20000;
inline constexpr DWORD kQueueNoToner = 0x40000;
inline constexpr DWORD kQueueUserIntervention = 0x100000;
inline constexpr DWORD kQueueDoorOpen = 0x400000;

// Status codes the monitor acts on rather than shows.
inline constexpr int kCodeBusy = 112;         // dropped when the list is read
inline constexpr int kCodeJobCanceled = 117;  // cancel the job
inline constexpr int kCodeJobRestart = 118;   // restart the job
inline constexpr int kCodePaperMismatch = 35;
inline constexpr int kCodeStoreRenamed = 277;

// The dialog's fixed caption and the catalogue's section.
inline constexpr std::string_view kDialogCaption = "MFP Status Monitor";
inline constexpr std::string_view kCatalogueSection = "string";
// Texts are read up to this many characters.
inline constexpr DWORD kMessageChars = 256;

// The catalogue key and built-in text of a code; nullopt for a code that
// shows nothing.
struct CodeMessage {
  std::string_view key;
  std::string_view text;
};
std::optional<CodeMessage> MessageOfCode(int code);

// The queue status a list whose first code this is sets; nullopt leaves the
// queue as it is.
std::optional<DWORD> QueueStatusOfCode(int code);

// A text of the catalogue with its built-in default (a missing catalogue or
// key gives the default).
std::string CatalogueText(const std::string& catalogue, std::string_view key, std::string_view builtIn);

// The message of a code: the catalogue's text, for 277 followed by a space,
// the stored job's name and a period. Empty for a code that shows nothing.
std::string MessageText(const std::string& catalogue, int code, const std::string& storeName);

}  // namespace rh5k::statusmon
