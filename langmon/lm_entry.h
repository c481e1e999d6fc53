// The monitor's entry points as the spooler calls them through the table that
// InitializePrintMonitor returns.
#pragma once
#include "platform/monitor.h"
#include "platform/types.h"

namespace rh5k::langmon {

BOOL PJLMonOpenPortEx(const char* portName, const char* printerName, rh5k::platform::mon::PortHandle* handle,
                      const rh5k::platform::mon::MonitorFunctions* portMonitor);
BOOL PJLMonStartDocPort(rh5k::platform::mon::PortHandle port, const char* printerName, DWORD jobId,
                        DWORD level, const void* docInfo);
BOOL PL_WritePort(rh5k::platform::mon::PortHandle port, const BYTE* buffer, DWORD size, DWORD* written);
BOOL PJLMonReadPort(rh5k::platform::mon::PortHandle port, BYTE* buffer, DWORD size, DWORD* read);
BOOL PJLMonEndDocPort(rh5k::platform::mon::PortHandle port);
BOOL PJLMonClosePort(rh5k::platform::mon::PortHandle port);
BOOL PJLMonGetPrinterDataFromPort(rh5k::platform::mon::PortHandle port, DWORD controlId,
                                  const char* valueName, const BYTE* in, DWORD inSize, BYTE* out,
                                  DWORD outSize, DWORD* returned);

// The table handed to the spooler (null with the last error set on failure).
rh5k::platform::mon::MonitorTable* LM_InitializePrintMonitor(const char* registryPath);

}  // namespace rh5k::langmon

extern "C" rh5k::platform::mon::MonitorTable* InitializePrintMonitor(const char* registryPath);
