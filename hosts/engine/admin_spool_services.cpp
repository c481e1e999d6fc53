// The spooler services only the printer interface library calls, over this
// process's spooler store (the handles are those of spool_services.cpp).
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "foundation/no_throw.h"
#include "platform/spooler.h"
#include "platform/winspool_admin.h"

// Gives the printer interface library C entry points for storing a printer data value, listing
// printers and setting printer information, as a thin layer over the spool store. Each entry runs
// inside NoThrow with its own failure value and checks its arguments before it reaches the store.
// SetPrinterDataA returns its error code directly, while the other two return a BOOL and report
// bad arguments through Fail. The assertions stop the build when a signature drifts from its
// declared function pointer type.
static_assert(std::is_same_v<decltype(&SetPrinterDataA), PFN_SetPrinterDataA>);
static_assert(std::is_same_v<decltype(&EnumPrintersA), PFN_EnumPrintersA>);
static_assert(std::is_same_v<decltype(&SetPrinterA), PFN_SetPrinterA>);

namespace {

using rh5k::platform::spool::PrinterHandle;

BOOL Fail(DWORD error) {
  rh5k::platform::SetLastError(error);
  return FALSE;
}

PrinterHandle* Handle(HANDLE h) { return static_cast<PrinterHandle*>(h); }

}  // namespace

extern "C" {

DWORD SetPrinterDataA(HANDLE hPrinter, const char* pValueName, DWORD Type, const BYTE* pData,
                      DWORD cbData) {
  return NoThrow("SetPrinterDataA", DWORD{rh5k::platform::kErrorNotEnoughMemory}, [&]() -> DWORD {
    if (!hPrinter) return rh5k::platform::kErrorInvalidHandle;
    if (!pValueName || (!pData && cbData)) return rh5k::platform::kErrorInvalidParameter;
    // A null pData gets here only with cbData 0, which makes an empty value.
    const std::vector<std::uint8_t> value(pData, pData + cbData);
    return rh5k::platform::spool::SetPrinterData(*Handle(hPrinter), pValueName, Type, value);
  });
}

BOOL EnumPrintersA(DWORD /*Flags*/, const char* /*Name*/, DWORD Level, BYTE* pPrinterEnum,
                   DWORD cbBuf, DWORD* pcbNeeded, DWORD* pcReturned) {
  return NoThrow("EnumPrintersA", FALSE, [&]() -> BOOL {
    if (pcbNeeded) *pcbNeeded = 0;
    if (pcReturned) *pcReturned = 0;
    if (Level != 5) return Fail(rh5k::platform::kErrorInvalidParameter);
    const auto printers = rh5k::platform::spool::EnumPrinters();
    std::size_t needed = printers.size() * sizeof(PRINTER_INFO_5A);
    // Both strings count their terminators: a printer "Lab" on port "P1" adds 4 + 3 bytes to its
    // record.
    for (const auto& p : printers) needed += p.printerName.size() + 1 + p.portName.size() + 1;
    if (pcbNeeded) *pcbNeeded = static_cast<DWORD>(needed);
    if (!pPrinterEnum || cbBuf < needed) {
      // Nothing has to be written for an empty list, so even a null buffer succeeds, with both
      // counts at 0.
      if (printers.empty()) return TRUE;
      return Fail(rh5k::platform::kErrorInsufficientBuffer);
    }
    // Built locally and copied at the end, since the caller's byte buffer need not be aligned for
    // records. Their string pointers lead into that buffer, behind the last record.
    std::vector<PRINTER_INFO_5A> records(printers.size());
    char* text = reinterpret_cast<char*>(pPrinterEnum + printers.size() * sizeof(PRINTER_INFO_5A));
    const auto put = [&text](const std::string& s) {
      char* at = text;
      std::memcpy(at, s.c_str(), s.size() + 1);
      text += s.size() + 1;
      return at;
    };
    for (std::size_t i = 0; i < printers.size(); ++i) {
      records[i].pPrinterName = put(printers[i].printerName);
      records[i].pPortName = put(printers[i].portName);
      records[i].Attributes = printers[i].attributes;
    }
    if (!records.empty()) std::memcpy(pPrinterEnum, records.data(), records.size() * sizeof(PRINTER_INFO_5A));
    if (pcReturned) *pcReturned = static_cast<DWORD>(printers.size());
    return TRUE;
  });
}

BOOL SetPrinterA(HANDLE hPrinter, DWORD Level, BYTE* pPrinter, DWORD /*Command*/) {
  return NoThrow("SetPrinterA", FALSE, [&]() -> BOOL {
    if (!hPrinter) return Fail(rh5k::platform::kErrorInvalidHandle);
    if (Level != 7 || !pPrinter) return Fail(rh5k::platform::kErrorInvalidParameter);
    rh5k::platform::spool::PrinterInfo2 info;
    return rh5k::platform::spool::GetPrinter2(*Handle(hPrinter), info);
  });
}

}  // extern "C"
