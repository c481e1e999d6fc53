// The monitor's entry points as the spooler calls them through the table that
// InitializePrintMonitor returns.
#pragma once
#include "platform/monitor.h"
#include "platform/types.h"

namespace lm {

BOOL PJLMonOpenPortEx(const char* portName, const char* printerName, plat::mon::PortHandle* handle,
                      const plat::mon::MonitorFunctions* portMonitor);
BOOL PJLMonStartDocPort(plat::mon::PortHandle port, const char* printerName, DWORD jobId,
                        DWORD level, const void* docInfo);
BOOL PL_WritePort(plat::mon::PortHandle port, const BYTE* buffer, DWORD size, DWORD* written);
BOOL PJLMonReadPort(plat::mon::PortHandle port, BYTE* buffer, DWORD size, DWORD* read);
BOOL PJLMonEndDocPort(plat::mon::PortHandle port);
BOOL PJLMonClosePort(plat::mon::PortHandle port);
BOOL PJLMonGetPrinterDataFromPort(plat::mon::PortHandle port, DWORD controlId,
                                  const char* valueName, const BYTE* in, DWORD inSize, BYTE* out,
                                  DWORD outSize, DWORD* returned);

// The table handed to the spooler (null with the last error set on failure).
plat::mon::MonitorTable* LM_InitializePrintMonitor(const char* registryPath);

}  // namespace lm

extern "C" plat::mon::MonitorTable* InitializePrintMonitor(const char* registryPath);
