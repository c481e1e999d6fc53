// The spooler's and applications' non-visual questions: record conversion,
// job acceptance, document and printer events, upgrade, and the older
// document-properties entry points that open the sheets themselves.
#include <dlfcn.h>

#include <cstring>
#include <string>

#include "foundation/log.h"
#include "foundation/no_throw.h"
#include "foundation/paths.h"
#include "foundation/spool_client.h"
#include "foundation/storage.h"
#include "platform/profile.h"
#include "platform/winspool_admin.h"
#include "settings/convert.h"
#include "settings/metric.h"
#include "settings/validate.h"
#include "ui/capability.h"
#include "ui/entry_points.h"
#include "ui/module_state.h"
#include "ui/sheets.h"

namespace fld = rh5k::settings::fld;
using namespace rh5k::ui;

namespace {

constexpr LONG kOldRecordSize = 220;
// The two sizes add up to the whole old record: 188 + 32 = 220, which is kOldRecordSize. Change
// them together.
constexpr WORD kOldDmSize = 188, kOldSpecVersion = 0x320, kOldDriverVersion = 0x350, kOldDriverExtra = 32;
constexpr WORD kDocumentHeaderSize = 48;
constexpr WORD kDeviceHeaderSize = 24;
constexpr const char* kPermissionValue = "Permission";
constexpr const char* kJobBuildKey = "Job Build";
// Contains DM_PROMPT, so PsDocumentProperties takes the path that opens the sheets.
constexpr DWORD kAdvancedMode = DM_COPY | DM_PROMPT | DM_ADVANCED;

// Sets the caller's last error (the host's) and this side's.
BOOL FailWith(DWORD error) {
  rh5k::platform::SetLastError(error);
  EngSetLastError(error);
  return FALSE;
}

// Looks the name up among the objects already loaded in this process and loads nothing itself. The
// result is null when the host does not export the name, so callers test it before the call.
template <class Fn>
Fn HostService(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, name));
}

// On entry *size is the room at out; on success it becomes the size of the record written. The two
// modes with a fixed record size also set it when the buffer is too small or null, so the caller
// can allocate and ask again.
BOOL ConvertDevMode(const char* printerName, const BYTE* in, BYTE* out, LONG* size, DWORD mode) {
  LOG_FUNCTION();
  if (!size) return FailWith(rh5k::platform::kErrorInvalidParameter);
  switch (mode) {
    case CDM_CONVERT: {
      if (!out || !in) return FailWith(rh5k::platform::kErrorInvalidParameter);
      // Here out is also an input: the caller fills in dmSize and dmDriverExtra beforehand, and
      // their sum selects the size of the target record. With 188 and 32 there, 220 bytes are
      // needed.
      const std::span<const std::uint8_t> header(out, kDevModeHeaderSize);
      const LONG needed = Get(header, fld::dmSize) + Get(header, fld::dmDriverExtra);
      if (*size < needed || ConvertDevmode(RecordBytes(in), std::span(out, static_cast<std::size_t>(needed))) < 0)
        return FailWith(rh5k::platform::kErrorInvalidParameter);
      *size = needed;
      return TRUE;
    }
    case CDM_CONVERT351: {
      if (*size < kOldRecordSize || !out) {
        *size = kOldRecordSize;
        return FailWith(rh5k::platform::kErrorInsufficientBuffer);
      }
      const std::span<std::uint8_t> record(out, kOldRecordSize);
      // Zeroing comes first, because it would otherwise wipe the header fields set below. Those
      // fields describe the old layout to the conversion, as the caller's own header does for
      // CDM_CONVERT.
      std::fill(record.begin(), record.end(), 0);
      Set(record, fld::dmSize, kOldDmSize);
      Set(record, fld::dmSpecVersion, kOldSpecVersion);
      Set(record, fld::dmDriverVersion, kOldDriverVersion);
      Set(record, fld::dmDriverExtra, kOldDriverExtra);
      if (!in || ConvertDevmode(RecordBytes(in), record) < 0) return FailWith(rh5k::platform::kErrorInvalidParameter);
      *size = kOldRecordSize;
      return TRUE;
    }
    case CDM_DRIVER_DEFAULT:
      // The input record plays no part in this mode; the result is built from the defaults for the
      // named printer alone.
      if (*size < static_cast<LONG>(kEnvironmentSize) || !out) {
        *size = kEnvironmentSize;
        return FailWith(rh5k::platform::kErrorInsufficientBuffer);
      }
      *size = kEnvironmentSize;
      SetDefaultDevMode(std::span(out, kEnvironmentSize), printerName ? printerName : "", IsMetricCountry());
      return TRUE;
    default:
      // An unknown mode fails without setting a last error and leaves *size as it was.
      return FALSE;
  }
}

