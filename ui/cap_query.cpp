// Asking the printer: the road by its port (USB or standard TCP/IP), the
// exchange on that road, and the settings that name the model.
#include <sys/stat.h>

#include <mutex>
#include <utility>

#include "foundation/log.h"
#include "foundation/storage.h"
#include "platform/ports/device_uri.h"
#include "platform/ports/port_io.h"
#include "platform/registry.h"
#include "ui/spool_access.h"
#include "platform/system.h"
#include "ui/capability.h"
#include "wire/capability.h"

namespace rh5k::ui {

namespace {

namespace ports = rh5k::platform::ports;
namespace snmp = rh5k::platform::snmp;
namespace usb = rh5k::platform::usb;
namespace wire = rh5k::wire;

constexpr DWORD kPrinterStatusOffline = 0x80;
constexpr std::string_view kUsbPortPrefix = "USB";
constexpr const char* kDeviceUriValue = "DeviceURI";
// The longest host or address text accepted, both when read from a port and when given to
// NetQuery.
constexpr std::size_t kMaxAddressChars = 259;
// The socket standing for a USB printer answers at once or not at all.
constexpr DWORD kSocketTimeoutMs = 5000;
// Bytes that must be in before the reply's declared length can be read.
constexpr std::size_t kReplyLengthBytes = 2;

// Guards g_snmpGet, which SetSnmpGetForTesting may replace while a query reads it.
std::mutex g_snmpMutex;
snmp::GetFunction g_snmpGet;

snmp::GetFunction SnmpGet() {
  std::lock_guard lock(g_snmpMutex);
  // Returns a copy, so the lock is not held during the network request. An empty g_snmpGet means
  // the real snmp::Get.
  return g_snmpGet ? g_snmpGet : snmp::GetFunction(snmp::Get);
}

// A value that is missing, unreadable or empty gives the fallback, so a blank setting cannot blank
// out a default.
std::string RegString(const rh5k::platform::RegKey& key, std::string_view name, std::string_view fallback) {
  std::string value;
  if (rh5k::platform::RegQueryString(key, name, value) == rh5k::platform::kErrorSuccess && !value.empty())
    return value;
  return std::string(fallback);
}

// The device of a queue on this USB port: its DeviceURI's path.
bool UsbDevicePath(const std::string& portName, std::string& path, std::string& why) {
  namespace client = rh5k::foundation::spool;
  // Several queues may share the port; the first one whose DeviceURI parses as a USB device wins.
  // Queues that cannot be opened or hold no such string are passed over, and only when none is
  // left does the search fail.
  for (const std::string& name : rh5k::ui::spool::QueuesOnPort(portName)) {
    const client::OwnedPrinter handle = client::Open(name);
    if (!handle) continue;
    DWORD type = 0;
    const auto data = client::GetPrinterData(handle.get(), kDeviceUriValue, type);
    if (!data || type != REG_SZ) continue;
    // The stored string may carry its terminating zeros in the data; they are stripped so they do
    // not end up in the parsed path.
    std::string uri(data->begin(), data->end());
    while (!uri.empty() && uri.back() == '\0') uri.pop_back();
    std::string error;
    const auto device = ports::ParseDeviceUri(uri, error);
    if (device && device->kind == ports::PortKind::Usb) {
      path = device->path;
      return true;
    }
  }
  why = "no USB device is known for the port " + portName;
  return false;
}

// The emulator's socket standing for a USB printer: the request, then the
// reply, whose first two bytes hold its length (the host examines neither).
bool SocketExchange(const std::string& path, std::vector<std::uint8_t>& reply, std::string& why) {
  rh5k::platform::UniqueFd fd;
  if (!ports::io::ConnectUnix(path, kSocketTimeoutMs, fd)) {
    why = "cannot reach the printer at " + path;
    return false;
  }
  const auto* request = reinterpret_cast<const BYTE*>(wire::kCapabilityRequest.data());
  std::size_t done = 0;
  if (!ports::io::WriteAll(fd.get(), true, request, wire::kCapabilityRequest.size(), kSocketTimeoutMs, done)) {
    why = "cannot send the request to " + path;
    return false;
  }
  // Sized to the largest reply taken, so each read can append at total and can never run past the
  // end.
  reply.assign(wire::kCapReplyMaxBytes, 0);
  std::size_t total = 0;
  for (;;) {
    std::size_t got = 0;
    // A failed read or a timeout only ends the loop. Whatever came before it is kept, and the
    // exchange fails just when nothing came at all.
    if (!ports::io::ReadSome(fd.get(), reply.data() + total, reply.size() - total, kSocketTimeoutMs, got)) break;
    if (got == 0) break;
    total += got;
    // Leaves before another read would be asked for zero bytes.
    if (total == reply.size()) break;
    if (total >= kReplyLengthBytes) {
      // Low byte first: 0x2A 0x01 declares 298 bytes, and reading stops once that many are in,
      // without waiting for the other side to close. A reply may arrive split, so this is worked
      // out again after each read.
      const std::size_t declared = reply[0] | static_cast<std::size_t>(reply[1]) << 8;
      if (total >= declared) break;
    }
  }
  ports::io::FinishConnection(fd.get(), 0);
  // Cuts the unused zeros off, because ParseUsbReply checks counts and offsets against the number
  // of bytes received.
  reply.resize(total);
  if (total == 0) {
    why = "the printer at " + path + " did not answer";
    return false;
  }
  return true;
}

bool DeviceExchange(const std::string& path, const QuerySettings& settings, std::vector<std::uint8_t>& reply,
                    std::string& why) {
  usb::PrinterInterface printer;
  if (!usb::FindPrinterInterface(path, printer, why)) return false;
  // Checked before anything is sent, so the vendor request goes only to a device whose id matches
  // the configured one.
  if (!usb::IdMatches(printer.id, settings.usbId)) {
    LOG_Error(__func__, "VID check fail!");
    why = "the USB printer " + printer.id + " is not this model (no printer matches '" + settings.usbId + "')";
    return false;
  }
  const auto* request = reinterpret_cast<const std::uint8_t*>(wire::kCapabilityRequest.data());
  return usb::VendorExchange(printer, {request, wire::kCapabilityRequest.size()}, settings.usb,
                             wire::kCapReplyMaxBytes, reply, why);
}

// Works in steps that each fill why and log on failure: find the device path through the queues,
// see what stands at that path, exchange, check the reply. Nothing reaches the ini file unless the
// reply parses.
bool UsbQuery(const std::string& portName, const std::string& iniPath, std::string& why) {
  LOG_FUNCTION();
  std::string path;
  if (!UsbDevicePath(portName, path, why)) {
    LOG_Error(__func__, "%s", why.c_str());
    return false;
  }
  struct stat st {};
  std::vector<std::uint8_t> reply;
  if (::stat(path.c_str(), &st) != 0) {
    why = "no printer at " + path;
    LOG_Error(__func__, "%s", why.c_str());
    return false;
  }
  // The file type picks the exchange: a socket is the emulator, anything else is treated as a USB
  // device. The settings are read only for the device.
  const bool socket = S_ISSOCK(st.st_mode);
  const bool ok = socket ? SocketExchange(path, reply, why) : DeviceExchange(path, ReadQuerySettings(), reply, why);
  if (!ok) {
    LOG_Error(__func__, "%s", why.c_str());
    return false;
  }
  // Parsed here just to learn whether the reply is well formed and to word the reason; the values
  // are discarded.
  if (!ParseUsbReply(reply)) {
    why = "the printer's reply (" + std::to_string(reply.size()) + " bytes) is not a configuration reply";
    Cap_ParseCapability(reply, iniPath);  // logs and writes nothing
    return false;
  }
  Cap_ParseCapability(reply, iniPath);
  return true;
}

// "host", "host:port", "[v6]" or "[v6]:port".
bool SplitAddress(const std::string& address, std::string& host, std::uint16_t& port) {
  // Set first, so an address without a port keeps the default. "printer:1161" gives host "printer"
  // and port 1161. A bare address with two or more colons is taken as IPv6 and used whole, so a
  // port after one needs the brackets.
  port = snmp::kDefaultPort;
  std::string rest;
  if (address.starts_with('[')) {
    const auto close = address.find(']');
    if (close == std::string::npos) return false;
    host = address.substr(1, close - 1);
    rest = address.substr(close + 1);
  } else if (std::count(address.begin(), address.end(), ':') == 1) {
    const auto colon = address.find(':');
    host = address.substr(0, colon);
    rest = address.substr(colon);
  } else {
    host = address;
  }
  if (!rest.empty()) {
    // A colon and one to five digits. The length limit keeps the value at 99999 or less, so the
    // sum below cannot overflow before the range check. A lone colon, or other text after the
    // bracket, is refused.
    if (rest.size() < 2 || rest[0] != ':' || rest.size() > 6) return false;
    unsigned value = 0;
    for (char c : rest.substr(1)) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value == 0 || value > 65535) return false;
    port = static_cast<std::uint16_t>(value);
  }
  // Refuses input such as ":161" or "[]", which has no host. The outputs may already be changed
  // when false is returned.
  return !host.empty();
}

bool NetQuery(const std::string& address, const std::string& iniPath, std::string& why) {
  LOG_FUNCTION();
  snmp::GetRequest request;
  // The length is tested before the text is split; SplitAddress fills the request's host and port
  // directly.
  if (address.size() > kMaxAddressChars || !SplitAddress(address, request.host, request.port)) {
    why = "the address '" + address + "' cannot be used";
    LOG_Error(__func__, "bad address");
    return false;
  }
  const QuerySettings settings = ReadQuerySettings();
  request.community = settings.community;
  request.oid = settings.oid;
  const snmp::GetResult result = SnmpGet()(request);
  if (result.status != snmp::GetStatus::kValue) {
    LOG_Print(1, "SnmpMgrRequest fail! error code = %d.\n", static_cast<int>(result.status));
    // Prefers the request's own error text and falls back to a general one when it is empty.
    why = result.error.empty() ? "the printer did not answer" : result.error;
    return false;
  }
  // The fixed offsets below rely on this exact size; a shorter value would put the subspans out of
  // range.
  if (result.value.size() != kSnmpValueBytes) {
    why = "the printer answered " + std::to_string(result.value.size()) + " bytes, not " +
          std::to_string(kSnmpValueBytes);
    LOG_Error(__func__, "value of %zu bytes", result.value.size());
    return false;
  }
  const std::span<const std::uint8_t> v(result.value);
  // Seven bytes of paper bits and four of media bits, then one byte each for tray, accessory and
  // feature. Byte 11 is skipped. Each area goes to the ini file on its own, with its map type
  // telling how its bits are read.
  AnalysisCapData(v.subspan(0, 7), kMapPaper, iniPath);
  AnalysisCapData(v.subspan(7, 4), kMapMedia, iniPath);
  AnalysisCapData(v.subspan(12, 1), kMapTray, iniPath);
  AnalysisCapData(v.subspan(13, 1), kMapAccessory, iniPath);
  AnalysisCapData(v.subspan(14, 1), kMapFeature, iniPath);
  return true;
}

}  // namespace

