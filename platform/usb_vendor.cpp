/*
 * Finds the USB interface behind a printer's device node through sysfs and exchanges vendor
 * requests with it over libusb. FindPrinterInterface fills a PrinterInterface, whose id serves
 * IdMatches and whose bus, address and interface number tell VendorExchange where to send. Each
 * exchange starts its own libusb context and looks the device up again, so nothing stays open
 * between calls. Failures come back as false with a message in error.
 */
#include "platform/usb_vendor.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include <libusb-1.0/libusb.h>

namespace rh5k::platform::usb {

namespace {

namespace fs = std::filesystem;

constexpr const char* kUsbMiscClass = "/sys/class/usbmisc/";

// A file that is missing or cannot be read gives an empty string, which the caller tests for
// instead of a stream state.
std::string ReadLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

struct ContextFree {
  void operator()(libusb_context* c) const { libusb_exit(c); }
};
struct HandleClose {
  void operator()(libusb_device_handle* h) const { libusb_close(h); }
};
// The 1 also drops the list's reference on each device; an opened handle holds its own.
struct ListFree {
  void operator()(libusb_device** l) const { libusb_free_device_list(l, 1); }
};

}  // namespace

bool FindPrinterInterface(const std::string& deviceNode, PrinterInterface& out, std::string& error) {
  const std::string name = fs::path(deviceNode).filename().string();
  std::error_code ec;
  // Resolves the sysfs link to the real interface directory; its parent is the USB device, which
  // holds the bus number, address and ids.
  const fs::path intf = fs::canonical(fs::path(kUsbMiscClass) / name / "device", ec);
  if (ec || name.empty()) {
    error = "no USB printer behind " + deviceNode;
    return false;
  }
  const fs::path dev = intf.parent_path();
  const std::string bus = ReadLine(dev / "busnum"), address = ReadLine(dev / "devnum"),
                    number = ReadLine(intf / "bInterfaceNumber"), vid = ReadLine(dev / "idVendor"),
                    pid = ReadLine(dev / "idProduct");
  if (bus.empty() || address.empty() || number.empty() || vid.empty() || pid.empty()) {
    error = "cannot read the USB device of " + deviceNode;
    return false;
  }
  try {
    out.bus = std::stoi(bus);
    out.address = std::stoi(address);
    // sysfs writes the interface number in hexadecimal, so "0a" is 10, while the bus and address
    // are decimal.
    out.interfaceNumber = std::stoi(number, nullptr, 16);
  } catch (const std::exception&) {
    error = "cannot read the USB device of " + deviceNode;
    return false;
  }
  // The serial is not among the required values: without one the id simply ends in '#'.
  out.id = "usb#vid_" + vid + "&pid_" + pid + "#" + ReadLine(dev / "serial");
  return true;
}

bool IdMatches(const std::string& id, const std::string& substring) {
  if (substring.empty()) return false;
  const std::size_t at = id.find(substring);
  // In "usb#vid_1234&pid_5678#", "pid_5678" ends at 21 of 22 characters and matches; "pid_5678#"
  // ends at 22 and does not.
  return at != std::string::npos && at + substring.size() < id.size();
}

bool VendorExchange(const PrinterInterface& printer, std::span<const std::uint8_t> command,
                    const TransferSettings& settings, std::size_t maxReply,
                    std::vector<std::uint8_t>& reply, std::string& error) {
  if (command.size() < kCommandHeaderBytes) {
    error = "the vendor command is too short";
    return false;
  }
  libusb_context* raw = nullptr;
  if (libusb_init(&raw) != 0) {
    error = "cannot start libusb";
    return false;
  }
  // The context is declared before the list and the handle so that it is destroyed last; libusb
  // needs them released before it exits.
  const std::unique_ptr<libusb_context, ContextFree> context(raw);
  libusb_device** list = nullptr;
  const ssize_t count = libusb_get_device_list(context.get(), &list);
  const std::unique_ptr<libusb_device*, ListFree> devices(list);
  libusb_device* found = nullptr;
  // A failed listing gives a negative count, so the loop does not run and the printer is reported
  // as gone.
  for (ssize_t i = 0; i < count; ++i)
    if (libusb_get_bus_number(list[i]) == printer.bus && libusb_get_device_address(list[i]) == printer.address)
      found = list[i];
  if (!found) {
    error = "the USB printer is gone";
    return false;
  }
  libusb_device_handle* rawHandle = nullptr;
  if (const int rc = libusb_open(found, &rawHandle); rc != 0) {
    error = std::string("cannot open the USB printer: ") + libusb_strerror(static_cast<libusb_error>(rc));
    return false;
  }
  const std::unique_ptr<libusb_device_handle, HandleClose> handle(rawHandle);
  const auto request = command[0];
  // High byte first: 0x12 then 0x34 gives 0x1234.
  const auto value = static_cast<std::uint16_t>(command[1] << 8 | command[2]);
  const auto index = static_cast<std::uint16_t>(printer.interfaceNumber);
  std::vector<std::uint8_t> out(command.begin() + kCommandHeaderBytes, command.end());
  int rc = libusb_control_transfer(handle.get(), settings.requestTypeOut, request, value, index, out.data(),
                                   static_cast<std::uint16_t>(out.size()), settings.timeoutMs);
  if (rc < 0) {
    error = std::string("the vendor request failed: ") + libusb_strerror(static_cast<libusb_error>(rc));
    return false;
  }
  reply.assign(maxReply, 0);
  // The direction bit turns the same request into a read, 0x41 becoming 0xC1 with the default
  // type.
  rc = libusb_control_transfer(handle.get(), settings.requestTypeOut | kDirectionIn, request, value, index,
                               reply.data(), static_cast<std::uint16_t>(reply.size()), settings.timeoutMs);
  if (rc < 0) {
    error = std::string("the vendor reply failed: ") + libusb_strerror(static_cast<libusb_error>(rc));
    reply.clear();
    return false;
  }
  // The transfer returns the number of bytes received, so the zero filling beyond a short reply is
  // cut off.
  reply.resize(static_cast<std::size_t>(rc));
  return true;
}

}  // namespace rh5k::platform::usb