// Printer set-up at initialisation: the raw port, the printer data, no job build.
void PrinterSetup(const char* printerName) {
  const std::string ini = IniPath();
  const std::string name = printerName ? printerName : "";
  // A printer that cannot be opened skips only the port step; the printer data and the settings
  // file are still written.
  if (const auto printer = rh5k::foundation::spool::Open(name)) MISC_ConfigPort(printer.get());
  if (!MISC_SetPrinterInfo(name, kModelName)) LOG_Print(kLogLevelError, "MISC_SetPrinterInfo Fail!");
  // Stores an empty string under the key, replacing whatever value an earlier set-up left there.
  rh5k::platform::WritePrivateProfileString(kSectionPrinterInformation, kJobBuildKey, "", ini);
}

BOOL PrinterEvent(const char* printerName, int event) {
  LOG_FUNCTION();
  LOG_Print(1, "DriverEvent = %d", event);
  switch (event) {
    case PRINTER_EVENT_CONFIGURATION_CHANGE:
    case PRINTER_EVENT_ADD_CONNECTION:
    case PRINTER_EVENT_ATTRIBUTES_CHANGED:
      // The outcome is not passed on: these events report TRUE even if the printer data could not
      // be written.
      MISC_SetPrinterInfo(printerName ? printerName : "", kModelName);
      return TRUE;
    case PRINTER_EVENT_INITIALIZE:
      PrinterSetup(printerName);
      return TRUE;
    case PRINTER_EVENT_CACHE_REFRESH: {
      // Where the host offers the spooler's identity switch, the set-up runs
      // as the spooler; a host without one has nothing to switch.
      using Revert = BOOL (*)(HANDLE*);
      using Impersonate = BOOL (*)(HANDLE);
      const auto revert = HostService<Revert>("RevertToPrinterSelf");
      const auto impersonate = HostService<Impersonate>("ImpersonatePrinterClient");
      // Both functions must be present or both absent. With only one of them the identity could
      // not be switched and then switched back, so the event fails before anything is changed.
      if (static_cast<bool>(revert) != static_cast<bool>(impersonate)) {
        LOG_Print(kLogLevelError, "GetProcAddress failed: %d", 127);
        return FALSE;
      }
      HANDLE token = nullptr;
      // The token receives the caller's identity. It stays null when the host has no switch, and
      // the restoring call below is then left out.
      if (revert) revert(&token);
      PrinterSetup(printerName);
      // Restoring comes after the set-up, so the settings are written under the spooler's identity
      // and the caller's is back before the return.
      if (impersonate && token) impersonate(token);
      return TRUE;
    }
    default:
      // Events without a case need no work and count as handled.
      return TRUE;
  }
}

// Returns -1 when the host does not provide the sheet function, otherwise that function's own
// return value. The sheet's answer comes back separately through result, which is not written when
// the function is missing.
LONG OpenSheet(PFNPROPSHEETUI pfn, LPARAM header, DWORD* result) {
  const auto run = HostService<PFN_CommonPropertySheetUIW>(kCommonPropertySheetUIName);
  if (!run) {
    LOG_Print(kLogLevelError, "CommonPropertySheetUIW not found");
    return -1;
  }
  return run(nullptr, pfn, header, result);
}

}  // namespace

