// The printer-interface entry points a spooler or an application calls on a
// printer interface library (librh5000ui.so): our own shapes of the records
// they take, the capability indexes, conversion modes and event numbers (the
// conventional values), and the entry points' types for whoever loads the
// library. Names cross as UTF-8; names the library answers with (paper, tray,
// media names) as UTF-16 arrays of fixed width.
#pragma once
#include <cstdint>

#include "platform/dialog.h"
#include "platform/types.h"

extern "C" {

using HANDLE = void*;
using HDC = void*;
using WCHAR16 = char16_t;

// ---- Property sheet headers ---------------------------------------------------------
// fMode bits of a document-property header and of DrvDocumentProperties.
inline constexpr DWORD DM_UPDATE = 1;
inline constexpr DWORD DM_COPY = 2;
inline constexpr DWORD DM_PROMPT = 4;
inline constexpr DWORD DM_MODIFY = 8;
inline constexpr DWORD DM_ADVANCED = 0x10;
inline constexpr DWORD DM_NOPERMISSION = 0x20;
inline constexpr DWORD DM_USER_DEFAULT = 0x40;

struct DOCUMENTPROPERTYHEADER {
  WORD cbSize;
  WORD Reserved;
  HANDLE hPrinter;
  const char* pszPrinterName;
  const BYTE* pdmIn;   // the caller's settings record, or null
  BYTE* pdmOut;        // where the result goes, or null
  DWORD cbOut;         // bytes at pdmOut; set to the size needed
  DWORD fMode;
};

inline constexpr WORD DPS_NOPERMISSION = 1;
struct DEVICEPROPERTYHEADER {
  WORD cbSize;
  WORD Flags;
  HANDLE hPrinter;
  const char* pszPrinterName;
};

// ---- Device capabilities -----------------------------------------------------------
inline constexpr WORD DC_FIELDS = 1;
inline constexpr WORD DC_PAPERS = 2;
inline constexpr WORD DC_PAPERSIZE = 3;
inline constexpr WORD DC_MINEXTENT = 4;
inline constexpr WORD DC_MAXEXTENT = 5;
inline constexpr WORD DC_BINS = 6;
inline constexpr WORD DC_DUPLEX = 7;
inline constexpr WORD DC_SIZE = 8;
inline constexpr WORD DC_EXTRA = 9;
inline constexpr WORD DC_VERSION = 10;
inline constexpr WORD DC_DRIVER = 11;
inline constexpr WORD DC_BINNAMES = 12;
inline constexpr WORD DC_ENUMRESOLUTIONS = 13;
inline constexpr WORD DC_FILEDEPENDENCIES = 14;
inline constexpr WORD DC_TRUETYPE = 15;
inline constexpr WORD DC_PAPERNAMES = 16;
inline constexpr WORD DC_ORIENTATION = 17;
inline constexpr WORD DC_COPIES = 18;
inline constexpr WORD DC_BINADJUST = 19;
inline constexpr WORD DC_COLLATE = 22;
inline constexpr WORD DC_PERSONALITY = 25;
inline constexpr WORD DC_MEDIAREADY = 29;
inline constexpr WORD DC_STAPLE = 30;
inline constexpr WORD DC_PRINTRATEPPM = 31;
inline constexpr WORD DC_COLORDEVICE = 32;
inline constexpr WORD DC_NUP = 33;
inline constexpr WORD DC_MEDIATYPENAMES = 34;
inline constexpr WORD DC_MEDIATYPES = 35;

// Widths of the entries in characters.
inline constexpr int kCapBinNameChars = 24;
inline constexpr int kCapPaperNameChars = 64;
inline constexpr int kCapPersonalityChars = 32;

// ---- Settings-record conversion ----------------------------------------------------
inline constexpr DWORD CDM_CONVERT = 1;
inline constexpr DWORD CDM_CONVERT351 = 2;
inline constexpr DWORD CDM_DRIVER_DEFAULT = 4;

// ---- Job acceptance ----------------------------------------------------------------
struct DEVQUERYPRINT_INFO {
  WORD cbSize;
  WORD Level;
  HANDLE hPrinter;
  const BYTE* pDevMode;  // the job's settings record, or null
  char* pszErrorStr;
  DWORD cchErrorStr;
  DWORD cchNeeded;
};

// ---- Events ------------------------------------------------------------------------
inline constexpr int DOCUMENTEVENT_CREATEDCPRE = 1;
inline constexpr int DOCUMENTEVENT_CREATEDCPOST = 2;
inline constexpr int DOCUMENTEVENT_RESETDCPRE = 3;
inline constexpr int DOCUMENTEVENT_RESETDCPOST = 4;
inline constexpr int DOCUMENTEVENT_STARTDOC = 5;
inline constexpr int DOCUMENTEVENT_STARTPAGE = 6;
inline constexpr int DOCUMENTEVENT_ENDPAGE = 7;
inline constexpr int DOCUMENTEVENT_ENDDOC = 8;
inline constexpr int DOCUMENTEVENT_ABORTDOC = 9;
inline constexpr int DOCUMENTEVENT_DELETEDC = 10;
inline constexpr int DOCUMENTEVENT_SUCCESS = 1;
inline constexpr int DOCUMENTEVENT_UNSUPPORTED = 0;

inline constexpr int PRINTER_EVENT_CONFIGURATION_CHANGE = 0;
inline constexpr int PRINTER_EVENT_ADD_CONNECTION = 1;
inline constexpr int PRINTER_EVENT_DELETE_CONNECTION = 2;
inline constexpr int PRINTER_EVENT_INITIALIZE = 3;
inline constexpr int PRINTER_EVENT_DELETE = 4;
inline constexpr int PRINTER_EVENT_CACHE_REFRESH = 5;
inline constexpr int PRINTER_EVENT_CACHE_DELETE = 6;
inline constexpr int PRINTER_EVENT_ATTRIBUTES_CHANGED = 7;

// The escape that hands the interface library's device context to the driver.
inline constexpr int kEscapeSaveHdc = 6001;

// ---- Upgrade -----------------------------------------------------------------------
struct DRIVER_UPGRADE_INFO_1 {
  const char* pPrinterName;
  const char* pOldDriverDirectory;
};

// ---- The entry points --------------------------------------------------------------
using PFN_DrvDocumentPropertySheets = LONG (*)(PROPSHEETUI_INFO* pPSUIInfo, LPARAM lParam);
using PFN_DrvDevicePropertySheets = LONG (*)(PROPSHEETUI_INFO* pPSUIInfo, LPARAM lParam);
using PFN_DrvDeviceCapabilities = DWORD (*)(HANDLE hPrinter, const char* pDeviceName,
                                            WORD iDevCap, void* pvOutput, const BYTE* pDevMode);
using PFN_DrvConvertDevMode = BOOL (*)(const char* pPrinterName, const BYTE* pdmIn, BYTE* pdmOut,
                                       LONG* pcbNeeded, DWORD fMode);
using PFN_DevQueryPrintEx = BOOL (*)(DEVQUERYPRINT_INFO* pDQPInfo);
using PFN_DrvDocumentEvent = int (*)(HANDLE hPrinter, HDC hdc, int iEsc, std::uintptr_t cbIn,
                                     void* pvIn, std::uintptr_t cbOut, void* pvOut);
using PFN_DrvPrinterEvent = BOOL (*)(const char* pPrinterName, int DriverEvent, DWORD Flags,
                                     LPARAM lParam);
using PFN_DrvUpgradePrinter = BOOL (*)(DWORD Level, BYTE* pDriverUpgradeInfo);
using PFN_PrinterProperties = BOOL (*)(HWND hWnd, HANDLE hPrinter);
using PFN_DrvDocumentProperties = LONG (*)(HWND hWnd, HANDLE hPrinter, const char* pDeviceName,
                                           BYTE* pdmOutput, const BYTE* pdmInput, DWORD fMode);
using PFN_DrvAdvancedDocumentProperties = LONG (*)(HWND hWnd, HANDLE hPrinter,
                                                   const char* pDeviceName, BYTE* pdmOutput,
                                                   const BYTE* pdmInput);
using PFN_UI_PropSheets = BOOL (*)(void* pUiData);

// The services an interface library looks up in its host when it needs them
// (as it would load them from a system library): a sheet runner
// (CommonPropertySheetUIW, dialog.h) and the escape to the device context.
inline constexpr const char* kCommonPropertySheetUIName = "CommonPropertySheetUIW";
inline constexpr const char* kExtEscapeName = "ExtEscape";
using PFN_ExtEscape = int (*)(HDC hdc, int iEscape, int cjInput, const char* lpInData,
                              int cjOutput, char* lpOutData);
}
