/*
 * Turns device URI text into a checked DeviceUri and back, and derives the port name for a queue
 * on that device. ParseDeviceUri screens the whole text first, then picks a parser by scheme:
 * ParseSocket splits host from port, while ParsePath takes the rest as a device path.
 * FormatDeviceUri writes the same syntax, so a change to one side has to be matched on the other.
 * Nothing here opens or looks up a device, and no state is kept between calls.
 */
#include "platform/ports/device_uri.h"

#include <algorithm>
#include <cstdio>

#include "platform/text.h"

namespace rh5k::platform::ports {

namespace {

constexpr std::string_view kSocketScheme = "socket://";
constexpr std::string_view kUsbScheme = "usb:";
constexpr std::string_view kFileScheme = "file:";
constexpr std::string_view kParallelScheme = "parallel:";
constexpr std::string_view kNullUri = "null:";

constexpr std::string_view kIpPortPrefix = "IP_";
constexpr std::string_view kUsbPortPrefix = "USB";
constexpr std::string_view kParallelPortPrefix = "LPT";
constexpr std::string_view kNullPortName = "NUL";
constexpr int kMaxNumberedPorts = 999;
constexpr std::size_t kMaxHostChars = 253;
constexpr unsigned kMaxPortNumber = 65535;
constexpr unsigned kDecimalBase = 10;
constexpr unsigned char kDelete = 0x7F;
constexpr unsigned char kFirstPrintable = 0x20;

// Bytes are compared as unsigned: with a signed char, UTF-8 bytes would be negative and count as
// below 0x20. A path with accented letters therefore passes.
bool HasControl(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < kFirstPrintable || b == kDelete;
  });
}

bool IsHostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.';
}

bool IsIpv6Char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
         c == '.';
}

// The range check follows each digit, so value stays at or below 65535 * 10 + 9 and cannot
// overflow, however long the text. Leading zeros are accepted: "0080" gives 80. On failure port
// keeps its old value.
bool ParsePortNumber(std::string_view digits, std::uint16_t& port) {
  if (digits.empty()) return false;
  unsigned value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * kDecimalBase + unsigned(c - '0');
    if (value > kMaxPortNumber) return false;
  }
  if (value == 0) return false;
  port = static_cast<std::uint16_t>(value);
  return true;
}

std::optional<DeviceUri> ParseSocket(std::string_view rest, std::string& error) {
  DeviceUri d;
  d.kind = PortKind::Socket;
  std::string_view host;
  std::string_view portText;
  if (!rest.empty() && rest.front() == '[') {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) {
      error = "unclosed '[' in the host address";
      return std::nullopt;
    }
    host = rest.substr(1, close - 1);
    const std::string_view after = rest.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') {
        error = "unexpected text after the host address";
        return std::nullopt;
      }
      portText = after.substr(1);
      if (portText.empty()) portText = "-";  // "host:" names no port
    }
    // Only the character set is checked, so a malformed group order shows up when ConnectTcp looks
    // the address up. A zone suffix such as "%eth0" is refused here.
    if (host.empty() || !std::all_of(host.begin(), host.end(), IsIpv6Char)) {
      error = "bad IPv6 address '" + std::string(host) + "'";
      return std::nullopt;
    }
  } else {
    // The first colon splits, so an IPv6 address needs brackets: "fe80::1" would give host "fe80"
    // and port text ":1", which is refused. Without a colon, substr(0, npos) takes the whole text
    // as host.
    const std::size_t colon = rest.find(':');
    host = rest.substr(0, colon);
    if (colon != std::string_view::npos) {
      portText = rest.substr(colon + 1);
      if (portText.empty()) portText = "-";
    }
    if (host.empty() || host.size() > kMaxHostChars || !std::all_of(host.begin(), host.end(), IsHostChar) ||
        host.front() == '-' || host.front() == '.') {
      error = "bad host name '" + std::string(host) + "'";
      return std::nullopt;
    }
  }
  // Empty means that no colon was seen, and d.port keeps its default: "lab" gets 9101. For "lab:"
  // the text was set to "-", which ParsePortNumber refuses as a non-digit.
  if (!portText.empty() && !ParsePortNumber(portText, d.port)) {
    error = "bad port number '" + std::string(portText) + "' (1 to 65535)";
    return std::nullopt;
  }
  d.host = std::string(host);
  return d;
}

