// Print queues, their handles and their printer data values.
#include <functional>
#include <optional>

#include "platform/base64.h"
#include "platform/spooler.h"
#include "platform/spooler_store.h"
#include "platform/text.h"

namespace rh5k::platform::spool {

namespace {

using store::EncodeNumber;
using store::EncodeString;

// The trailing space belongs to the prefix, so what follows it is the port name itself: "XcvPort
// LPT1" leaves "LPT1".
constexpr std::string_view kXcvPortPrefix = "XcvPort ";
// The comma has to stay out of queue names because OpenPrinter splits at the first one and reads
// the rest as a transceive request.
constexpr std::string_view kForbiddenNameChars = "\\,";
// Digits stand before it and base64 text after it, and neither contains a colon, so the first
// colon found is the separator.
constexpr char kDataTypeSeparator = ':';
constexpr DWORD kDecimalBase = 10;
// The unnamed value, as registry export files spell it.
constexpr std::string_view kDefaultValueName = "@";

std::string PrintersPath() { return store::FilePath(store::kPrintersFile); }

bool IsValidPrinterName(std::string_view name) {
  return !name.empty() && name.find_first_of(kForbiddenNameChars) == std::string_view::npos;
}

// The queue's name is left out because the section title holds it. The device mode is binary and
// goes in as base64, unlike the escaped strings around it.
ini::Entries PrinterEntries(const PrinterInfo2& p) {
  return {
      {"ServerName", EncodeString(p.serverName)},
      {"ShareName", EncodeString(p.shareName)},
      {"PortName", EncodeString(p.portName)},
      {"DriverName", EncodeString(p.driverName)},
      {"Comment", EncodeString(p.comment)},
      {"Location", EncodeString(p.location)},
      {"DevMode", base64::Encode(p.devMode)},
      {"SepFile", EncodeString(p.sepFile)},
      {"PrintProcessor", EncodeString(p.printProcessor)},
      {"DataType", EncodeString(p.dataType)},
      {"Parameters", EncodeString(p.parameters)},
      {"Attributes", EncodeNumber(p.attributes)},
      {"Priority", EncodeNumber(p.priority)},
      {"DefaultPriority", EncodeNumber(p.defaultPriority)},
      {"Status", EncodeNumber(p.status)},
      {"Jobs", EncodeNumber(p.jobs)},
  };
}

// Missing strings come back empty, while missing or malformed numbers take the defaults of a fresh
// PrinterInfo2.
PrinterInfo2 ReadPrinter(const ini::Document& doc, const std::string& section, std::string name) {
  const PrinterInfo2 defaults;
  const auto str = [&](std::string_view key) { return store::GetString(doc, section, key); };
  const auto num = [&](std::string_view key, DWORD fallback) {
    return static_cast<DWORD>(store::GetNumber(doc, section, key, fallback));
  };
  PrinterInfo2 p;
  p.printerName = std::move(name);
  p.serverName = str("ServerName");
  p.shareName = str("ShareName");
  p.portName = str("PortName");
  p.driverName = str("DriverName");
  p.comment = str("Comment");
  p.location = str("Location");
  if (const std::string* devMode = doc.Find(section, "DevMode")) {
    // Text that does not decode leaves the device mode at its default, and the rest of the queue
    // is still read.
    if (auto bytes = base64::Decode(*devMode)) p.devMode = std::move(*bytes);
  }
  p.sepFile = str("SepFile");
  p.printProcessor = str("PrintProcessor");
  p.dataType = str("DataType");
  p.parameters = str("Parameters");
  p.attributes = num("Attributes", defaults.attributes);
  p.priority = num("Priority", defaults.priority);
  p.defaultPriority = num("DefaultPriority", defaults.defaultPriority);
  p.status = num("Status", defaults.status);
  p.jobs = num("Jobs", defaults.jobs);
  return p;
}

// The queue's name as stored (its first spelling), when it exists.
std::optional<std::string> StoredPrinterName(const ini::Document& doc, std::string_view name) {
  // Whole section titles are compared, with the wanted name escaped the same way as the stored
  // ones. Asking for "office" finds "Printer\Office" and gives back "Office".
  const std::string wanted = store::Section(store::kPrinterKind, name);
  for (const std::string& section : doc.SectionNames()) {
    if (!text::EqualsNoCase(section, wanted)) continue;
    return store::NameOf(store::kPrinterKind, section);
  }
  return std::nullopt;
}

std::string DataKey(std::string_view valueName) {
  return valueName.empty() ? std::string(kDefaultValueName) : text::EscapeToken(valueName);
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Runs an edit on an existing queue's sections; an error number results.
DWORD UpdatePrinter(const PrinterHandle& printer,
                    const std::function<ini::EditResult(ini::Document&, const std::string&)>& edit) {
  // Each edit of an existing queue passes through here. An empty name means the handle was never
  // opened on a queue, as with a transceive handle, which fills only xcvPort.
  if (printer.printerName.empty()) return kErrorInvalidHandle;
  const std::string path = PrintersPath();
  if (path.empty()) return GetLastError();
  DWORD result = kErrorSuccess;
  const bool ok = ini::Update(path, [&](ini::Document& doc) {
    // A handle holds just a name, so the queue may have been deleted since it was opened. Without
    // this test an edit could create a queue section or data values for a queue that is gone.
    if (!doc.HasSection(store::Section(store::kPrinterKind, printer.printerName))) {
      result = kErrorInvalidPrinterName;
      return ini::EditResult::kUnchanged;
    }
    const ini::EditResult r = edit(doc, printer.printerName);
    if (r == ini::EditResult::kFailed) {
      // The error is read right after the edit, before other calls can replace it, and travels out
      // in result. Returning kUnchanged then ends the update without a second error path.
      result = GetLastError();
      return ini::EditResult::kUnchanged;
    }
    return r;
  });
  return ok ? result : GetLastError();
}

}  // namespace

BOOL AddPrinter(const PrinterInfo2& info) {
  if (!IsValidPrinterName(info.printerName)) return Fail(kErrorInvalidPrinterName);
  const std::string path = PrintersPath();
  if (path.empty()) return FALSE;
  const bool ok = ini::Update(path, [&](ini::Document& doc) {
    const std::string section = store::Section(store::kPrinterKind, info.printerName);
    // Whether the queue exists is decided inside the edit, on the same document that receives the
    // new section.
    if (doc.HasSection(section)) {
      SetLastError(kErrorAlreadyExists);
      return ini::EditResult::kFailed;
    }
    // Data values left under this name, with no queue section beside them, must not show up in the
    // new queue.
    doc.RemoveSection(store::Section(store::kPrinterDataKind, info.printerName));
    doc.ReplaceSection(section, PrinterEntries(info));
    return ini::EditResult::kChanged;
  });
  if (!ok) return FALSE;
  // A queue's port is always a known port, as on the system.
  if (!info.portName.empty()) store::EnsurePlainPort(info.portName);
  return TRUE;
}

BOOL DeletePrinter(std::string_view printerName) {
  const std::string path = PrintersPath();
  if (path.empty()) return FALSE;
  return ini::Update(path, [&](ini::Document& doc) {
    // The queue section goes first and decides the outcome. If it is not there, the edit fails
    // before the data values are touched.
    const bool removed = doc.RemoveSection(store::Section(store::kPrinterKind, printerName));
    if (!removed) {
      SetLastError(kErrorInvalidPrinterName);
      return ini::EditResult::kFailed;
    }
    // The result is ignored because a queue that never had a data value set may have no such
    // section.
    doc.RemoveSection(store::Section(store::kPrinterDataKind, printerName));
    return ini::EditResult::kChanged;
  });
}

std::vector<PrinterInfo2> EnumPrinters() {
  std::vector<PrinterInfo2> printers;
  const std::optional<ini::Document> doc = store::Load(PrintersPath());
  if (!doc) return printers;
  for (const std::string& section : doc->SectionNames()) {
    // The file also holds the "PrinterData" sections. NameOf gives no name for those, so each
    // queue is listed once.
    if (std::optional<std::string> name = store::NameOf(store::kPrinterKind, section))
      printers.push_back(ReadPrinter(*doc, section, std::move(*name)));
  }
  return printers;
}

// Accepts a queue name or a transceive name, and fills printerName for the first or xcvPort for
// the second, never both. The other functions tell the two kinds of handle apart by which field is
// empty.
BOOL OpenPrinter(std::string_view name, PrinterHandle& out) {
  // Clearing the handle first means that a failed open leaves both names empty, which the calls
  // taking a handle answer with kErrorInvalidHandle.
  out = PrinterHandle{};
  const auto comma = name.find(',');
  if (comma != std::string_view::npos) {
    // "[server or printer],XcvPort <port>": the port's transceive handle.
    const std::string_view rest = name.substr(comma + 1);
    if (!text::StartsWithNoCase(rest, kXcvPortPrefix)) return Fail(kErrorInvalidPrinterName);
    const std::string_view port = rest.substr(kXcvPortPrefix.size());
    const std::optional<ini::Document> ports = store::Load(store::FilePath(store::kPortsFile));
    if (!ports) return FALSE;
    for (const std::string& section : ports->SectionNames()) {
      if (!text::EqualsNoCase(section, store::Section(store::kPortKind, port))) continue;
      // The handle takes the spelling found in the file, not the one the caller typed, so later
      // lookups and results use the stored name.
      out.xcvPort = store::NameOf(store::kPortKind, section).value_or(std::string(port));
      return TRUE;
    }
    return Fail(kErrorUnknownPort);
  }
  // A name with a comma has already been handled above, so this turns away empty names and those
  // with a backslash.
  if (!IsValidPrinterName(name)) return Fail(kErrorInvalidPrinterName);
  const std::optional<ini::Document> doc = store::Load(PrintersPath());
  if (!doc) return FALSE;
  std::optional<std::string> stored = StoredPrinterName(*doc, name);
  if (!stored) return Fail(kErrorInvalidPrinterName);
  out.printerName = std::move(*stored);
  return TRUE;
}

BOOL GetPrinter2(const PrinterHandle& printer, PrinterInfo2& out) {
  if (printer.printerName.empty()) return Fail(kErrorInvalidHandle);
  const std::optional<ini::Document> doc = store::Load(PrintersPath());
  if (!doc) return FALSE;
  // The document is loaded afresh, so the name is looked up again. A queue deleted since the open
  // is reported as an invalid printer name.
  const std::optional<std::string> stored = StoredPrinterName(*doc, printer.printerName);
  if (!stored) return Fail(kErrorInvalidPrinterName);
  out = ReadPrinter(*doc, store::Section(store::kPrinterKind, *stored), *stored);
  return TRUE;
}

BOOL SetPrinter2(const PrinterHandle& printer, const PrinterInfo2& info) {
  // Renaming a queue is not offered; the name comes from the handle.
  if (!info.printerName.empty() && !text::EqualsNoCase(info.printerName, printer.printerName))
    return Fail(kErrorInvalidParameter);
  const DWORD rc = UpdatePrinter(printer, [&](ini::Document& doc, const std::string& name) {
    // The section is replaced whole, so fields left at their defaults in info overwrite the stored
    // ones. To change a single field, start from what GetPrinter2 returns. Data values sit in
    // another section and are kept.
    doc.ReplaceSection(store::Section(store::kPrinterKind, name), PrinterEntries(info));
    return ini::EditResult::kChanged;
  });
  if (rc != kErrorSuccess) return Fail(rc);
  if (!info.portName.empty()) store::EnsurePlainPort(info.portName);
  return TRUE;
}

DWORD GetPrinterData(const PrinterHandle& printer, std::string_view valueName, DWORD& type,
                     std::vector<std::uint8_t>& data) {
  if (printer.printerName.empty()) return kErrorInvalidHandle;
  const std::optional<ini::Document> doc = store::Load(PrintersPath());
  if (!doc) return GetLastError();
  if (!doc->HasSection(store::Section(store::kPrinterKind, printer.printerName))) return kErrorInvalidPrinterName;
  const std::string* stored =
      doc->Find(store::Section(store::kPrinterDataKind, printer.printerName), DataKey(valueName));
  if (!stored) return kErrorFileNotFound;
  // "<type>:<base64 data>"
  const std::string_view text = *stored;
  const auto sep = text.find(kDataTypeSeparator);
  // An absent separator or an empty type is bad data. "3:AQI=" splits at index 1 into type 3 and
  // the bytes 1 and 2.
  if (sep == std::string_view::npos || sep == 0) return kErrorInvalidData;
  DWORD parsedType = 0;
  for (char ch : text.substr(0, sep)) {
    if (ch < '0' || ch > '9') return kErrorInvalidData;
    // Builds the number digit by digit: "11" gives 1, then 1 * 10 + 1 = 11.
    parsedType = parsedType * kDecimalBase + static_cast<DWORD>(ch - '0');
  }
  std::optional<std::vector<std::uint8_t>> bytes = base64::Decode(text.substr(sep + 1));
  if (!bytes) return kErrorInvalidData;
  // Both outputs are assigned only after the type and the data have decoded, so a failing call
  // changes neither.
  type = parsedType;
  data = std::move(*bytes);
  return kErrorSuccess;
}

DWORD SetPrinterData(const PrinterHandle& printer, std::string_view valueName, DWORD type,
                     const std::vector<std::uint8_t>& data) {
  const std::string stored = std::to_string(type) + kDataTypeSeparator + base64::Encode(data);
  return UpdatePrinter(printer, [&](ini::Document& doc, const std::string& name) {
    // When Set returns false the edit is reported as unchanged, and the caller still gets success.
    return doc.Set(store::Section(store::kPrinterDataKind, name), DataKey(valueName), stored)
               ? ini::EditResult::kChanged
               : ini::EditResult::kUnchanged;
  });
}

DWORD DeletePrinterData(const PrinterHandle& printer, std::string_view valueName) {
  return UpdatePrinter(printer, [&](ini::Document& doc, const std::string& name) {
    if (doc.Remove(store::Section(store::kPrinterDataKind, name), DataKey(valueName)))
      return ini::EditResult::kChanged;
    // UpdatePrinter turns kFailed into the last error, so it must be set before returning. A
    // missing value thus gives the same number as in GetPrinterData.
    SetLastError(kErrorFileNotFound);
    return ini::EditResult::kFailed;
  });
}

}  // namespace rh5k::platform::spool
