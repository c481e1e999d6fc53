// The spooler services the printer interface library calls beyond the
// driver's (winspool.h): it writes printer data, looks queues up by port and
// tells the spooler a queue's settings changed. Exported by the same hosts.
#pragma once
#include "platform/winspool.h"

extern "C" {

// A queue's name and port (level 5).
struct PRINTER_INFO_5A {
  char* pPrinterName;
  char* pPortName;
  DWORD Attributes;
  DWORD DeviceNotSelectedTimeout;
  DWORD TransmissionRetryTimeout;
};

// Level 7: publishing the queue in a directory.
struct PRINTER_INFO_7A {
  char* pszObjectGUID;
  DWORD dwAction;
};
inline constexpr DWORD DSPRINT_UPDATE = 2;

// An error number, as GetPrinterDataA.
DWORD SetPrinterDataA(HANDLE hPrinter, const char* pValueName, DWORD Type, const BYTE* pData,
                      DWORD cbData);
// Level 5 only; Flags and Name are unused (the local queues).
BOOL EnumPrintersA(DWORD Flags, const char* Name, DWORD Level, BYTE* pPrinterEnum, DWORD cbBuf,
                   DWORD* pcbNeeded, DWORD* pcReturned);
// Level 7 only: the queue is not published anywhere, so an update of a known
// queue succeeds with nothing to do.
BOOL SetPrinterA(HANDLE hPrinter, DWORD Level, BYTE* pPrinter, DWORD Command);

using PFN_SetPrinterDataA = DWORD (*)(HANDLE, const char*, DWORD, const BYTE*, DWORD);
using PFN_EnumPrintersA = BOOL (*)(DWORD, const char*, DWORD, BYTE*, DWORD, DWORD*, DWORD*);
using PFN_SetPrinterA = BOOL (*)(HANDLE, DWORD, BYTE*, DWORD);
}
