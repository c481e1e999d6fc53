// The spooler services a driver calls, as C: exported by the host that loads
// the driver (the host owns the spooler store), undefined in the driver.
// Handles are opaque; nothing of C++ crosses. Strings are UTF-8, hence the A
// names. Results carrying strings are packed into the caller's buffer: the
// record first, its strings after it; a buffer too small fails with
// kErrorInsufficientBuffer and the size needed in *pcbNeeded. Calls that fail
// set the last error, which the driver reads with EngGetLastError.
#pragma once
#include "platform/ddi.h"

extern "C" {

struct PRINTER_INFO_2A {
  char* pServerName;
  char* pPrinterName;
  char* pShareName;
  char* pPortName;
  char* pDriverName;
  char* pComment;
  char* pLocation;
  BYTE* pDevMode;  // the queue's default settings record, cbDevMode bytes
  DWORD cbDevMode;
  char* pSepFile;
  char* pPrintProcessor;
  char* pDatatype;
  char* pParameters;
  DWORD Attributes;
  DWORD Priority;
  DWORD DefaultPriority;
  DWORD Status;
  DWORD cJobs;
};

struct JOB_INFO_1A {
  DWORD JobId;
  char* pPrinterName;
  char* pMachineName;
  char* pUserName;
  char* pDocument;
  char* pDatatype;
  char* pStatus;
  DWORD Status;
  DWORD Priority;
  DWORD Position;
  DWORD TotalPages;
  DWORD PagesPrinted;
  char* pSubmitted;  // local time, "YYYY-MM-DD HH:MM:SS"
};

// Sizes and imageable area in 0.001 mm.
struct FORM_INFO_1A {
  DWORD Flags;
  char* pName;
  SIZEL Size;
  RECTL ImageableArea;
};

// A standard TCP/IP port as "GetConfigInfo" answers it and "ConfigPort"
// takes it. Strings by pointer, so a long host name or queue survives.
struct PORT_DATA_1A {
  char* pPortName;
  DWORD dwVersion;
  DWORD dwProtocol;
  char* pHostAddress;
  char* pQueue;
  DWORD dwPortNumber;
  DWORD dwSNMPEnabled;
  char* pSNMPCommunity;
  DWORD dwSNMPDevIndex;
  DWORD dwDoubleSpool;
};

// PRINTER_INFO_2A Attributes bits.
inline constexpr DWORD PRINTER_ATTRIBUTE_NETWORK = 0x10;
inline constexpr DWORD PRINTER_ATTRIBUTE_LOCAL = 0x40;

// JOB_INFO_1A Status bits.
inline constexpr DWORD JOB_STATUS_DELETING = 0x4;
inline constexpr DWORD JOB_STATUS_RESTART = 0x800;

// Printer data value types.
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;

// PORT_DATA_1A protocols.
inline constexpr DWORD PROTOCOL_RAWTCP_TYPE = 1;
inline constexpr DWORD PROTOCOL_LPR_TYPE = 2;

// The printer data value (a DWORD) that puts a queue's documents into a
// job-build series while it is 1.
inline constexpr char kPrinterDataJobBuild[] = "JobBuildEnable";

// SetJobA commands.
inline constexpr DWORD JOB_CONTROL_PAUSE = 1;
inline constexpr DWORD JOB_CONTROL_RESUME = 2;
inline constexpr DWORD JOB_CONTROL_CANCEL = 3;
inline constexpr DWORD JOB_CONTROL_RESTART = 4;
inline constexpr DWORD JOB_CONTROL_DELETE = 5;
inline constexpr DWORD JOB_CONTROL_LAST_PAGE_EJECTED = 7;

// A queue by name, or a port's transceive handle for ",XcvPort <port>". The
// handle is closed with ClosePrinter; pDefault is unused and may be null.
BOOL OpenPrinterA(const char* pPrinterName, HANDLE* phPrinter, PVOID pDefault);
BOOL ClosePrinter(HANDLE hPrinter);
// Level 2 only.
BOOL GetPrinterA(HANDLE hPrinter, DWORD Level, BYTE* pPrinter, DWORD cbBuf, DWORD* pcbNeeded);
// An error number: kErrorSuccess, kErrorFileNotFound for a missing value,
// kErrorMoreData (with *pcbNeeded) when nSize is too small.
DWORD GetPrinterDataA(HANDLE hPrinter, const char* pValueName, DWORD* pType, BYTE* pData,
                      DWORD nSize, DWORD* pcbNeeded);
// Level 1 only.
BOOL GetJobA(HANDLE hPrinter, DWORD JobId, DWORD Level, BYTE* pJob, DWORD cbBuf,
             DWORD* pcbNeeded);
// Level 1 sets the job's status text (pStatus, what went wrong, for the user;
// the other members are left as they are); level 0 with a JOB_CONTROL_ command
// acts on the job.
BOOL SetJobA(HANDLE hPrinter, DWORD JobId, DWORD Level, BYTE* pJob, DWORD Command);
// Level 1: every form of the database, *pcReturned of them.
BOOL EnumFormsA(HANDLE hPrinter, DWORD Level, BYTE* pForm, DWORD cbBuf, DWORD* pcbNeeded,
                DWORD* pcReturned);
// On a transceive handle: "GetConfigInfo" answers a PORT_DATA_1A in the output
// buffer, "ConfigPort" takes one as input. *pdwStatus is the port's error
// number; the result is FALSE only when the call itself failed.
BOOL XcvDataA(HANDLE hXcv, const char* pszDataName, BYTE* pInputData, DWORD cbInputData,
              BYTE* pOutputData, DWORD cbOutputData, DWORD* pcbOutputNeeded, DWORD* pdwStatus);

// The types a host checks its services against.
using PFN_OpenPrinterA = BOOL (*)(const char*, HANDLE*, PVOID);
using PFN_ClosePrinter = BOOL (*)(HANDLE);
using PFN_GetPrinterA = BOOL (*)(HANDLE, DWORD, BYTE*, DWORD, DWORD*);
using PFN_GetPrinterDataA = DWORD (*)(HANDLE, const char*, DWORD*, BYTE*, DWORD, DWORD*);
using PFN_GetJobA = BOOL (*)(HANDLE, DWORD, DWORD, BYTE*, DWORD, DWORD*);
using PFN_SetJobA = BOOL (*)(HANDLE, DWORD, DWORD, BYTE*, DWORD);
using PFN_EnumFormsA = BOOL (*)(HANDLE, DWORD, BYTE*, DWORD, DWORD*, DWORD*);
using PFN_XcvDataA = BOOL (*)(HANDLE, const char*, BYTE*, DWORD, BYTE*, DWORD, DWORD*, DWORD*);
}