QuerySettings ReadQuerySettings() {
  QuerySettings s;
  rh5k::platform::RegKey key;
  // Without the model's key the structure's own initial values are used. With it, each setting
  // falls back separately.
  if (!MISC_OpenRegKey(kModelName, key)) return s;
  s.community = RegString(key, kSettingCommunity, kDefaultCommunity);
  s.oid = RegString(key, kSettingOid, kDefaultOid);
  s.usbId = RegString(key, kSettingUsbId, kDefaultUsbId);
  DWORD value = 0;
  // The direction bit is cleared because this field is for the outgoing request: with USB's 0x80
  // for "in", a stored 0xC1 becomes 0x41. Only the low byte is kept.
  if (rh5k::platform::RegQueryDword(key, kSettingUsbRequestType, value) == rh5k::platform::kErrorSuccess)
    s.usb.requestTypeOut = static_cast<std::uint8_t>(value & ~DWORD{usb::kDirectionIn});
  // A stored zero is ignored, leaving the initial timeout in place.
  if (rh5k::platform::RegQueryDword(key, kSettingUsbTimeout, value) == rh5k::platform::kErrorSuccess && value > 0)
    s.usb.timeoutMs = value;
  return s;
}

// Passing an empty function brings the real one back. A request already under way keeps the copy
// it took.
void SetSnmpGetForTesting(snmp::GetFunction get) {
  std::lock_guard lock(g_snmpMutex);
  g_snmpGet = std::move(get);
}

