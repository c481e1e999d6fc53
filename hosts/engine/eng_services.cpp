// The engine's last-error value and its path to the spooler.
#include "foundation/no_throw.h"
#include "platform/ddi.h"
#include "platform/spooler.h"

extern "C" {

// The platform's per-thread value: the host reads what a driver set and the
// other way round.
void EngSetLastError(ULONG iError) { plat::SetLastError(iError); }
ULONG EngGetLastError() { return plat::GetLastError(); }

BOOL EngWritePrinter(HANDLE hPrinter, PVOID pBuf, DWORD cbBuf, DWORD* pcWritten) {
  return NoThrow("EngWritePrinter", FALSE, [&]() -> BOOL {
    if (pcWritten) *pcWritten = 0;
    plat::spool::PrinterHandle* printer = plat::spool::AsPrinterHandle(hPrinter);
    if (!printer) {
      plat::SetLastError(plat::kErrorInvalidHandle);
      return FALSE;
    }
    if (!pBuf && cbBuf) {
      plat::SetLastError(plat::kErrorInvalidParameter);
      return FALSE;
    }
    DWORD written = 0;
    const BOOL ok = plat::spool::WritePrinter(*printer, pBuf, cbBuf, written);
    if (pcWritten) *pcWritten = written;
    return ok;
  });
}

}  // extern "C"
