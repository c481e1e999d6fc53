// Sends finished spooler jobs to their printer: the language monitor library
// (libQORALM.so) placed on the port monitor of the queue's device, fed the
// job's data in chunks the way a spooler does. Jobs of one printer go out one
// at a time across processes, in job order.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/ports/device_uri.h"
#include "platform/types.h"

namespace rh5k::job_sender {

// The printer data value holding a queue's device URI.
inline constexpr std::string_view kDeviceUriValue = "DeviceURI";
// How much of a job's data one write hands the monitor.
inline constexpr std::size_t kFeedChunk = 16384;

struct SendProgress {
  DWORD jobId = 0;
  std::uint64_t sent = 0;   // bytes the monitor took so far
  std::uint64_t total = 0;  // the job's size
  bool waiting = false;     // waiting for an older job of the printer to go first
  unsigned restarts = 0;    // times the job was started over
};

using ProgressFn = std::function<void(const SendProgress&)>;

// How a sending ended.
enum class SendEnd {
  kPrinted,       // the printer took the whole job
  kCanceled,      // canceled before or while it was sent; gone from the store
  kDeviceFailed,  // the printer could not be reached or stopped taking data
  kNotSent,       // the job or printer cannot be sent to (nothing changed)
};

// Sends a job whose spooling has ended. At the end a printed job is marked
// printed (it stays in the store); a job canceled before or while it was
// sent is removed from the store, and the call fails saying so. A device
// failure keeps the job in the store in error, so that a restart sends it
// again. `end`, when given, tells which of these it was.
bool SendJob(DWORD jobId, const std::string& printer, ProgressFn progress, std::string& error,
             SendEnd* end = nullptr);

// Cancels a job that may be being sent: the monitor ends it on the printer
// with the printer's cancel, and the sending removes it.
bool CancelJob(DWORD jobId);

// Whether a process is sending the job now (or waits for its turn to).
bool JobBeingSent(const std::string& printer, DWORD jobId);

// The device and port name of a queue; false with a message when it has none.
bool PrinterDevice(const std::string& printer, rh5k::platform::ports::DeviceUri& device, std::string& portName,
                   std::string& error);

// The library SendJob loads: $RH5K_QORALM, else the one this build made.
std::string MonitorLibraryPath();

// The lock file that lets one job of the printer at a time go out.
std::string PrinterLockPath(const std::string& printer);
// The folder of the tickets of jobs waiting for the printer.
std::string PrinterTicketDirectory(const std::string& printer);

}  // namespace rh5k::job_sender
