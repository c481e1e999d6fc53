/*
 * Adds, lists and removes print queues through the spooler, and ties a queue to its device by
 * storing the device's URI as printer data under kDeviceUriValue. That stored string is the link
 * between the functions here: AddQueue writes it, PortFor compares it to find a port that can be
 * shared, and ListQueues shows it. Ports are shared between queues, so removal has to look at the
 * remaining queues before it drops one.
 */
#include "hosts/job_sender/printer_queues.h"

#include <algorithm>
#include <cstdio>

#include "hosts/job_sender/job_sender.h"
#include "platform/system.h"
#include "platform/text.h"

namespace rh5k::job_sender {

namespace {

namespace spool = rh5k::platform::spool;
namespace ports = rh5k::platform::ports;

constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7F;
constexpr std::string_view kDriverName = "rh5k";

// A queue already on this device keeps its port; a new USB or parallel
// device takes the next free number.
std::string PortFor(const ports::DeviceUri& device, const std::string& uri) {
  // The comparison is an exact string match, which works because AddQueue passes the same
  // formatted URI that it later stores. Queues that cannot be opened are passed over, and an empty
  // result tells AddQueue that no port name was free.
  for (const spool::PrinterInfo2& p : spool::EnumPrinters()) {
    spool::PrinterHandle handle;
    if (!spool::OpenPrinter(p.printerName, handle)) continue;
    if (QueueDeviceUri(handle) == uri && !p.portName.empty()) return p.portName;
  }
  return ports::PortNameFor(device, spool::EnumPorts());
}

bool RegisterPort(const ports::DeviceUri& device, const std::string& portName) {
  if (device.kind == ports::PortKind::Socket) {
    spool::PortDescription port;
    port.portName = portName;
    port.protocol = spool::kProtocolRaw;
    port.hostAddress = device.host;
    port.portNumber = device.port;
    return spool::AddPort(port);
  }
  // A port that exists already counts as success, because PortFor may have picked the port of
  // another queue on the same device.
  return spool::AddPlainPort(portName) || rh5k::platform::GetLastError() == rh5k::platform::kErrorAlreadyExists;
}

}  // namespace

bool ValidPrinterName(std::string_view name, std::string& error) {
  if (name.empty() || name.size() > kMaxPrinterNameChars) {
    error = "a printer name has 1 to " + std::to_string(kMaxPrinterNameChars) + " characters";
    return false;
  }
  for (char c : name) {
    // Plain char may be signed, and the bytes of a multi-byte UTF-8 letter would then be negative
    // and fall below 0x20. As unsigned values they are 0x80 or more and pass.
    const auto b = static_cast<unsigned char>(c);
    if (b < kFirstPrintable || b == kDelete) {
      error = "the printer name holds control characters";
      return false;
    }
    if (c == ',' || c == '\\' || c == '/') {
      error = "a printer name holds no ',', '\\' or '/'";
      return false;
    }
  }
  if (rh5k::platform::text::Trim(name).size() != name.size()) {
    error = "the printer name starts or ends with a blank";
    return false;
  }
  if (rh5k::platform::text::NormalizeUtf8(name) != name) {
    error = "the printer name is not valid UTF-8";
    return false;
  }
  return true;
}

std::optional<std::string> QueueDeviceUri(const spool::PrinterHandle& handle) {
  DWORD type = 0;
  std::vector<std::uint8_t> data;
  if (spool::GetPrinterData(handle, kDeviceUriValue, type, data) != rh5k::platform::kErrorSuccess ||
      type != spool::kTypeString)
    return std::nullopt;
  // AddQueue stores the URI without a terminator, but a value written with one or more trailing
  // NULs has to compare equal to it, so they are cut off.
  std::string uri(data.begin(), data.end());
  while (!uri.empty() && uri.back() == '\0') uri.pop_back();
  return uri;
}

AddQueueResult AddQueue(const std::string& name, const ports::DeviceUri& device,
                        AddedQueue& added) {
  spool::PrinterHandle existing;
  // Checked first so that a taken name leaves no port registered. The port is then registered
  // before the queue that names it, and the device is stored last because that needs a handle to
  // the finished queue.
  if (spool::OpenPrinter(name, existing)) return AddQueueResult::kExists;
  added.deviceUri = ports::FormatDeviceUri(device);
  added.portName = PortFor(device, added.deviceUri);
  if (added.portName.empty()) return AddQueueResult::kNoFreePort;
  if (!RegisterPort(device, added.portName)) {
    added.lastError = rh5k::platform::GetLastError();
    return AddQueueResult::kPortFailed;
  }
  spool::PrinterInfo2 info;
  info.printerName = name;
  info.portName = added.portName;
  info.driverName = std::string(kDriverName);
  if (!spool::AddPrinter(info)) {
    added.lastError = rh5k::platform::GetLastError();
    // Another process can add the same name after the check at the top, so this late collision is
    // reported as kExists too.
    return added.lastError == rh5k::platform::kErrorAlreadyExists ? AddQueueResult::kExists
                                                        : AddQueueResult::kPrinterFailed;
  }
  spool::PrinterHandle handle;
  const std::vector<std::uint8_t> value(added.deviceUri.begin(), added.deviceUri.end());
  if (!spool::OpenPrinter(name, handle) ||
      spool::SetPrinterData(handle, kDeviceUriValue, spool::kTypeString, value) != rh5k::platform::kErrorSuccess) {
    added.lastError = rh5k::platform::GetLastError();
    // A queue without its device could not be sent to, as PrinterDevice turns it down, so the
    // half-made queue is taken away again. lastError is read beforehand, since the delete may
    // change it.
    spool::DeletePrinter(name);
    return AddQueueResult::kDeviceFailed;
  }
  return AddQueueResult::kAdded;
}

std::vector<QueueRow> ListQueues() {
  std::vector<spool::PrinterInfo2> printers = spool::EnumPrinters();
  std::sort(printers.begin(), printers.end(),
            [](const auto& a, const auto& b) { return a.printerName < b.printerName; });
  std::vector<QueueRow> rows;
  for (const auto& p : printers) {
    spool::PrinterHandle handle;
    std::optional<std::string> uri;
    // A queue that cannot be opened still gets its row, with no device URI.
    if (spool::OpenPrinter(p.printerName, handle)) uri = QueueDeviceUri(handle);
    rows.push_back({p.printerName, p.portName, uri, p.status});
  }
  return rows;
}

RemoveQueueResult RemoveQueue(const std::string& name, std::string& removedName, DWORD& lastError) {
  spool::PrinterHandle handle;
  spool::PrinterInfo2 info;
  // The stored name and the port are read before the delete, since they cannot be asked of the
  // queue afterwards.
  if (!spool::OpenPrinter(name, handle) || !spool::GetPrinter2(handle, info))
    return RemoveQueueResult::kNoSuchQueue;
  if (!spool::DeletePrinter(name)) {
    lastError = rh5k::platform::GetLastError();
    return RemoveQueueResult::kFailed;
  }
  const std::vector<spool::PrinterInfo2> rest = spool::EnumPrinters();
  // Looked up after the delete, so the removed queue does not count as a user of its own port. A
  // failure to delete the port is not reported: the queue itself is gone by then.
  const bool portUsed = std::any_of(rest.begin(), rest.end(), [&](const auto& p) {
    return rh5k::platform::text::EqualsNoCase(p.portName, info.portName);
  });
  if (!portUsed && !info.portName.empty()) spool::DeletePort(info.portName);
  removedName = info.printerName;
  return RemoveQueueResult::kRemoved;
}

bool RestartedJobToSend(DWORD jobId, std::string& printer) {
  spool::JobInfo1 job;
  ports::DeviceUri device;
  std::string portName, error;
  // The job is looked up by id with an empty handle because the caller does not know its printer
  // yet; the later checks use the printer name this call fills in. printer is set only when all
  // three checks pass.
  if (!spool::GetJob1(spool::PrinterHandle{}, jobId, job) ||
      !PrinterDevice(job.printerName, device, portName, error) ||
      JobBeingSent(job.printerName, jobId))
    return false;
  printer = job.printerName;
  return true;
}

namespace {

// The spooler's printer status bits.
struct StatusWord {
  DWORD bit;
  std::string_view word;
};
constexpr StatusWord kStatusWords[] = {
    {0x1, "paused"},
    {0x2, "error"},
    {0x4, "pending deletion"},
    {0x8, "paper jam"},
    {0x10, "paper out"},
    {0x20, "manual feed"},
    {0x40, "paper problem"},
    {0x80, "offline"},
    {0x100, "I/O active"},
    {0x200, "busy"},
    {0x400, "printing"},
    {0x800, "output bin full"},
    {0x1000, "not available"},
    {0x2000, "waiting"},
    {0x4000, "processing"},
    {0x8000, "initializing"},
    {0x10000, "warming up"},
    {0x20000, "toner low"},
    {0x40000, "no toner"},
    {0x80000, "page punt"},
    {0x100000, "user intervention"},
    {0x200000, "out of memory"},
    {0x400000, "door open"},
    {0x800000, "server unknown"},
    {0x1000000, "power save"},
};


}  // namespace

std::string QueueStatusWords(DWORD status) {
  if (status == 0) return "ready";
  std::string words;
  DWORD known = 0;
  for (const StatusWord& w : kStatusWords) {
    // Collected for each row, set or not, so that known ends up as the mask of all bits in the
    // table. Bits outside it are shown as one hex number: 0x2000008 gives "paper jam, 0x2000000".
    known |= w.bit;
    if (!(status & w.bit)) continue;
    if (!words.empty()) words += ", ";
    words += w.word;
  }
  if (const DWORD rest = status & ~known) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%X", rest);
    if (!words.empty()) words += ", ";
    words += hex;
  }
  return words;
}

}  // namespace rh5k::job_sender
