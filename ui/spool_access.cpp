/*
 * Wraps the spooler calls so that callers get plain values and never handle packed buffers. Queue
 * information and port addresses are copied into strings and vectors before the buffer they came
 * from is released, so results outlive the handles. Functions given a handle leave it open, while
 * those given a name open their own and close it on return. Reads signal failure by an empty
 * optional or list, SetData by the spooler's error number.
 */
#include "ui/spool_access.h"

#include "foundation/bytes.h"
#include "platform/winspool_admin.h"

namespace rh5k::ui::spool {

namespace client = rh5k::foundation::spool;

namespace {
constexpr int kSizeTries = 3;  // the store may grow between asking and reading
constexpr std::string_view kXcvPortPrefix = ",XcvPort ";
}  // namespace

std::optional<QueueInfo> GetQueueInfo(HANDLE printer) {
  const auto packed = client::GetPrinter2(printer);
  if (!packed) return std::nullopt;
  const PRINTER_INFO_2A& p = *packed->As<PRINTER_INFO_2A>();
  QueueInfo info;
  info.serverName = client::Text(p.pServerName);
  info.printerName = client::Text(p.pPrinterName);
  info.portName = client::Text(p.pPortName);
  info.driverName = client::Text(p.pDriverName);
  // The record is copied only when both pointer and length are present; otherwise devMode stays
  // empty.
  if (p.pDevMode && p.cbDevMode) info.devMode.assign(p.pDevMode, p.pDevMode + p.cbDevMode);
  info.attributes = p.Attributes;
  info.status = p.Status;
  return info;
}

std::optional<QueueInfo> GetQueueInfo(const std::string& printerName) {
  const client::OwnedPrinter printer = client::Open(printerName);
  if (!printer) return std::nullopt;
  return GetQueueInfo(printer.get());
}

DWORD SetData(HANDLE printer, std::string_view valueName, DWORD type, const std::vector<std::uint8_t>& data) {
  // A string_view need not end in a null character, which the call below requires, hence the copy.
  const std::string name(valueName);
  return ::SetPrinterDataA(printer, name.c_str(), type, data.data(), static_cast<DWORD>(data.size()));
}

std::optional<DWORD> GetDword(HANDLE printer, const char* valueName) {
  DWORD type = 0;
  const auto value = client::GetPrinterData(printer, valueName, type);
  // The type and length are checked before decoding, so a string value or one under four bytes
  // gives nullopt and not a wrong number.
  if (!value || type != REG_DWORD || value->size() < sizeof(DWORD)) return std::nullopt;
  return rh5k::foundation::le::Read<DWORD>(*value, 0);
}

std::vector<std::string> QueuesOnPort(const std::string& portName) {
  std::vector<std::string> names;
  DWORD needed = 0, count = 0;
  // The first pass offers no buffer and learns the size through `needed`; the next allocates that
  // much. If the list grew in between, the third uses the newer size. After three failures the
  // result is empty.
  for (int i = 0; i < kSizeTries; ++i) {
    client::Packed buffer(needed);
    if (::EnumPrintersA(0, nullptr, 5, needed ? buffer.data() : nullptr, needed, &needed, &count)) {
      for (DWORD k = 0; k < count; ++k) {
        const PRINTER_INFO_5A& p = *buffer.As<PRINTER_INFO_5A>(k);
        if (client::Text(p.pPortName) == portName) names.push_back(client::Text(p.pPrinterName));
      }
      break;
    }
  }
  return names;
}

std::optional<std::string> PortHostAddress(const std::string& portName) {
  // A name of the form ",XcvPort name" opens the port itself and not a queue.
  const client::OwnedPrinter xcv = client::Open(std::string(kXcvPortPrefix) + portName);
  if (!xcv) return std::nullopt;
  std::optional<client::Packed> description;
  if (client::XcvGetConfigInfo(xcv.get(), description) != rh5k::platform::kErrorSuccess || !description)
    return std::nullopt;
  return client::Text(description->As<PORT_DATA_1A>()->pHostAddress);
}

}  // namespace rh5k::ui::spool
