// Port monitors: one rh5k::platform::mon::MonitorFunctions table per kind of device.
// A port monitor is asked for a port by name only, so the device behind a
// name is bound first (BindPort); the device is opened at document start and
// closed at document end. Writes and reads wait at most the port's time-outs;
// a failed call returns FALSE with the last error set.
#pragma once
#include <string>
#include <string_view>

#include "platform/monitor.h"
#include "platform/ports/device_uri.h"
#include "platform/types.h"

namespace rh5k::platform::ports {

inline constexpr DWORD kDefaultConnectTimeoutMs = 30000;
inline constexpr DWORD kDefaultWriteTimeoutMs = 90000;
inline constexpr DWORD kDefaultReadTimeoutMs = 1000;
// What a peer may still say after the end of a document before we hang up.
inline constexpr DWORD kDefaultDrainTimeoutMs = 2000;

// Last-error values of the device side.
inline constexpr DWORD kErrorNotSupported = 50;
inline constexpr DWORD kErrorNotReady = 21;
inline constexpr DWORD kErrorTimeout = 1460;
inline constexpr DWORD kErrorConnectionRefused = 1225;
inline constexpr DWORD kErrorBrokenPipe = 109;

struct PortTimeouts {
  DWORD connectMs = kDefaultConnectTimeoutMs;
  DWORD writeMs = kDefaultWriteTimeoutMs;
  DWORD readMs = kDefaultReadTimeoutMs;
  DWORD drainMs = kDefaultDrainTimeoutMs;
};

// The table of one kind's port monitor.
const rh5k::platform::mon::MonitorFunctions& PortMonitor(PortKind kind);

// Binds a port name to its device for this process (replacing a binding of
// the name) and clears the name's write error.
void BindPort(std::string_view portName, const DeviceUri& device, const PortTimeouts& timeouts = {});
void UnbindPort(std::string_view portName);

// The error of the last failed device write on the port since it was bound;
// kErrorSuccess when none failed. A language monitor may hide such failures
// from its caller; whoever feeds it can ask here.
DWORD LastWriteError(std::string_view portName);

}  // namespace rh5k::platform::ports