// Whether the path exists or is a device is left to the port monitor when a document starts.
// "usb:/dev/usb/lp0" arrives here as "/dev/usb/lp0".
std::optional<DeviceUri> ParsePath(PortKind kind, std::string_view path, std::string& error) {
  if (path.empty() || path.front() != '/') {
    error = "the device path must be absolute";
    return std::nullopt;
  }
  DeviceUri d;
  d.kind = kind;
  d.path = std::string(path);
  return d;
}

// Tries numbers upwards from first and returns the lowest free one, ignoring case, so a gap is
// filled again. width is a minimum with zero padding: 3 gives "USB001", 1 gives "LPT1" and later
// "LPT10".
std::string Numbered(std::string_view prefix, int first, int width,
                     const std::vector<std::string>& taken) {
  for (int n = first; n <= kMaxNumberedPorts; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "%.*s%0*d", int(prefix.size()), prefix.data(), width, n);
    const bool used = std::any_of(taken.begin(), taken.end(),
                                  [&](const std::string& t) { return text::EqualsNoCase(t, name); });
    if (!used) return name;
  }
  // Every number up to kMaxNumberedPorts is taken; callers must treat the empty name as a failure.
  return "";
}

}  // namespace

std::optional<DeviceUri> ParseDeviceUri(std::string_view uri, std::string& error) {
  if (uri.empty()) {
    error = "the device URI is empty";
    return std::nullopt;
  }
  if (uri.size() > kMaxUriChars) {
    error = "the device URI is too long";
    return std::nullopt;
  }
  // Length and control characters are checked before the scheme, so the messages below that quote
  // the input stay bounded and printable on one line.
  if (HasControl(uri)) {
    error = "the device URI holds control characters";
    return std::nullopt;
  }
  if (text::StartsWithNoCase(uri, kSocketScheme)) return ParseSocket(uri.substr(kSocketScheme.size()), error);
  if (text::StartsWithNoCase(uri, kUsbScheme)) return ParsePath(PortKind::Usb, uri.substr(kUsbScheme.size()), error);
  if (text::StartsWithNoCase(uri, kFileScheme)) return ParsePath(PortKind::File, uri.substr(kFileScheme.size()), error);
  if (text::StartsWithNoCase(uri, kParallelScheme))
    return ParsePath(PortKind::Parallel, uri.substr(kParallelScheme.size()), error);
  // The whole text must match, so "null:x" is an unknown URI. A default DeviceUri already has the
  // Null kind.
  if (text::EqualsNoCase(uri, kNullUri)) return DeviceUri{};
  error = "unknown device URI '" + std::string(uri) +
          "' (socket://HOST[:PORT], usb:PATH, file:PATH, parallel:PATH or null:)";
  return std::nullopt;
}

std::string FormatDeviceUri(const DeviceUri& d) {
  switch (d.kind) {
    case PortKind::Socket: {
      const bool v6 = d.host.find(':') != std::string::npos;
      return std::string(kSocketScheme) + (v6 ? "[" + d.host + "]" : d.host) + ":" + std::to_string(d.port);
    }
    case PortKind::Usb:
      return std::string(kUsbScheme) + d.path;
    case PortKind::File:
      return std::string(kFileScheme) + d.path;
    case PortKind::Parallel:
      return std::string(kParallelScheme) + d.path;
    case PortKind::Null:
      break;
  }
  return std::string(kNullUri);
}

std::string_view KindName(PortKind kind) {
  switch (kind) {
    case PortKind::File:
      return "file";
    case PortKind::Socket:
      return "socket";
    case PortKind::Usb:
      return "usb";
    case PortKind::Parallel:
      return "parallel";
    case PortKind::Null:
      break;
  }
  return "null";
}

// Only the USB and parallel kinds consult taken, and they return an empty name when their numbers
// run out. The other names follow from the device alone.
std::string PortNameFor(const DeviceUri& d, const std::vector<std::string>& taken) {
  switch (d.kind) {
    case PortKind::Socket:
      return std::string(kIpPortPrefix) + d.host;
    case PortKind::File:
      return d.path;
    case PortKind::Usb:
      return Numbered(kUsbPortPrefix, 1, 3, taken);
    case PortKind::Parallel:
      return Numbered(kParallelPortPrefix, 1, 1, taken);
    case PortKind::Null:
      break;
  }
  return std::string(kNullPortName);
}

}  // namespace rh5k::platform::ports
