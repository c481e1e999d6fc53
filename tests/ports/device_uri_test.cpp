/*
 * Feeds device URIs to ParseDeviceUri and compares the kind, host, port and path that come out,
 * then formats the result back into text. Malformed URIs must yield no value and leave an error
 * message. Parsed devices also go to PortNameFor, together with the names already taken, to see
 * which port name they get.
 */
#include "platform/ports/device_uri.h"

#include <gtest/gtest.h>

namespace {

using rh5k::platform::ports::DeviceUri;
using rh5k::platform::ports::PortKind;

TEST(DeviceUri, ParsesEachKind) {
  struct Case {
    std::string uri;
    PortKind kind;
    std::string host;
    int port;
    std::string path;
    // The form FormatDeviceUri gives back: scheme in lower case, port written out even when it was
    // left off, and brackets restored around an IPv6 address.
    std::string canonical;
  };
  // Without a port in the URI the field holds 9101, even for kinds that have no host.
  const Case cases[] = {
      {"socket://printer.lan", PortKind::Socket, "printer.lan", 9101, "", "socket://printer.lan:9101"},
      {"SOCKET://10.0.0.7:9100", PortKind::Socket, "10.0.0.7", 9100, "", "socket://10.0.0.7:9100"},
      {"socket://[::1]:65535", PortKind::Socket, "::1", 65535, "", "socket://[::1]:65535"},
      {"usb:/dev/usb/lp0", PortKind::Usb, "", 9101, "/dev/usb/lp0", "usb:/dev/usb/lp0"},
      {"file:/tmp/out dir/job.prn", PortKind::File, "", 9101, "/tmp/out dir/job.prn",
       "file:/tmp/out dir/job.prn"},
      {"parallel:/dev/lp0", PortKind::Parallel, "", 9101, "/dev/lp0", "parallel:/dev/lp0"},
      {"null:", PortKind::Null, "", 9101, "", "null:"},
  };
  for (const Case& c : cases) {
    std::string error;
    const std::optional<DeviceUri> d = rh5k::platform::ports::ParseDeviceUri(c.uri, error);
    ASSERT_TRUE(d) << c.uri << ": " << error;
    EXPECT_EQ(d->kind, c.kind) << c.uri;
    EXPECT_EQ(d->host, c.host) << c.uri;
    EXPECT_EQ(d->port, c.port) << c.uri;
    EXPECT_EQ(d->path, c.path) << c.uri;
    EXPECT_EQ(rh5k::platform::ports::FormatDeviceUri(*d), c.canonical);
  }
}

TEST(DeviceUri, RejectsBadUris) {
  // Ports 0 and 65536 lie just outside the accepted range. The string with a zero byte needs its
  // length of 13, since otherwise it would end at "file:/tmp/a", a good URI.
  const std::string bad[] = {
      "",
      "socket://",
      "socket://host:0",
      "socket://host:65536",
      "socket://host:",
      "socket://host:91x",
      "socket://ho st",
      "socket://host;rm -rf /",
      "socket://user@host",
      "socket://-host",
      "socket://[::1",
      "socket://[::1]x",
      "usb:dev/usb/lp0",
      "usb:",
      "file:relative.prn",
      "file:/tmp/a\nb",
      std::string("file:/tmp/a\0b", 13),
      "file:/tmp/\x7f",
      "parallel:",
      "null:x",
      "lpd://host/queue",
      "http://host",
      "socket://" + std::string(1100, 'a'),
  };
  for (const std::string& uri : bad) {
    std::string error;
    EXPECT_FALSE(rh5k::platform::ports::ParseDeviceUri(uri, error)) << uri;
    EXPECT_FALSE(error.empty()) << uri;
  }
}

TEST(DeviceUri, PortNames) {
  std::string error;
  const auto usb = *rh5k::platform::ports::ParseDeviceUri("usb:/dev/usb/lp1", error);
  const auto lpt = *rh5k::platform::ports::ParseDeviceUri("parallel:/dev/lp0", error);
  const auto ip = *rh5k::platform::ports::ParseDeviceUri("socket://laser:9100", error);
  const auto file = *rh5k::platform::ports::ParseDeviceUri("file:/tmp/x.prn", error);
  const auto nul = *rh5k::platform::ports::ParseDeviceUri("null:", error);
  EXPECT_EQ(rh5k::platform::ports::PortNameFor(usb, {}), "USB001");
  // Names in use are compared without regard to case, so "usb001" blocks USB001 and the lowest
  // free number is 2.
  EXPECT_EQ(rh5k::platform::ports::PortNameFor(usb, {"FILE:", "usb001", "USB003"}), "USB002");
  EXPECT_EQ(rh5k::platform::ports::PortNameFor(lpt, {"LPT1"}), "LPT2");
  // The name carries the host but not the port number.
  EXPECT_EQ(rh5k::platform::ports::PortNameFor(ip, {}), "IP_laser");
  EXPECT_EQ(rh5k::platform::ports::PortNameFor(file, {}), "/tmp/x.prn");
  EXPECT_EQ(rh5k::platform::ports::PortNameFor(nul, {}), "NUL");
}

}  // namespace
