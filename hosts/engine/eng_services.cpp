// The engine's last-error value and its path to the spooler.
#include "foundation/no_throw.h"
#include "platform/ddi.h"
#include "platform/spooler.h"

extern "C" {

// The platform's per-thread value: the host reads what a driver set and the
// other way round.
void EngSetLastError(ULONG iError) { rh5k::platform::SetLastError(iError); }
ULONG EngGetLastError() { return rh5k::platform::GetLastError(); }

BOOL EngWritePrinter(HANDLE hPrinter, PVOID pBuf, DWORD cbBuf, DWORD* pcWritten) {
  return NoThrow("EngWritePrinter", FALSE, [&]() -> BOOL {
    if (pcWritten) *pcWritten = 0;
    rh5k::platform::spool::PrinterHandle* printer = rh5k::platform::spool::AsPrinterHandle(hPrinter);
    if (!printer) {
      rh5k::platform::SetLastError(rh5k::platform::kErrorInvalidHandle);
      return FALSE;
    }
    if (!pBuf && cbBuf) {
      rh5k::platform::SetLastError(rh5k::platform::kErrorInvalidParameter);
      return FALSE;
    }
    DWORD written = 0;
    const BOOL ok = rh5k::platform::spool::WritePrinter(*printer, pBuf, cbBuf, written);
    if (pcWritten) *pcWritten = written;
    return ok;
  });
}

}  // extern "C"