// Merges the records without showing a sheet. Returns 1 on success, -1 on failure, or the record
// size when the caller only asks for it. The header must not be null, and its cbOut is overwritten
// with the size needed.
LONG SimpleDocumentProperties(DOCUMENTPROPERTYHEADER* header) {
  LOG_FUNCTION();
  // Keep the caller's size before the next line replaces it; the write further down is limited by
  // this value.
  const DWORD available = header->cbOut;
  header->cbOut = kEnvironmentSize;
  if (header->fMode == 0 || !header->pdmOut) {
    LOG_Print(1, "need buffer size = %d", static_cast<int>(kEnvironmentSize));
    return kEnvironmentSize;
  }
  UIDATA* ui = PSUI_FillUiData(header->hPrinter, header->pdmIn);
  if (!ui) {
    LOG_Print(kLogLevelError, "PSUI_FillUiData fail!");
    return -1;
  }
  LONG rc = 1;
  // A mode with neither bit set still returns 1, but nothing is written to the output.
  if (header->fMode & (DM_UPDATE | DM_COPY)) {
    // Written only within the bytes the caller said it has.
    if (!ConvertDevmodeOut(ui->env.bytes(), RecordBytes(header->pdmIn), std::span(header->pdmOut, available)))
      rc = -1;
  }
  // Reached after a successful and a failed conversion alike, so the working record is released in
  // both cases; the returns above hold none.
  DestroyUiData(ui);
  return rc;
}

// Puts the arguments into a header on the stack and either opens the sheets or merges directly.
// The sheets receive the header's address as an LPARAM, so it has to stay alive until OpenSheet
// returns.
LONG PsDocumentProperties(HWND, HANDLE printer, const char* deviceName, BYTE* out, const BYTE* in, DWORD mode,
                          DWORD cbOut) {
  DOCUMENTPROPERTYHEADER header{};
  header.cbSize = kDocumentHeaderSize;
  header.hPrinter = printer;
  header.pszPrinterName = deviceName;
  header.pdmIn = in;
  header.pdmOut = out;
  header.cbOut = cbOut;
  header.fMode = mode;
  if (mode & DM_PROMPT) {
    DWORD result = 0;
    const LONG rc = OpenSheet(DrvDocumentPropertySheets, reinterpret_cast<LPARAM>(&header), &result);
    // A negative rc means the sheets could not be run and is returned as it is; otherwise the
    // answer is what the sheet stored, and 0 is later read as a cancel.
    return rc < 0 ? rc : static_cast<LONG>(result);
  }
  return SimpleDocumentProperties(&header);
}

