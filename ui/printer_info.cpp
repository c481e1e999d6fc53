// Publishes the printer's interface language and its network host address as
// printer data of the queue, for whoever reads the queue's data.
#include "foundation/bytes.h"
#include "foundation/log.h"
#include "foundation/storage.h"
#include "platform/spooler.h"
#include "platform/system.h"
#include "ui/capability.h"

namespace {
constexpr std::string_view kLanguageValue = "Language";
constexpr std::string_view kServerPrinterIpValue = "ServerPrinterIP";
constexpr std::string_view kXcvPortPrefix = ",XcvPort ";

BOOL SetPrinterInfo(const std::string& printerName, std::string_view modelName) {
  namespace spool = rh5k::platform::spool;
  spool::PrinterHandle printer;
  spool::PrinterInfo2 info;
  if (!spool::OpenPrinter(printerName, printer) || !spool::GetPrinter2(printer, info)) {
    LOG_Error(__func__, "OpenPrinter fail");
    return FALSE;
  }
  if (!(info.attributes & spool::kAttributeLocal)) {
    LOG_Print(1, "SHARE PRINTER");
    return FALSE;
  }
  if (!info.serverName.empty()) {
    LOG_Print(1, "SHARE PRINTER, %s", info.serverName.c_str());
    return FALSE;
  }
  DWORD language = 0;
  MISC_GetRegValue(kRegLanguage, language, modelName);
  std::vector<std::uint8_t> dword(sizeof language);
  rh5k::foundation::le::Write<DWORD>(dword, 0, language);
  if (spool::SetPrinterData(printer, kLanguageValue, spool::kTypeDword, dword) != rh5k::platform::kErrorSuccess) {
    LOG_Error(__func__, "SetPrinterData Language fail");
    return FALSE;
  }
  spool::PrinterHandle xcv;
  spool::PortDescription port;
  const DWORD rc = spool::OpenPrinter(std::string(kXcvPortPrefix) + info.portName, xcv)
                       ? spool::XcvGetConfigInfo(xcv, port)
                       : rh5k::platform::GetLastError();
  if (rc != rh5k::platform::kErrorSuccess) {
    LOG_Error(__func__, "GetConfigInfo error = %d", static_cast<int>(rc));
    return FALSE;
  }
  const std::vector<std::uint8_t> host(port.hostAddress.begin(), port.hostAddress.end());
  return spool::SetPrinterData(printer, kServerPrinterIpValue, spool::kTypeString, host) ==
         rh5k::platform::kErrorSuccess;
}

}  // namespace

BOOL MISC_SetPrinterInfo(const std::string& printerName, std::string_view modelName) {
  LOG_FUNCTION();
  const BOOL rc = SetPrinterInfo(printerName, modelName);
  LOG_Print(1, "Out, rc = %d", rc);
  return rc;
}
