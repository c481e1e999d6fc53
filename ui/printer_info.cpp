// Publishes the printer's interface language and its network host address as
// printer data of the queue, for whoever reads the queue's data.
#include "foundation/bytes.h"
#include "foundation/log.h"
#include "foundation/storage.h"
#include "platform/system.h"
#include "ui/capability.h"
#include "ui/spool_access.h"

namespace {
constexpr std::string_view kLanguageValue = "Language";
constexpr std::string_view kServerPrinterIpValue = "ServerPrinterIP";

// Each step returns FALSE on failure, and the writes are not undone: when the port has no readable
// address, Language is already stored although the result is FALSE.
BOOL SetPrinterInfo(const std::string& printerName, std::string_view modelName) {
  namespace client = rh5k::foundation::spool;
  const client::OwnedPrinter printer = client::Open(printerName);
  const auto info = printer ? rh5k::ui::spool::GetQueueInfo(printer.get()) : std::nullopt;
  if (!info) {
    LOG_Error(__func__, "OpenPrinter fail");
    return FALSE;
  }
  // A queue has to pass two tests before anything is written to it: the local attribute must be
  // set and the server name must be empty. Either failing ends the call with nothing published.
  if (!(info->attributes & PRINTER_ATTRIBUTE_LOCAL)) {
    LOG_Print(1, "SHARE PRINTER");
    return FALSE;
  }
  if (!info->serverName.empty()) {
    LOG_Print(1, "SHARE PRINTER, %s", info->serverName.c_str());
    return FALSE;
  }
  DWORD language = 0;
  MISC_GetRegValue(kRegLanguage, language, modelName);
  // SetData takes its value as a byte vector and passes the vector's size on as the data length,
  // so the DWORD is laid out in exactly four bytes first.
  std::vector<std::uint8_t> dword(sizeof language);
  rh5k::foundation::le::Write<DWORD>(dword, 0, language);
  if (rh5k::ui::spool::SetData(printer.get(), kLanguageValue, REG_DWORD, dword) != rh5k::platform::kErrorSuccess) {
    LOG_Error(__func__, "SetPrinterData Language fail");
    return FALSE;
  }
  // The address comes from the port and not from the queue, so the port name read with the queue
  // information above is what leads to it.
  const auto host = rh5k::ui::spool::PortHostAddress(info->portName);
  if (!host) {
    LOG_Error(__func__, "GetConfigInfo error = %d", static_cast<int>(rh5k::platform::GetLastError()));
    return FALSE;
  }
  const std::vector<std::uint8_t> bytes(host->begin(), host->end());
  return rh5k::ui::spool::SetData(printer.get(), kServerPrinterIpValue, REG_SZ, bytes) ==
         rh5k::platform::kErrorSuccess;
}

}  // namespace

BOOL MISC_SetPrinterInfo(const std::string& printerName, std::string_view modelName) {
  LOG_FUNCTION();
  const BOOL rc = SetPrinterInfo(printerName, modelName);
  LOG_Print(1, "Out, rc = %d", rc);
  return rc;
}
