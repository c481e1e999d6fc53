// What the interface library asks of the spooler, through the host's spooler
// services (the library holds no spooler of its own): a queue's level-2
// information as plain values, its printer data, the queues on a port.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/spool_client.h"
#include "platform/types.h"

namespace rh5k::ui::spool {

struct QueueInfo {
  std::string serverName;
  std::string printerName;
  std::string portName;
  std::string driverName;
  std::vector<std::uint8_t> devMode;  // the queue's default settings record
  DWORD attributes = 0;
  DWORD status = 0;
};

// Nullopt with the last error set.
std::optional<QueueInfo> GetQueueInfo(HANDLE printer);
std::optional<QueueInfo> GetQueueInfo(const std::string& printerName);
// An error number (kErrorSuccess when written).
DWORD SetData(HANDLE printer, std::string_view valueName, DWORD type, const std::vector<std::uint8_t>& data);
// A DWORD printer data value; nullopt when missing or of another type.
std::optional<DWORD> GetDword(HANDLE printer, const char* valueName);
// Names of the queues on a port.
std::vector<std::string> QueuesOnPort(const std::string& portName);
// The host address of a standard TCP/IP port; nullopt for another port.
std::optional<std::string> PortHostAddress(const std::string& portName);

}  // namespace rh5k::ui::spool
