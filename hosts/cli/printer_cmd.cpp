// rh5k printer: print queues and the devices their ports stand for.
#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "hosts/cli/command.h"
#include "hosts/cli/printable.h"
#include "hosts/job_sender/job_sender.h"
#include "platform/ports/device_uri.h"
#include "platform/spooler.h"
#include "platform/text.h"

namespace rh5k::cli {

namespace {

namespace spool = plat::spool;
namespace ports = plat::ports;

constexpr std::string_view kUsage =
    "usage: rh5k printer add NAME --device URI\n"
    "       rh5k printer list\n"
    "       rh5k printer remove NAME\n"
    "\n"
    "Print queues and their devices. 'rh5k print --printer NAME' prints to one.\n"
    "\n"
    "devices:\n"
    "  socket://HOST[:PORT]  raw TCP (port 9101 unless given)\n"
    "  usb:PATH              USB printer device node (/dev/usb/lp0) or a local\n"
    "                        socket standing for one; asked for its status\n"
    "  parallel:PATH         parallel port device node (/dev/lp0), write only\n"
    "  file:PATH             a file, replaced by each job\n"
    "  null:                 takes every job and keeps nothing\n"
    "PATH is absolute.\n"
    "\n"
    "options:\n"
    "  -h, --help         this help\n";

constexpr std::size_t kMaxPrinterNameChars = 220;
constexpr std::string_view kDriverName = "rh5k";

// Queue names end up in lock file names, INI sections and port commands:
// printable UTF-8 only, without the characters queue names never hold.
bool ValidPrinterName(std::string_view name, std::string& error) {
  if (name.empty() || name.size() > kMaxPrinterNameChars) {
    error = "a printer name has 1 to " + std::to_string(kMaxPrinterNameChars) + " characters";
    return false;
  }
  for (char c : name) {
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
  if (plat::text::Trim(name).size() != name.size()) {
    error = "the printer name starts or ends with a blank";
    return false;
  }
  if (plat::text::NormalizeUtf8(name) != name) {
    error = "the printer name is not valid UTF-8";
    return false;
  }
  return true;
}


std::optional<std::string> DeviceUriOf(const spool::PrinterHandle& handle) {
  DWORD type = 0;
  std::vector<std::uint8_t> data;
  if (spool::GetPrinterData(handle, job_sender::kDeviceUriValue, type, data) != plat::kErrorSuccess ||
      type != spool::kTypeString)
    return std::nullopt;
  std::string uri(data.begin(), data.end());
  while (!uri.empty() && uri.back() == '\0') uri.pop_back();
  return uri;
}

// A queue already on this device keeps its port; a new USB or parallel
// device takes the next free number.
std::string PortFor(const ports::DeviceUri& device, const std::string& uri) {
  for (const spool::PrinterInfo2& p : spool::EnumPrinters()) {
    spool::PrinterHandle handle;
    if (!spool::OpenPrinter(p.printerName, handle)) continue;
    if (DeviceUriOf(handle) == uri && !p.portName.empty()) return p.portName;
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
  return spool::AddPlainPort(portName) || plat::GetLastError() == plat::kErrorAlreadyExists;
}

int Add(const std::vector<std::string>& args, Io io) {
  std::string name;
  std::string uri;
  bool haveDevice = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--device" || a.starts_with("--device=")) {
      if (haveDevice) {
        io.err << "rh5k printer add: --device given twice\n";
        return kExitUsage;
      }
      if (a == "--device") {
        if (i + 1 == args.size()) {
          io.err << "rh5k printer add: --device needs a URI\n" << kUsage;
          return kExitUsage;
        }
        uri = args[++i];
      } else {
        uri = a.substr(std::string_view("--device=").size());
      }
      haveDevice = true;
    } else if (a.starts_with("-")) {
      io.err << "rh5k printer add: unknown option '" << Printable(a) << "'\n" << kUsage;
      return kExitUsage;
    } else if (name.empty()) {
      name = a;
    } else {
      io.err << "rh5k printer add: expects one NAME\n" << kUsage;
      return kExitUsage;
    }
  }
  std::string error;
  if (name.empty() || !haveDevice) {
    io.err << "rh5k printer add: expects NAME and --device URI\n" << kUsage;
    return kExitUsage;
  }
  if (!ValidPrinterName(name, error)) {
    io.err << "rh5k printer add: " << error << "\n";
    return kExitUsage;
  }
  const std::optional<ports::DeviceUri> device = ports::ParseDeviceUri(uri, error);
  if (!device) {
    io.err << "rh5k printer add: " << error << "\n";
    return kExitUsage;
  }
  spool::PrinterHandle existing;
  if (spool::OpenPrinter(name, existing)) {
    io.err << "rh5k printer add: a printer '" << name << "' exists already\n";
    return kExitUsage;
  }
  const std::string canonical = ports::FormatDeviceUri(*device);
  const std::string portName = PortFor(*device, canonical);
  if (portName.empty()) {
    io.err << "rh5k printer add: no free port name for " << ports::KindName(device->kind) << " devices\n";
    return kExitFailure;
  }
  if (!RegisterPort(*device, portName)) {
    io.err << "rh5k printer add: cannot add the port " << portName << " (error " << plat::GetLastError() << ")\n";
    return kExitFailure;
  }
  spool::PrinterInfo2 info;
  info.printerName = name;
  info.portName = portName;
  info.driverName = std::string(kDriverName);
  if (!spool::AddPrinter(info)) {
    const DWORD why = plat::GetLastError();
    if (why == plat::kErrorAlreadyExists) {
      io.err << "rh5k printer add: a printer '" << name << "' exists already\n";
      return kExitUsage;
    }
    io.err << "rh5k printer add: cannot add the printer (error " << why << ")\n";
    return kExitFailure;
  }
  spool::PrinterHandle handle;
  const std::vector<std::uint8_t> value(canonical.begin(), canonical.end());
  if (!spool::OpenPrinter(name, handle) ||
      spool::SetPrinterData(handle, job_sender::kDeviceUriValue, spool::kTypeString, value) != plat::kErrorSuccess) {
    const DWORD why = plat::GetLastError();
    spool::DeletePrinter(name);
    io.err << "rh5k printer add: cannot store the device (error " << why << ")\n";
    return kExitFailure;
  }
  io.out << name << ": " << canonical << " on port " << portName << "\n";
  return kExitOk;
}

int List(Io io) {
  std::vector<spool::PrinterInfo2> printers = spool::EnumPrinters();
  std::sort(printers.begin(), printers.end(),
            [](const auto& a, const auto& b) { return a.printerName < b.printerName; });
  struct Row {
    std::string name, port, device;
  };
  std::vector<Row> rows{{"NAME", "PORT", "DEVICE"}};
  for (const auto& p : printers) {
    spool::PrinterHandle handle;
    std::optional<std::string> uri;
    if (spool::OpenPrinter(p.printerName, handle)) uri = DeviceUriOf(handle);
    rows.push_back({Printable(p.printerName), Printable(p.portName), uri ? Printable(*uri) : "-"});
  }
  std::size_t nameWidth = 0, portWidth = 0;
  for (const Row& r : rows) {
    nameWidth = std::max(nameWidth, r.name.size());
    portWidth = std::max(portWidth, r.port.size());
  }
  for (const Row& r : rows) {
    io.out << r.name << std::string(nameWidth - r.name.size() + 2, ' ') << r.port
           << std::string(portWidth - r.port.size() + 2, ' ') << r.device << "\n";
  }
  return kExitOk;
}

int Remove(const std::vector<std::string>& args, Io io) {
  if (args.size() != 1 || args.front().starts_with("-")) {
    io.err << "rh5k printer remove: expects one NAME\n" << kUsage;
    return kExitUsage;
  }
  const std::string& name = args.front();
  spool::PrinterHandle handle;
  spool::PrinterInfo2 info;
  if (!spool::OpenPrinter(name, handle) || !spool::GetPrinter2(handle, info)) {
    io.err << "rh5k printer remove: no printer '" << Printable(name) << "'\n";
    return kExitUsage;
  }
  if (!spool::DeletePrinter(name)) {
    io.err << "rh5k printer remove: cannot remove '" << Printable(name) << "' (error " << plat::GetLastError()
           << ")\n";
    return kExitFailure;
  }
  // The port goes with its last queue.
  const std::vector<spool::PrinterInfo2> rest = spool::EnumPrinters();
  const bool portUsed = std::any_of(rest.begin(), rest.end(), [&](const auto& p) {
    return plat::text::EqualsNoCase(p.portName, info.portName);
  });
  if (!portUsed && !info.portName.empty()) spool::DeletePort(info.portName);
  io.out << "removed " << Printable(info.printerName) << "\n";
  return kExitOk;
}

}  // namespace

int RunPrinter(const std::vector<std::string>& args, Io io) {
  if (args.empty()) {
    io.err << kUsage;
    return kExitUsage;
  }
  const std::string& word = args.front();
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (word == "-h" || word == "--help" ||
      std::any_of(rest.begin(), rest.end(), [](const std::string& a) { return a == "-h" || a == "--help"; })) {
    io.out << kUsage;
    return kExitOk;
  }
  if (word == "add") return Add(rest, io);
  if (word == "list") {
    if (!rest.empty()) {
      io.err << "rh5k printer list: takes no arguments\n";
      return kExitUsage;
    }
    return List(io);
  }
  if (word == "remove") return Remove(rest, io);
  io.err << "rh5k printer: unknown action '" << Printable(word) << "'\n" << kUsage;
  return kExitUsage;
}

}  // namespace rh5k::cli