QueryOutcome QueryPrinter(const std::string& iniPath, const std::string& printerName) {
  LOG_FUNCTION();
  QueryOutcome out;
  const auto queue = rh5k::ui::spool::GetQueueInfo(printerName);
  if (!queue) {
    out.why = "no printer '" + printerName + "'";
    LOG_Error(__func__, "OpenPrinter fail");
    return out;
  }
  const rh5k::ui::spool::QueueInfo& info = *queue;
  // Ruled out before the port is looked at, so no exchange is tried with an offline or shared
  // printer. When both hold, the reason given is offline.
  if ((info.status & kPrinterStatusOffline) || (info.attributes & PRINTER_ATTRIBUTE_NETWORK)) {
    LOG_Error(__func__, "share printer or printer off line");
    out.why = (info.status & kPrinterStatusOffline) ? "the printer is offline"
                                                     : "the printer is shared from another machine";
    return out;
  }
  if (info.portName.starts_with(kUsbPortPrefix)) {
    // The road is set before the exchange, so it tells which way was tried even if the printer did
    // not answer; answered holds the result. A port whose name starts with "USB" is never tried as
    // a network port.
    out.road = QueryRoad::kUsb;
    out.answered = UsbQuery(info.portName, iniPath, out.why);
    return out;
  }
  std::string address;
  if (Cap_GetPortIPAddress(info.portName, address)) {
    out.road = QueryRoad::kNetwork;
    out.answered = NetQuery(address, iniPath, out.why);
    return out;
  }
  LOG_Print(1, "Not USB or Network");
  out.why = "the port " + info.portName + " is neither a USB nor a network port";
  return out;
}

}  // namespace rh5k::ui

