// Device URIs of print queues ("socket://host:9101", "usb:/dev/usb/lp0",
// "file:/path", "parallel:/dev/lp0", "null:") and the port names they get.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rh5k::platform::ports {

enum class PortKind { File, Socket, Usb, Parallel, Null };

inline constexpr std::uint16_t kDefaultRawPort = 9101;
// Longest URI accepted; paths beyond it are no device a queue can name.
inline constexpr std::size_t kMaxUriChars = 1024;

struct DeviceUri {
  PortKind kind = PortKind::Null;
  std::string host;                     // Socket
  std::uint16_t port = kDefaultRawPort;  // Socket
  std::string path;                     // File, Usb, Parallel: absolute path
};

// Parses and checks a URI strictly: known scheme, no control characters,
// absolute paths, a host name or address literal and a port of 1..65535.
// nullopt with a message in error otherwise.
std::optional<DeviceUri> ParseDeviceUri(std::string_view uri, std::string& error);
std::string FormatDeviceUri(const DeviceUri& device);
std::string_view KindName(PortKind kind);

// The port name a queue on this device gets: "IP_<host>", the path for a
// file, "NUL", or the first of "USB001".../"LPT1"... not among taken.
std::string PortNameFor(const DeviceUri& device, const std::vector<std::string>& taken);

}  // namespace rh5k::platform::ports
