// Vendor control requests to a USB printer (the USB printer class driver's
// VENDOR_SET_COMMAND and VENDOR_GET_COMMAND), over libusb. The first byte of a
// command is the request code, the next two the value (high byte first); the
// rest is the OUT data. The printer is found from its device node
// (/dev/usb/lpN) through sysfs.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/types.h"

namespace rh5k::platform::usb {

inline constexpr std::size_t kCommandHeaderBytes = 3;
inline constexpr std::uint8_t kDefaultRequestTypeOut = 0x41;  // vendor, interface, host to device
inline constexpr std::uint8_t kDirectionIn = 0x80;
inline constexpr DWORD kDefaultTransferTimeoutMs = 5000;

struct TransferSettings {
  std::uint8_t requestTypeOut = kDefaultRequestTypeOut;  // IN adds kDirectionIn
  DWORD timeoutMs = kDefaultTransferTimeoutMs;
};

// A USB printer interface found behind a device node.
struct PrinterInterface {
  int bus = 0;
  int address = 0;
  int interfaceNumber = 0;
  // "usb#vid_xxxx&pid_yyyy#serial" (hexadecimal in lower case), for matching
  // the model's hardware-id substring.
  std::string id;
};

// False with a message when the node is no USB printer interface.
bool FindPrinterInterface(const std::string& deviceNode, PrinterInterface& out, std::string& error);

// The id matches when it holds the substring (case-sensitive) with at least
// one character after it.
bool IdMatches(const std::string& id, const std::string& substring);

// SET with the whole command, then GET with the same request code and value
// into at most maxReply bytes. False with a message on any failure.
bool VendorExchange(const PrinterInterface& printer, std::span<const std::uint8_t> command,
                    const TransferSettings& settings, std::size_t maxReply,
                    std::vector<std::uint8_t>& reply, std::string& error);

}  // namespace rh5k::platform::usb