int Cap_QueryThread(const std::string& iniPath, const std::string& printerName) {
  // Returns 1 once a road was chosen, even if the exchange on it failed. A caller that needs to
  // know whether values arrived must use QueryPrinter and look at answered.
  return rh5k::ui::QueryPrinter(iniPath, printerName).road != rh5k::ui::QueryRoad::kNone ? 1 : 0;
}

int Cap_QueryUSBCapability(const std::string& portName, const std::string& iniPath) {
  std::string why;
  // The reason is dropped here; UsbQuery has already logged it.
  return rh5k::ui::UsbQuery(portName, iniPath, why) ? 1 : 0;
}

int Cap_GetPortIPAddress(const std::string& portName, std::string& address) {
  LOG_FUNCTION();
  // Cleared first, so the caller never sees an old address after a return of 0.
  address.clear();
  const auto host = rh5k::ui::spool::PortHostAddress(portName);
  // No host, an empty one and one that is too long all give 0, which QueryPrinter takes as "not a
  // network port".
  if (!host || host->empty() || host->size() > rh5k::ui::kMaxAddressChars) return 0;
  address = *host;
  return 1;
}

// Returns 1 only when a value of the expected size came back, unlike Cap_QueryThread, which
// reports the road.
int Cap_QueryNETCapability(const std::string& address, const std::string& iniPath) {
  std::string why;
  return rh5k::ui::NetQuery(address, iniPath, why) ? 1 : 0;
}
