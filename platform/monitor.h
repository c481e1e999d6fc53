// Print-monitor tables: the functions a port monitor offers for one port
// (open, documents, read/write, close, ...) and the extended table a language
// monitor hands the spooler, which places it on top of a port monitor. Names
// cross as UTF-8; handles are opaque.
#pragma once
#include <cstddef>

#include "platform/types.h"

namespace rh5k::platform::mon {

using PortHandle = void*;
struct MonitorFunctions;

// A port monitor's (and a language monitor's) function table. Entries a
// monitor does not offer are null.
struct MonitorFunctions {
  BOOL (*pfnEnumPorts)(const char* serverName, DWORD level, BYTE* ports, DWORD size,
                       DWORD* needed, DWORD* returned);
  BOOL (*pfnOpenPort)(const char* portName, PortHandle* handle);
  // A language monitor's open: it opens the port through the given port monitor.
  BOOL (*pfnOpenPortEx)(const char* portName, const char* printerName, PortHandle* handle,
                        const MonitorFunctions* portMonitor);
  // level 1: docInfo points to a rh5k::platform::spool::DocInfo1.
  BOOL (*pfnStartDocPort)(PortHandle port, const char* printerName, DWORD jobId, DWORD level,
                          const void* docInfo);
  BOOL (*pfnWritePort)(PortHandle port, const BYTE* buffer, DWORD size, DWORD* written);
  BOOL (*pfnReadPort)(PortHandle port, BYTE* buffer, DWORD size, DWORD* read);
  BOOL (*pfnEndDocPort)(PortHandle port);
  BOOL (*pfnClosePort)(PortHandle port);
  BOOL (*pfnAddPort)(const char* serverName, const char* monitorName);
  BOOL (*pfnAddPortEx)(const char* serverName, DWORD level, const BYTE* portInfo,
                       const char* monitorName);
  BOOL (*pfnConfigurePort)(const char* serverName, const char* portName);
  BOOL (*pfnDeletePort)(const char* serverName, const char* portName);
  BOOL (*pfnGetPrinterDataFromPort)(PortHandle port, DWORD controlId, const char* valueName,
                                    const BYTE* in, DWORD inSize, BYTE* out, DWORD outSize,
                                    DWORD* returned);
  BOOL (*pfnSetPortTimeOuts)(PortHandle port, const void* timeouts, DWORD reserved);
  BOOL (*pfnXcvOpenPort)(const char* object, DWORD grantedAccess, PortHandle* xcv);
  DWORD (*pfnXcvDataPort)(PortHandle xcv, const char* dataName, const BYTE* in, DWORD inSize,
                          BYTE* out, DWORD outSize, DWORD* needed);
  BOOL (*pfnXcvClosePort)(PortHandle xcv);
};

inline constexpr std::size_t kMonitorFunctionCount = 17;
static_assert(sizeof(MonitorFunctions) == kMonitorFunctionCount * sizeof(void*));

// What a language monitor's entry point returns: its size, then its functions.
struct MonitorTable {
  DWORD size;
  MonitorFunctions functions;
};

inline constexpr DWORD kMonitorTableSize = 144;
static_assert(sizeof(MonitorTable) == kMonitorTableSize);

// The entry point a monitor library exports (looked up by this name).
using InitializePrintMonitorFn = MonitorTable* (*)(const char* registryPath);
inline constexpr const char* kInitializePrintMonitorName = "InitializePrintMonitor";

// Last-error values of the monitor interface.
inline constexpr DWORD kErrorInvalidLevel = 124;
inline constexpr DWORD kErrorBusy = 170;
inline constexpr DWORD kErrorInvalidPrintMonitor = 3007;

}  // namespace rh5k::platform::mon