extern "C" {

BOOL DrvConvertDevMode(const char* pPrinterName, const BYTE* pdmIn, BYTE* pdmOut, LONG* pcbNeeded, DWORD fMode) {
  return NoThrow("DrvConvertDevMode", FALSE, [&] { return ConvertDevMode(pPrinterName, pdmIn, pdmOut, pcbNeeded, fMode); });
}

// Answers TRUE on every path, including a null argument, a record that does not merge and an
// exception, so a job is not held back here.
BOOL DevQueryPrintEx(DEVQUERYPRINT_INFO* pDQPInfo) {
  return NoThrow("DevQueryPrintEx", TRUE, [&]() -> BOOL {
    LOG_FUNCTION();
    if (!pDQPInfo || !pDQPInfo->pDevMode) return TRUE;
    ENVIRONMENT env;
    SetDefaultDevMode(env, "", IsMetricCountry());
    ValidateSetDevMode(&env, RecordBytes(pDQPInfo->pDevMode));
    return TRUE;
  });
}

int DrvDocumentEvent(HANDLE, HDC hdc, int iEsc, std::uintptr_t, void*, std::uintptr_t, void*) {
  return NoThrow("DrvDocumentEvent", DOCUMENTEVENT_UNSUPPORTED, [&]() -> int {
    LOG_Print(1, "DrvDocumentEvent %d", iEsc);
    // Both ends of the range belong to it; codes outside are reported as unsupported, not as
    // failed.
    if (iEsc < DOCUMENTEVENT_CREATEDCPRE || iEsc > DOCUMENTEVENT_DELETEDC) return DOCUMENTEVENT_UNSUPPORTED;
    if (iEsc == DOCUMENTEVENT_STARTDOC || iEsc == DOCUMENTEVENT_STARTPAGE) {
      // Widening to 64 bits makes the data eight bytes long whatever the pointer size of the
      // process.
      const std::uint64_t handle = reinterpret_cast<std::uintptr_t>(hdc);
      char bytes[sizeof handle];
      std::memcpy(bytes, &handle, sizeof handle);
      // The handle's bytes go to the graphics side through the escape. A process without that
      // function only gets a log line, and the event still succeeds.
      if (const auto escape = HostService<PFN_ExtEscape>(kExtEscapeName))
        escape(hdc, kEscapeSaveHdc, sizeof bytes, bytes, 0, nullptr);
      else
        LOG_Print(1, "no ExtEscape in this process");
    }
    return DOCUMENTEVENT_SUCCESS;
  });
}

BOOL DrvPrinterEvent(const char* pPrinterName, int DriverEvent, DWORD, LPARAM) {
  return NoThrow("DrvPrinterEvent", FALSE, [&] { return PrinterEvent(pPrinterName, DriverEvent); });
}

// Changes nothing on the printer: success means that level 1 was asked for and the named printer
// could be opened. Anything else ends in one common failure with an invalid-parameter error.
BOOL DrvUpgradePrinter(DWORD Level, BYTE* pDriverUpgradeInfo) {
  return NoThrow("DrvUpgradePrinter", FALSE, [&]() -> BOOL {
    const auto* info = reinterpret_cast<const DRIVER_UPGRADE_INFO_1*>(pDriverUpgradeInfo);
    if (Level == 1 && info && info->pPrinterName) {
      if (rh5k::foundation::spool::Open(info->pPrinterName)) return TRUE;  // closed again at once
    }
    LOG_Print(kLogLevelError, "upgrade driver fail!");
    return FailWith(rh5k::platform::kErrorInvalidParameter);
  });
}

BOOL PrinterProperties(HWND, HANDLE hPrinter) {
  return NoThrow("PrinterProperties", FALSE, [&]() -> BOOL {
    DEVICEPROPERTYHEADER header{};
    header.cbSize = kDeviceHeaderSize;
    header.hPrinter = hPrinter;
    // The DWORD value 1 with its lowest byte first.
    const BYTE one[4] = {1, 0, 0, 0};
    // Writing a value is the test of the caller's rights: if it is refused, the flag tells the
    // sheets so. When it succeeds, the value 1 remains in the printer data.
    if (::SetPrinterDataA(hPrinter, kPermissionValue, REG_DWORD, one, sizeof one) != rh5k::platform::kErrorSuccess)
      header.Flags |= DPS_NOPERMISSION;
    DWORD result = 0;
    const LONG rc = OpenSheet(DrvDevicePropertySheets, reinterpret_cast<LPARAM>(&header), &result);
    // Two conditions must hold: the sheets ran (rc above 0) and their answer was not 0. A cancel
    // and a failure to open both give FALSE.
    return rc > 0 && result != 0 ? TRUE : FALSE;
  });
}

LONG DrvDocumentProperties(HWND hWnd, HANDLE hPrinter, const char* pDeviceName, BYTE* pdmOutput,
                           const BYTE* pdmInput, DWORD fMode) {
  return NoThrow("DrvDocumentProperties", LONG{-1}, [&]() -> LONG {
    if (fMode == 0 || !pdmOutput) return kEnvironmentSize;
    // This signature has no buffer size, so the caller must provide at least kEnvironmentSize
    // bytes, the number the query above returns.
    const LONG r = PsDocumentProperties(hWnd, hPrinter, pDeviceName, pdmOutput, pdmInput, fMode, kEnvironmentSize);
    // For example 1 becomes IDOK, 0 becomes IDCANCEL and -1 is passed through as the error.
    return r > 0 ? IDOK : r == 0 ? IDCANCEL : r;
  });
}

// Without an output buffer the return value is a size in bytes; with one it is only TRUE or FALSE,
// so a cancel and an error look the same.
LONG DrvAdvancedDocumentProperties(HWND hWnd, HANDLE hPrinter, const char* pDeviceName, BYTE* pdmOutput,
                                   const BYTE* pdmInput) {
  return NoThrow("DrvAdvancedDocumentProperties", LONG{FALSE}, [&]() -> LONG {
    if (!pdmOutput) return kEnvironmentSize;
    return PsDocumentProperties(hWnd, hPrinter, pDeviceName, pdmOutput, pdmInput, kAdvancedMode, kEnvironmentSize) > 0
               ? TRUE
               : FALSE;
  });
}

}  // extern "C"
