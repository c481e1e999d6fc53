// The printer's port as the spooler sees it, through the host's spooler
// services (kept apart from the rest of storage so code that never asks for
// the port needs no spooler host).
#include <optional>
#include <string>
#include <string_view>

#include "foundation/log.h"
#include "foundation/spool_client.h"
#include "foundation/storage.h"

namespace {

// The port's name follows directly, so a port called "P1" is opened as ",XcvPort P1". Nothing
// stands before the comma, which addresses the local machine.
constexpr std::string_view kXcvPortPrefix = ",XcvPort ";

// The port's transceive handle and its description, for a standard TCP/IP port.
struct PortQuery {
  // Held open next to the description so that MISC_ConfigPort can write the changed record back
  // through the same handle.
  rh5k::foundation::spool::OwnedPrinter xcv;
  rh5k::foundation::spool::Packed description;
  // The reference points into description's buffer, so it must not outlive this PortQuery.
  const PORT_DATA_1A& port() const { return *description.As<PORT_DATA_1A>(); }
};

std::optional<PortQuery> QueryPort(const std::string& portName) {
  const std::string xcvName = std::string(kXcvPortPrefix) + portName;
  rh5k::foundation::spool::OwnedPrinter xcv = rh5k::foundation::spool::Open(xcvName);
  if (!xcv) {
    LOG_Print(1, "OpenPrinter %s fail, err = %u", xcvName.c_str(), rh5k::platform::GetLastError());
    return std::nullopt;
  }
  std::optional<rh5k::foundation::spool::Packed> description;
  const DWORD rc = rh5k::foundation::spool::XcvGetConfigInfo(xcv.get(), description);
  // The description is filled only on success; testing it as well guards the dereference below.
  // Returning here also closes the handle.
  if (rc != rh5k::platform::kErrorSuccess || !description) {
    LOG_Print(1, "GetConfigInfo fail, err = %u", rc);
    return std::nullopt;
  }
  return PortQuery{std::move(xcv), std::move(*description)};
}

// The queue's level-2 information, logged when it cannot be read.
std::optional<rh5k::foundation::spool::Packed> PrinterInfo(HANDLE printer) {
  auto info = rh5k::foundation::spool::GetPrinter2(printer);
  if (!info) LOG_Print(kLogLevelError, "GetPrinter fail, err = %u", rh5k::platform::GetLastError());
  return info;
}

}  // namespace

BOOL MISC_GetPrinterInfo(HANDLE printer, BOOL& network, std::string& portName,
                         std::string& hostAddress) {
  LOG_FUNCTION();
  // The outputs are reset before the first call that can fail, so a FALSE return leaves them at
  // FALSE and empty.
  network = FALSE;
  portName.clear();
  hostAddress.clear();
  const auto packed = PrinterInfo(printer);
  if (!packed) return FALSE;
  // The record and its string pointers lie inside packed, which must stay alive while info is
  // used; Text makes the copies that leave this function.
  const PRINTER_INFO_2A& info = *packed->As<PRINTER_INFO_2A>();
  portName = rh5k::foundation::spool::Text(info.pPortName);
  LOG_Print(1, "pwPortName = %s", portName.c_str());
  if (info.Attributes & PRINTER_ATTRIBUTE_NETWORK) network = TRUE;
  if (info.Attributes & PRINTER_ATTRIBUTE_LOCAL) {
    // A port that cannot be queried is not a failure: hostAddress stays empty, network keeps what
    // the attribute gave it, and the result is still TRUE.
    if (const auto query = QueryPort(portName)) {
      hostAddress = rh5k::foundation::spool::Text(query->port().pHostAddress);
      LOG_Print(1, "pwPrinterIP = %s", hostAddress.c_str());
      if (!hostAddress.empty()) {
        network = TRUE;
        LOG_Print(1, "check IP, Is network printer");
      }
    }
  }
  return TRUE;
}

BOOL MISC_ConfigPort(HANDLE printer, DWORD portNumber) {
  LOG_FUNCTION();
  const auto packed = PrinterInfo(printer);
  if (!packed) return FALSE;
  const PRINTER_INFO_2A& info = *packed->As<PRINTER_INFO_2A>();
  const std::string portName = rh5k::foundation::spool::Text(info.pPortName);
  LOG_Print(1, "pwPortName = %s", portName.c_str());
  if (!(info.Attributes & PRINTER_ATTRIBUTE_LOCAL)) return FALSE;
  const auto query = QueryPort(portName);
  if (!query) return FALSE;
  // A copy, because the whole record is sent back with just the port number altered.
  PORT_DATA_1A port = query->port();
  LOG_Print(1, "protocol = %u, port number = %u", port.dwProtocol, port.dwPortNumber);
  // Compared before the protocol is looked at. With 9101 wanted, a raw port on 9100 is rewritten
  // to 9101, an LPR port on 515 is written again as 515, and either kind already on 9101 is left
  // alone. Another protocol is left unchanged and reported as success.
  if (port.dwPortNumber == portNumber) return TRUE;
  if (port.dwProtocol == PROTOCOL_RAWTCP_TYPE)
    port.dwPortNumber = portNumber;
  else if (port.dwProtocol == PROTOCOL_LPR_TYPE)
    port.dwPortNumber = kLprPortNumber;
  else
    return TRUE;
  const DWORD rc = rh5k::foundation::spool::XcvConfigPort(query->xcv.get(), port);
  LOG_Print(1, "ConfigPort port number = %u, rc = %u", port.dwPortNumber, rc);
  if (rc != rh5k::platform::kErrorSuccess) {
    LOG_Print(kLogLevelError, "ConfigPort fail!");
    return FALSE;
  }
  return TRUE;
}
