// What the status monitor does to the spooler: the held job's cancel and
// restart, the printer's queue status, and the wake-up job of "PREHEAT".
// The printer and the job are the ones the status file names.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "platform/types.h"

// Job controls SM_SetPrinterJob takes.
inline constexpr DWORD kSmJobCancel = 3;
inline constexpr DWORD kSmJobRestart = 4;
// The spooler's set-status command of SM_SetSpoolerStatus.
inline constexpr DWORD kSmPrinterControlSetStatus = 4;

// Applies the control to every job of the printer whose id is "JobID" of
// "Job Information". A cancel clears the queue status first and deletes the
// job on NT systems. 1 when a job was found and the control succeeded.
int SM_SetPrinterJob(DWORD jobControl);

// Sets the printer's queue status, unless a change is in progress or the
// value is the one set last. 1 when the status is (now) the value.
int SM_SetSpoolerStatus(DWORD status, DWORD command = kSmPrinterControlSetStatus);

// Sets the queue status 0 and forgets the last value, so that the next
// change always goes through. 1 on success.
int SM_ClearSpoolerStatus();

// The wake-up command, sent twice around 512 zero bytes.
inline constexpr std::size_t kWakeUpBytes = 77;
inline constexpr std::size_t kWakeUpGap = 512;
extern const std::array<std::uint8_t, kWakeUpBytes> kWakeUpCommand;

// "PREHEAT": the wake-up as one page to a USB printer that is not set to
// work offline. 1 when the whole job was written.
int SM_PreheatPrinter(const std::string& printerName);

namespace rh5k::statusmon {
// Tests only: forgets the last queue status as a new process would.
void ResetSpoolerStatusForTesting();
}  // namespace rh5k::statusmon
