// The printer-interface entry points of the library (C linkage, exported)
// and their internal helpers.
#pragma once
#include "platform/printer_ui.h"

// 1 when the running program is one of the driver test tools.
int MISC_IsDTM();
// cbOut is the number of bytes available at pdmOutput. The result is above 0 on success, 0 when
// the sheets answer 0, and negative on failure.
LONG PsDocumentProperties(HWND hWnd, HANDLE hPrinter, const char* pDeviceName, BYTE* pdmOutput,
                          const BYTE* pdmInput, DWORD fMode, DWORD cbOut);

extern "C" {
// A null pvOutput asks for the count only; the result is -1 on failure.
DWORD DrvDeviceCapabilities(HANDLE hPrinter, const char* pDeviceName, WORD iDevCap, void* pvOutput,
                            const BYTE* pDevMode);
// pcbNeeded must not be null: it carries the buffer's size in and the record's size out.
BOOL DrvConvertDevMode(const char* pPrinterName, const BYTE* pdmIn, BYTE* pdmOut, LONG* pcbNeeded,
                       DWORD fMode);
BOOL DevQueryPrintEx(DEVQUERYPRINT_INFO* pDQPInfo);
int DrvDocumentEvent(HANDLE hPrinter, HDC hdc, int iEsc, std::uintptr_t cbIn, void* pvIn,
                     std::uintptr_t cbOut, void* pvOut);
BOOL DrvPrinterEvent(const char* pPrinterName, int DriverEvent, DWORD Flags, LPARAM lParam);
BOOL DrvUpgradePrinter(DWORD Level, BYTE* pDriverUpgradeInfo);
BOOL PrinterProperties(HWND hWnd, HANDLE hPrinter);
// With fMode 0 or no output buffer this returns the bytes needed, otherwise IDOK, IDCANCEL or a
// negative error.
LONG DrvDocumentProperties(HWND hWnd, HANDLE hPrinter, const char* pDeviceName, BYTE* pdmOutput,
                           const BYTE* pdmInput, DWORD fMode);
LONG DrvAdvancedDocumentProperties(HWND hWnd, HANDLE hPrinter, const char* pDeviceName,
                                   BYTE* pdmOutput, const BYTE* pdmInput);
}
