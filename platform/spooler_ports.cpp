// Ports and the transceive calls of standard TCP/IP ports.
#include <functional>
#include <optional>

#include "platform/spooler.h"
#include "platform/spooler_store.h"
#include "platform/text.h"

namespace rh5k::platform::spool {

namespace {

using store::EncodeNumber;
using store::EncodeString;

std::string PortsPath() { return store::FilePath(store::kPortsFile); }

// The port's name is not among the entries because the section title already carries it. Both
// flags are written as 1 or 0, and ReadPort takes any nonzero number as true.
ini::Entries PortEntries(const PortDescription& port) {
  return {
      {std::string(store::kPortKindKey), std::string(store::kTcpPort)},
      {"Version", EncodeNumber(port.version)},
      {"Protocol", EncodeNumber(port.protocol)},
      {"HostAddress", EncodeString(port.hostAddress)},
      {"Queue", EncodeString(port.queue)},
      {"PortNumber", EncodeNumber(port.portNumber)},
      {"SnmpEnabled", EncodeNumber(port.snmpEnabled ? 1 : 0)},
      {"SnmpCommunity", EncodeString(port.snmpCommunity)},
      {"SnmpDevIndex", EncodeNumber(port.snmpDevIndex)},
      {"DoubleSpool", EncodeNumber(port.doubleSpool ? 1 : 0)},
  };
}

PortDescription ReadPort(const ini::Document& doc, const std::string& section, std::string name) {
  // A default-constructed port supplies the fallbacks, so a number that is missing or malformed in
  // the file comes back as the struct's own default instead of zero.
  const PortDescription defaults;
  const auto num = [&](std::string_view key, long long fallback) {
    return store::GetNumber(doc, section, key, fallback);
  };
  PortDescription port;
  port.portName = std::move(name);
  port.version = static_cast<DWORD>(num("Version", defaults.version));
  port.protocol = static_cast<DWORD>(num("Protocol", defaults.protocol));
  port.hostAddress = store::GetString(doc, section, "HostAddress");
  port.queue = store::GetString(doc, section, "Queue");
  port.portNumber = static_cast<DWORD>(num("PortNumber", defaults.portNumber));
  port.snmpEnabled = num("SnmpEnabled", defaults.snmpEnabled) != 0;
  // GetString gives an empty string for a missing key, which would wipe the default community. The
  // key is therefore looked up first, and only a stored value, even an empty one, replaces the
  // default.
  if (doc.Find(section, "SnmpCommunity")) port.snmpCommunity = store::GetString(doc, section, "SnmpCommunity");
  port.snmpDevIndex = static_cast<DWORD>(num("SnmpDevIndex", defaults.snmpDevIndex));
  port.doubleSpool = num("DoubleSpool", defaults.doubleSpool) != 0;
  return port;
}

// A section without the kind key counts as not TCP/IP, the same as a plain port.
bool IsTcpPort(const ini::Document& doc, const std::string& section) {
  const std::string* kind = doc.Find(section, store::kPortKindKey);
  return kind && text::EqualsNoCase(*kind, store::kTcpPort);
}

// The error number of a transceive call on a handle whose port is missing or
// is not a TCP/IP port; success when it is one.
DWORD CheckTcpPort(const PrinterHandle& xcv, const ini::Document& doc, const std::string& section) {
  // The handle is tested first because only the XcvPort form of OpenPrinter fills xcvPort. A
  // handle opened on a queue is thus reported as invalid, not as an unknown port.
  if (xcv.xcvPort.empty()) return kErrorInvalidHandle;
  if (!doc.HasSection(section)) return kErrorUnknownPort;
  if (!IsTcpPort(doc, section)) return kErrorInvalidParameter;
  return kErrorSuccess;
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace

BOOL AddPort(const PortDescription& port) {
  // Trimming serves only this test. An accepted name is stored with whatever blanks it has around
  // it.
  if (text::Trim(port.portName).empty()) return Fail(kErrorInvalidParameter);
  const std::string path = PortsPath();
  if (path.empty()) return FALSE;
  return ini::Update(path, [&](ini::Document& doc) {
    // An existing section of this name is replaced whole, so adding over a plain port turns it
    // into a TCP/IP port. AddPlainPort refuses a known name instead.
    doc.ReplaceSection(store::Section(store::kPortKind, port.portName), PortEntries(port));
    return ini::EditResult::kChanged;
  });
}

BOOL AddPlainPort(std::string_view portName) {
  if (text::Trim(portName).empty()) return Fail(kErrorInvalidParameter);
  const std::string path = PortsPath();
  if (path.empty()) return FALSE;
  return ini::Update(path, [&](ini::Document& doc) {
    const std::string section = store::Section(store::kPortKind, portName);
    if (doc.HasSection(section)) {
      // The error number is set before kFailed is returned, because the edit result itself carries
      // no reason.
      SetLastError(kErrorAlreadyExists);
      return ini::EditResult::kFailed;
    }
    doc.ReplaceSection(section, {{std::string(store::kPortKindKey), std::string(store::kPlainPort)}});
    return ini::EditResult::kChanged;
  });
}

BOOL DeletePort(std::string_view portName) {
  const std::string path = PortsPath();
  if (path.empty()) return FALSE;
  return ini::Update(path, [&](ini::Document& doc) {
    if (doc.RemoveSection(store::Section(store::kPortKind, portName))) return ini::EditResult::kChanged;
    SetLastError(kErrorUnknownPort);
    return ini::EditResult::kFailed;
  });
}

std::vector<std::string> EnumPorts() {
  std::vector<std::string> names;
  const std::optional<ini::Document> doc = store::Load(PortsPath());
  // A failed load gives the same empty list as a store without ports.
  if (!doc) return names;
  for (const std::string& section : doc->SectionNames())
    if (std::optional<std::string> name = store::NameOf(store::kPortKind, section)) names.push_back(std::move(*name));
  return names;
}

DWORD XcvGetConfigInfo(const PrinterHandle& xcv, PortDescription& out) {
  const std::optional<ini::Document> doc = store::Load(PortsPath());
  if (!doc) return GetLastError();
  const std::string section = store::Section(store::kPortKind, xcv.xcvPort);
  const DWORD rc = CheckTcpPort(xcv, *doc, section);
  if (rc != kErrorSuccess) return rc;
  // The output is assigned only after the checks pass, so a failing call leaves the caller's
  // description as it was.
  out = ReadPort(*doc, section, xcv.xcvPort);
  return kErrorSuccess;
}

DWORD XcvConfigPort(const PrinterHandle& xcv, const PortDescription& in) {
  const std::string path = PortsPath();
  if (path.empty()) return GetLastError();
  // Holds the outcome of the port check, which the callback cannot return because its result type
  // only tells how the edit went.
  DWORD rc = kErrorSuccess;
  const bool ok = ini::Update(path, [&](ini::Document& doc) {
    const std::string section = store::Section(store::kPortKind, xcv.xcvPort);
    rc = CheckTcpPort(xcv, doc, section);
    if (rc != kErrorSuccess) return ini::EditResult::kUnchanged;
    PortDescription described = in;
    // The handle alone decides which port is written. A different name in the input neither
    // renames the port nor creates another one.
    described.portName = xcv.xcvPort;
    doc.ReplaceSection(section, PortEntries(described));
    return ini::EditResult::kChanged;
  });
  // Two kinds of failure meet here: a failed update is reported through the last error, while a
  // rejected port leaves the document unchanged and is reported through rc.
  return ok ? rc : GetLastError();
}

}  // namespace rh5k::platform::spool
