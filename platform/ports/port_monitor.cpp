/*
 * Implements the port monitor tables over the descriptor functions in port_io. BindPort stores a
 * device under a name, OpenPort copies that binding into a Port and hands out its address as the
 * handle, and StartDocPort opens the device that WritePort and ReadPort use until EndDocPort
 * closes it. One Registry, shared by the whole process, holds bindings and open ports. Its mutex
 * guards the two maps but not a Port's contents, so calls on one handle must not overlap.
 */
#include "platform/ports/port_monitor.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>

#include "platform/ports/port_io.h"
#include "platform/posix_error.h"
#include "platform/unique_fd.h"

namespace rh5k::platform::ports {

namespace {

using rh5k::platform::mon::PortHandle;

// The process umask still takes its bits away when the file is created.
constexpr mode_t kNewFileMode = 0666;

// What OpenPort copies from. Ports already open keep their copies, so a new binding reaches only
// later opens.
struct Binding {
  DeviceUri device;
  PortTimeouts timeouts;
  DWORD lastWriteError = kErrorSuccess;
};

// One opened port; the handle the port monitor hands out points to it.
struct Port {
  // Key into the bindings, used to record write errors after the port was opened.
  std::string name;
  DeviceUri device;
  PortTimeouts timeouts;
  // Holds a descriptor only while a document is open; for the Null kind it stays empty.
  UniqueFd fd;
  bool socket = false;    // a connection: send without SIGPIPE, hang up gently
  bool readable = false;  // the device answers
  // Kept apart from fd because a Null document has no descriptor yet still counts as started.
  bool inDocument = false;
};

// open owns the ports and is keyed by their addresses, so a handle can be looked up without being
// dereferenced.
struct Registry {
  std::mutex lock;
  std::map<std::string, Binding> bindings;
  std::map<const Port*, std::unique_ptr<Port>> open;
};

Registry& Instance() {
  static Registry registry;
  return registry;
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// A null or unknown handle is refused by the lookup. The lock is released on return, and the
// pointer lasts only until ClosePort erases the entry, so ClosePort must not run while another
// call uses the same handle.
Port* Checked(PortHandle handle) {
  Registry& r = Instance();
  std::lock_guard<std::mutex> hold(r.lock);
  const auto it = r.open.find(static_cast<const Port*>(handle));
  if (it != r.open.end()) return it->second.get();
  SetLastError(kErrorInvalidHandle);
  return nullptr;
}

// Does nothing if the name has been unbound meanwhile. Later successful writes do not clear the
// error; BindPort does.
void RecordWriteError(const std::string& name, DWORD error) {
  Registry& r = Instance();
  std::lock_guard<std::mutex> hold(r.lock);
  if (auto it = r.bindings.find(name); it != r.bindings.end()) it->second.lastWriteError = error;
}

// The caller passes only a name, so the kind is fixed by the table the function sits in. A name
// bound to another kind is unknown here, except that the Null kind accepts any name. The device
// itself is not touched, so a missing printer shows up at StartDocPort.
template <PortKind Kind>
BOOL OpenPort(const char* name, PortHandle* handle) {
  if (!name || !handle) return Fail(kErrorInvalidParameter);
  auto port = std::make_unique<Port>();
  port->name = name;
  Registry& r = Instance();
  std::lock_guard<std::mutex> hold(r.lock);
  if (const auto it = r.bindings.find(name); it != r.bindings.end() && it->second.device.kind == Kind) {
    port->device = it->second.device;
    port->timeouts = it->second.timeouts;
  } else if (Kind == PortKind::Null) {
    port->device = DeviceUri{};
  } else {
    return Fail(kErrorUnknownPort);
  }
  *handle = port.get();
  // The key is read from port before emplace takes it over; std::move alone moves nothing yet.
  r.open.emplace(port.get(), std::move(port));
  return TRUE;
}

// O_TRUNC makes each document replace the file's earlier content. O_NOCTTY keeps a terminal path
// from becoming the controlling terminal.
bool OpenFileDevice(Port& port) {
  port.fd = UniqueFd(::open(port.device.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY,
                            kNewFileMode));
  if (!port.fd) SetLastErrorFromErrno();
  return bool(port.fd);
}

// Non-blocking mode is needed by WriteAll and ReadSome: otherwise their system calls could block
// before any deadline is looked at. Without O_CREAT, a vanished node is an error and not replaced
// by a plain file.
bool OpenNode(Port& port, int access) {
  port.fd = UniqueFd(::open(port.device.path.c_str(), access | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!port.fd) SetLastError(io::ErrorFromSocketErrno(errno));
  return bool(port.fd);
}

// A USB printer is a device node, or a local socket standing for one.
bool OpenUsbDevice(Port& port) {
  struct stat st {};
  if (::stat(port.device.path.c_str(), &st) != 0) {
    SetLastErrorFromErrno();
    return false;
  }
  port.readable = true;
  if (S_ISSOCK(st.st_mode)) {
    port.socket = true;
    return io::ConnectUnix(port.device.path, port.timeouts.connectMs, port.fd);
  }
  if (!S_ISCHR(st.st_mode)) {
    SetLastError(kErrorNotReady);
    return false;
  }
  return OpenNode(port, O_RDWR);
}

bool OpenParallelDevice(Port& port) {
  struct stat st {};
  if (::stat(port.device.path.c_str(), &st) != 0) {
    SetLastErrorFromErrno();
    return false;
  }
  // Besides a character device, a named pipe may stand for the printer. With no reader on it, the
  // non-blocking open fails and reports kErrorNotReady.
  if (!S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode)) {
    SetLastError(kErrorNotReady);
    return false;
  }
  return OpenNode(port, O_WRONLY);
}

bool OpenDevice(Port& port) {
  // A Port can serve several documents, and a path may lead to a different type of node the next
  // time, so the flags are set afresh.
  port.socket = port.readable = false;
  switch (port.device.kind) {
    case PortKind::File:
      return OpenFileDevice(port);
    case PortKind::Socket:
      port.socket = port.readable = true;
      return io::ConnectTcp(port.device.host, port.device.port, port.timeouts.connectMs, port.fd);
    case PortKind::Usb:
      return OpenUsbDevice(port);
    case PortKind::Parallel:
      return OpenParallelDevice(port);
    case PortKind::Null:
      break;
  }
  return true;
}

// Closes the device; false when closing showed that data was lost.
bool CloseDevice(Port& port) {
  // Nothing is open for a Null port or before the first document, which counts as closed.
  if (!port.fd) return true;
  if (port.socket) io::FinishConnection(port.fd.get(), port.timeouts.drainMs);
  if (!port.fd.close()) {
    SetLastErrorFromErrno();
    return false;
  }
  return true;
}

BOOL StartDocPort(PortHandle handle, const char*, DWORD, DWORD, const void*) {
  Port* port = Checked(handle);
  if (!port) return FALSE;
  if (port->inDocument) return Fail(rh5k::platform::mon::kErrorBusy);
  if (!OpenDevice(*port)) return FALSE;
  // Set only after the device has opened, so a failed start can be tried again without kErrorBusy.
  port->inDocument = true;
  return TRUE;
}

BOOL WritePort(PortHandle handle, const BYTE* buffer, DWORD size, DWORD* written) {
  if (written) *written = 0;
  Port* port = Checked(handle);
  if (!port) return FALSE;
  if (!written || (!buffer && size)) return Fail(kErrorInvalidParameter);
  if (port->device.kind == PortKind::Null) {
    *written = size;
    return TRUE;
  }
  // Writing outside a document is also recorded, so LastWriteError reports it even if a language
  // monitor hides it.
  if (!port->fd) {
    RecordWriteError(port->name, kErrorNotReady);
    return Fail(kErrorNotReady);
  }
  std::size_t done = 0;
  // The count is passed on before the result is checked, so a time-out after 300 of 1000 bytes
  // returns FALSE with 300 written.
  const bool ok = io::WriteAll(port->fd.get(), port->socket, buffer, size, port->timeouts.writeMs, done);
  *written = static_cast<DWORD>(done);
  if (ok) return TRUE;
  // Held in a local so that the value recorded and the value finally set are the same.
  const DWORD error = GetLastError();
  RecordWriteError(port->name, error);
  return Fail(error);
}

BOOL ReadPort(PortHandle handle, BYTE* buffer, DWORD size, DWORD* read) {
  if (read) *read = 0;
  Port* port = Checked(handle);
  if (!port) return FALSE;
  if (!read || (!buffer && size)) return Fail(kErrorInvalidParameter);
  if (port->device.kind == PortKind::Null) return TRUE;
  if (!port->readable) return Fail(kErrorNotSupported);
  if (!port->fd) return Fail(kErrorNotReady);
  // Asking for nothing succeeds here, without a read whose result of 0 would look like end of
  // stream.
  if (size == 0) return TRUE;
  std::size_t got = 0;
  if (!io::ReadSome(port->fd.get(), buffer, size, port->timeouts.readMs, got)) return FALSE;
  *read = static_cast<DWORD>(got);
  return TRUE;
}

BOOL EndDocPort(PortHandle handle) {
  Port* port = Checked(handle);
  if (!port) return FALSE;
  // Cleared before closing, so a close that fails does not leave the port busy for the next
  // document.
  port->inDocument = false;
  return CloseDevice(*port) ? TRUE : FALSE;
}

BOOL ClosePort(PortHandle handle) {
  Port* port = Checked(handle);
  if (!port) return FALSE;
  // Ends a document still open; its result is ignored because the handle goes away regardless.
  // This runs before the lock is taken, as the drain may wait for drainMs and would hold up the
  // other ports.
  CloseDevice(*port);
  Registry& r = Instance();
  std::lock_guard<std::mutex> hold(r.lock);
  r.open.erase(port);
  return TRUE;
}

BOOL SetPortTimeOuts(PortHandle handle, const void* timeouts, DWORD) {
  Port* port = Checked(handle);
  if (!port) return FALSE;
  if (!timeouts) return Fail(kErrorInvalidParameter);
  // The caller must pass a complete PortTimeouts. It changes this handle only, not the binding,
  // and applies from the next device operation.
  port->timeouts = *static_cast<const PortTimeouts*>(timeouts);
  return TRUE;
}

// Only OpenPort depends on the kind; the other functions tell devices apart by what it stored in
// the Port.
template <PortKind Kind>
rh5k::platform::mon::MonitorFunctions MakeTable() {
  rh5k::platform::mon::MonitorFunctions t{};
  t.pfnOpenPort = OpenPort<Kind>;
  t.pfnStartDocPort = StartDocPort;
  t.pfnWritePort = WritePort;
  t.pfnReadPort = ReadPort;
  t.pfnEndDocPort = EndDocPort;
  t.pfnClosePort = ClosePort;
  t.pfnSetPortTimeOuts = SetPortTimeOuts;
  return t;
}

}  // namespace

const rh5k::platform::mon::MonitorFunctions& PortMonitor(PortKind kind) {
  // Function-local statics, so the returned references stay valid while the program runs.
  static const rh5k::platform::mon::MonitorFunctions file = MakeTable<PortKind::File>();
  static const rh5k::platform::mon::MonitorFunctions socket = MakeTable<PortKind::Socket>();
  static const rh5k::platform::mon::MonitorFunctions usb = MakeTable<PortKind::Usb>();
  static const rh5k::platform::mon::MonitorFunctions parallel = MakeTable<PortKind::Parallel>();
  static const rh5k::platform::mon::MonitorFunctions null = MakeTable<PortKind::Null>();
  switch (kind) {
    case PortKind::File:
      return file;
    case PortKind::Socket:
      return socket;
    case PortKind::Usb:
      return usb;
    case PortKind::Parallel:
      return parallel;
    case PortKind::Null:
      break;
  }
  return null;
}

void BindPort(std::string_view portName, const DeviceUri& device, const PortTimeouts& timeouts) {
  Registry& r = Instance();
  std::lock_guard<std::mutex> hold(r.lock);
  r.bindings[std::string(portName)] = Binding{device, timeouts, kErrorSuccess};
}

// Ports already open go on working with their copies, but their write errors are no longer kept.
void UnbindPort(std::string_view portName) {
  Registry& r = Instance();
  std::lock_guard<std::mutex> hold(r.lock);
  r.bindings.erase(std::string(portName));
}

// An unbound name also gives kErrorSuccess, so ask before calling UnbindPort.
DWORD LastWriteError(std::string_view portName) {
  Registry& r = Instance();
  std::lock_guard<std::mutex> hold(r.lock);
  const auto it = r.bindings.find(std::string(portName));
  return it == r.bindings.end() ? kErrorSuccess : it->second.lastWriteError;
}

}  // namespace rh5k::platform::ports
