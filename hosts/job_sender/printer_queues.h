// Print queues and the devices their ports stand for: adding a queue on a
// device (its port registered, the device stored with it), listing and
// removing queues.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ports/device_uri.h"
#include "platform/spooler.h"
#include "platform/types.h"

namespace rh5k::job_sender {

inline constexpr std::size_t kMaxPrinterNameChars = 220;

// Queue names end up in lock file names, INI sections and port commands:
// printable UTF-8 only, without the characters queue names never hold.
// False with a message.
bool ValidPrinterName(std::string_view name, std::string& error);

// The device URI stored with a queue, if it has one.
std::optional<std::string> QueueDeviceUri(const rh5k::platform::spool::PrinterHandle& handle);

enum class AddQueueResult {
  kAdded,
  kExists,         // a queue of that name exists already
  kNoFreePort,     // every port name of the device's kind is taken
  kPortFailed,     // the port could not be registered
  kPrinterFailed,  // the queue could not be added
  kDeviceFailed,   // the device could not be stored; the queue is gone again
};

struct AddedQueue {
  std::string deviceUri;  // as stored: the canonical form
  std::string portName;
  DWORD lastError = 0;    // the system's error of a failure
};

// Adds the queue on the device. A queue already on this device lends its
// port; a new USB or parallel device takes the next free number.
AddQueueResult AddQueue(const std::string& name, const rh5k::platform::ports::DeviceUri& device,
                        AddedQueue& added);

struct QueueRow {
  std::string name;
  std::string port;
  std::optional<std::string> deviceUri;
  DWORD status = 0;  // the queue's status bits
};

// A queue's status bits in words ("paper jam, door open"), "ready" for none.
std::string QueueStatusWords(DWORD status);

// Every queue, by name.
std::vector<QueueRow> ListQueues();

enum class RemoveQueueResult { kRemoved, kNoSuchQueue, kFailed };

// Removes the queue; its port goes with the last queue on it. `removedName`
// is the queue's name as stored, `lastError` the system's error of a failure.
RemoveQueueResult RemoveQueue(const std::string& name, std::string& removedName, DWORD& lastError);

// After a restart: a job nobody sends goes to its printer now, one being sent
// is started over by its sender. True with the job's printer when the job is
// the caller's to send (its queue has a device and no one sends it).
bool RestartedJobToSend(DWORD jobId, std::string& printer);

}  // namespace rh5k::job_sender
