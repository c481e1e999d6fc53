// The spooler services a loaded driver calls back, over this process's
// spooler store. A driver's handle is the host's rh5k::platform::spool::PrinterHandle,
// opaque on the driver's side; the handles OpenPrinterA makes are owned by
// whoever opened them and freed by ClosePrinter.
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "foundation/no_throw.h"
#include "platform/spooler.h"
#include "platform/winspool.h"

// These checks stop the build when a definition below drifts from the function pointer type of the
// same name.
static_assert(std::is_same_v<decltype(&OpenPrinterA), PFN_OpenPrinterA>);
static_assert(std::is_same_v<decltype(&ClosePrinter), PFN_ClosePrinter>);
static_assert(std::is_same_v<decltype(&GetPrinterA), PFN_GetPrinterA>);
static_assert(std::is_same_v<decltype(&GetPrinterDataA), PFN_GetPrinterDataA>);
static_assert(std::is_same_v<decltype(&GetJobA), PFN_GetJobA>);
static_assert(std::is_same_v<decltype(&SetJobA), PFN_SetJobA>);
static_assert(std::is_same_v<decltype(&EnumFormsA), PFN_EnumFormsA>);
static_assert(std::is_same_v<decltype(&XcvDataA), PFN_XcvDataA>);

namespace {

using rh5k::platform::spool::PrinterHandle;

// Lets a check record its error and leave in one return statement. PackInto uses it too, with
// FALSE turning into false.
BOOL Fail(DWORD error) {
  rh5k::platform::SetLastError(error);
  return FALSE;
}

// Puts strings and bytes after the records in the caller's buffer; with no
// buffer it only counts.
class Packer {
 public:
  // Packing starts right behind the records, so at_ is both the offset of the next string and the
  // total size so far.
  Packer(BYTE* base, std::size_t recordBytes) : base_(base), at_(recordBytes) {}
  char* Text(std::string_view s) {
    char* out = base_ ? reinterpret_cast<char*>(base_ + at_) : nullptr;
    if (out) {
      std::memcpy(out, s.data(), s.size());
      out[s.size()] = '\0';
    }
    // The offset moves on in the measuring pass too, where the returned pointer is null. An empty
    // string still costs one byte for its terminator.
    at_ += s.size() + 1;
    return out;
  }
  BYTE* Bytes(std::span<const std::uint8_t> bytes) {
    // Unlike Text, empty input takes no room and gives a null pointer even in the writing pass.
    if (bytes.empty()) return nullptr;
    BYTE* out = base_ ? base_ + at_ : nullptr;
    if (out) std::memcpy(out, bytes.data(), bytes.size());
    at_ += bytes.size();
    return out;
  }
  std::size_t size() const { return at_; }

 private:
  BYTE* base_;
  std::size_t at_;
};

// count records of type Record, filled by fill(packer, records), then their
// strings. Fails with kErrorInsufficientBuffer and the size in *needed when
// the buffer is too small.
template <class Record, class Fill>
bool PackInto(BYTE* buffer, DWORD cbBuf, DWORD* needed, std::size_t count, Fill fill) {
  // Records reach the caller through memcpy, which is only defined for trivially copyable types.
  static_assert(std::is_trivially_copyable_v<Record>);
  // The vector zeroes the records, so a field that fill leaves alone goes out as zero or null.
  std::vector<Record> records(count);
  const std::size_t recordBytes = count * sizeof(Record);
  // First pass, for the size only. With one 40-byte record and the strings "ab" and "", the offset
  // goes 40, 43, 44, so 44 bytes are needed. The fill runs again below and must ask for the same
  // strings in both passes, or the size checked here would not cover what is written.
  Packer measure(nullptr, recordBytes);
  fill(measure, records.data());
  if (measure.size() > std::numeric_limits<DWORD>::max()) return Fail(rh5k::platform::kErrorNotEnoughMemory);
  // The size is stored before the buffer is judged, so a caller can pass no buffer, read the size
  // and call again.
  if (needed) *needed = static_cast<DWORD>(measure.size());
  // No records means nothing to write, which succeeds even without a buffer.
  if (measure.size() == 0) return true;
  if (!buffer || cbBuf < measure.size()) return Fail(rh5k::platform::kErrorInsufficientBuffer);
  Packer write(buffer, recordBytes);
  // The second pass overwrites the null pointers of the first with addresses inside the caller's
  // buffer. The records themselves are still in the vector and are copied in as bytes afterwards,
  // so the buffer needs no particular alignment for them.
  fill(write, records.data());
  std::memcpy(buffer, records.data(), recordBytes);
  return true;
}

// The cast checks nothing. Callers test for null first, and any other value must be a live
// PrinterHandle.
PrinterHandle* Handle(HANDLE h) { return static_cast<PrinterHandle*>(h); }

// A string_view must not be built from a null pointer, so null becomes an empty view. The view
// borrows the caller's characters.
std::string_view TextOf(const char* s) { return s ? std::string_view(s) : std::string_view(); }

// The reverse of the field by field copy under kXcvConfigPort in XcvDataA. A field added to one
// needs its partner in the other.
void FillPort(Packer& p, PORT_DATA_1A& r, const rh5k::platform::spool::PortDescription& d) {
  r.pPortName = p.Text(d.portName);
  r.dwVersion = d.version;
  r.dwProtocol = d.protocol;
  r.pHostAddress = p.Text(d.hostAddress);
  r.pQueue = p.Text(d.queue);
  r.dwPortNumber = d.portNumber;
  r.dwSNMPEnabled = d.snmpEnabled ? 1 : 0;
  r.pSNMPCommunity = p.Text(d.snmpCommunity);
  r.dwSNMPDevIndex = d.snmpDevIndex;
  r.dwDoubleSpool = d.doubleSpool ? 1 : 0;
}

// Both names are compared exactly, including case.
constexpr std::string_view kXcvGetConfigInfo = "GetConfigInfo";
constexpr std::string_view kXcvConfigPort = "ConfigPort";

}  // namespace

extern "C" {

// The handle passed back is owned by the caller. The output is set to null before the name is
// looked at, so a failed open leaves no stale handle behind.
BOOL OpenPrinterA(const char* pPrinterName, HANDLE* phPrinter, PVOID /*pDefault*/) {
  return NoThrow("OpenPrinterA", FALSE, [&]() -> BOOL {
    if (!phPrinter) return Fail(rh5k::platform::kErrorInvalidParameter);
    *phPrinter = nullptr;
    if (!pPrinterName) return Fail(rh5k::platform::kErrorInvalidPrinterName);
    // The unique_ptr frees the handle if opening fails or throws; ownership passes to the caller
    // only after success.
    auto handle = std::make_unique<PrinterHandle>();
    if (!rh5k::platform::spool::OpenPrinter(pPrinterName, *handle)) return FALSE;
    *phPrinter = handle.release();
    return TRUE;
  });
}

// Deletes the object behind the handle, so a handle may be closed only once and not used
// afterwards.
BOOL ClosePrinter(HANDLE hPrinter) {
  return NoThrow("ClosePrinter", FALSE, [&]() -> BOOL {
    if (!hPrinter) return Fail(rh5k::platform::kErrorInvalidHandle);
    delete Handle(hPrinter);
    return TRUE;
  });
}

BOOL GetPrinterA(HANDLE hPrinter, DWORD Level, BYTE* pPrinter, DWORD cbBuf, DWORD* pcbNeeded) {
  return NoThrow("GetPrinterA", FALSE, [&]() -> BOOL {
    // Cleared first, so a failure before the sizing reports zero bytes rather than whatever the
    // caller had there.
    if (pcbNeeded) *pcbNeeded = 0;
    if (!hPrinter) return Fail(rh5k::platform::kErrorInvalidHandle);
    if (Level != 2) return Fail(rh5k::platform::kErrorInvalidParameter);
    rh5k::platform::spool::PrinterInfo2 info;
    if (!rh5k::platform::spool::GetPrinter2(*Handle(hPrinter), info)) return FALSE;
    // The info is fetched once, outside the fill, so both passes of PackInto see the same strings
    // and agree on the size.
    return PackInto<PRINTER_INFO_2A>(pPrinter, cbBuf, pcbNeeded, 1, [&](Packer& p, PRINTER_INFO_2A* r) {
      r->pServerName = p.Text(info.serverName);
      r->pPrinterName = p.Text(info.printerName);
      r->pShareName = p.Text(info.shareName);
      r->pPortName = p.Text(info.portName);
      r->pDriverName = p.Text(info.driverName);
      r->pComment = p.Text(info.comment);
      r->pLocation = p.Text(info.location);
      // Without a devmode the pointer is null and the size beside it is 0.
      r->pDevMode = p.Bytes(info.devMode);
      r->cbDevMode = static_cast<DWORD>(info.devMode.size());
      r->pSepFile = p.Text(info.sepFile);
      r->pPrintProcessor = p.Text(info.printProcessor);
      r->pDatatype = p.Text(info.dataType);
      r->pParameters = p.Text(info.parameters);
      r->Attributes = info.attributes;
      r->Priority = info.priority;
      r->DefaultPriority = info.defaultPriority;
      r->Status = info.status;
      r->cJobs = info.jobs;
    });
  });
}

// Returns an error code instead of a BOOL, so failures are returned directly and do not go through
// Fail. The fallback given to NoThrow is an error code for the same reason.
DWORD GetPrinterDataA(HANDLE hPrinter, const char* pValueName, DWORD* pType, BYTE* pData,
                      DWORD nSize, DWORD* pcbNeeded) {
  return NoThrow("GetPrinterDataA", DWORD{rh5k::platform::kErrorNotEnoughMemory}, [&]() -> DWORD {
    if (pcbNeeded) *pcbNeeded = 0;
    if (!hPrinter) return rh5k::platform::kErrorInvalidHandle;
    if (!pValueName) return rh5k::platform::kErrorInvalidParameter;
    DWORD type = 0;
    std::vector<std::uint8_t> value;
    const DWORD rc = rh5k::platform::spool::GetPrinterData(*Handle(hPrinter), pValueName, type, value);
    if (rc != rh5k::platform::kErrorSuccess) return rc;
    if (value.size() > std::numeric_limits<DWORD>::max()) return rh5k::platform::kErrorNotEnoughMemory;
    // Type and size are stored before the buffer is checked, so a caller told kErrorMoreData knows
    // both. A 5-byte value with nSize 4 ends that way, with 5 in *pcbNeeded.
    if (pType) *pType = type;
    if (pcbNeeded) *pcbNeeded = static_cast<DWORD>(value.size());
    if (value.size() > nSize || (!pData && !value.empty())) return rh5k::platform::kErrorMoreData;
    // An empty value succeeds with a null pData, which must not reach memcpy.
    if (!value.empty()) std::memcpy(pData, value.data(), value.size());
    return rh5k::platform::kErrorSuccess;
  });
}

BOOL GetJobA(HANDLE hPrinter, DWORD JobId, DWORD Level, BYTE* pJob, DWORD cbBuf,
             DWORD* pcbNeeded) {
  return NoThrow("GetJobA", FALSE, [&]() -> BOOL {
    if (pcbNeeded) *pcbNeeded = 0;
    if (!hPrinter) return Fail(rh5k::platform::kErrorInvalidHandle);
    if (Level != 1) return Fail(rh5k::platform::kErrorInvalidParameter);
    rh5k::platform::spool::JobInfo1 job;
    if (!rh5k::platform::spool::GetJob1(*Handle(hPrinter), JobId, job)) return FALSE;
    // Sized and packed as in GetPrinterA: a call without a buffer fails but reports the bytes
    // needed.
    return PackInto<JOB_INFO_1A>(pJob, cbBuf, pcbNeeded, 1, [&](Packer& p, JOB_INFO_1A* r) {
      r->JobId = job.jobId;
      r->pPrinterName = p.Text(job.printerName);
      r->pMachineName = p.Text(job.machineName);
      r->pUserName = p.Text(job.userName);
      r->pDocument = p.Text(job.document);
      r->pDatatype = p.Text(job.dataType);
      r->pStatus = p.Text(job.statusText);
      r->Status = job.status;
      r->Priority = job.priority;
      r->Position = job.position;
      r->TotalPages = job.totalPages;
      r->PagesPrinted = job.pagesPrinted;
      r->pSubmitted = p.Text(job.submitted);
    });
  });
}

// Level 1 stores the status text first and then carries out Command, so the new text stays even
// when the command fails. Level 0 ignores pJob and only runs the command.
BOOL SetJobA(HANDLE hPrinter, DWORD JobId, DWORD Level, BYTE* pJob, DWORD Command) {
  return NoThrow("SetJobA", FALSE, [&]() -> BOOL {
    if (!hPrinter) return Fail(rh5k::platform::kErrorInvalidHandle);
    PrinterHandle& printer = *Handle(hPrinter);
    if (Level == 1) {
      if (!pJob) return Fail(rh5k::platform::kErrorInvalidParameter);
      JOB_INFO_1A info;
      // No size comes with pJob, so it must point at a whole JOB_INFO_1A. Only pStatus is used
      // from it, and a null one sets an empty text.
      std::memcpy(&info, pJob, sizeof(info));
      if (!rh5k::platform::spool::SetJobStatusText(printer, JobId, TextOf(info.pStatus))) return FALSE;
    } else if (Level != 0) {
      return Fail(rh5k::platform::kErrorInvalidParameter);
    }
    using rh5k::platform::spool::JobCommand;
    switch (Command) {
      // No command is a success. With Level 0 this means the job id is not looked up at all.
      case 0:
        return TRUE;
      case JOB_CONTROL_PAUSE:
        return rh5k::platform::spool::SetJobCommand(printer, JobId, JobCommand::Pause);
      case JOB_CONTROL_RESUME:
        return rh5k::platform::spool::SetJobCommand(printer, JobId, JobCommand::Resume);
      case JOB_CONTROL_CANCEL:
        return rh5k::platform::spool::SetJobCommand(printer, JobId, JobCommand::Cancel);
      case JOB_CONTROL_RESTART:
        return rh5k::platform::spool::SetJobCommand(printer, JobId, JobCommand::Restart);
      case JOB_CONTROL_DELETE:
        return rh5k::platform::spool::SetJobCommand(printer, JobId, JobCommand::Delete);
      case JOB_CONTROL_LAST_PAGE_EJECTED:
        return rh5k::platform::spool::SetJobCommand(printer, JobId, JobCommand::LastPageEjected);
      default:
        return Fail(rh5k::platform::kErrorInvalidPrinterCommand);
    }
  });
}

// The handle is ignored, so the same forms are listed whichever printer is asked about.
BOOL EnumFormsA(HANDLE /*hPrinter*/, DWORD Level, BYTE* pForm, DWORD cbBuf, DWORD* pcbNeeded,
                DWORD* pcReturned) {
  return NoThrow("EnumFormsA", FALSE, [&]() -> BOOL {
    if (pcbNeeded) *pcbNeeded = 0;
    if (pcReturned) *pcReturned = 0;
    if (Level != 1) return Fail(rh5k::platform::kErrorInvalidParameter);
    const std::vector<rh5k::platform::spool::FormInfo1> forms = rh5k::platform::spool::EnumForms();
    const bool packed = PackInto<FORM_INFO_1A>(
        pForm, cbBuf, pcbNeeded, forms.size(), [&](Packer& p, FORM_INFO_1A* r) {
          for (std::size_t i = 0; i < forms.size(); ++i) {
            const rh5k::platform::spool::FormInfo1& f = forms[i];
            r[i].Flags = f.flags;
            r[i].pName = p.Text(f.name);
            r[i].Size = SIZEL{f.cx, f.cy};
            r[i].ImageableArea = RECTL{f.left, f.top, f.right, f.bottom};
          }
        });
    // The count is given only with a filled buffer; after a failure it stays 0. The cast loses
    // nothing, as PackInto has already held the size of all records within a DWORD.
    if (packed && pcReturned) *pcReturned = static_cast<DWORD>(forms.size());
    return packed;
  });
}

// Results travel two ways. FALSE with a last error means the call itself was malformed, while the
// outcome of the named operation goes into *pdwStatus and the call returns TRUE. Callers have to
// look at both.
BOOL XcvDataA(HANDLE hXcv, const char* pszDataName, BYTE* pInputData, DWORD cbInputData,
              BYTE* pOutputData, DWORD cbOutputData, DWORD* pcbOutputNeeded, DWORD* pdwStatus) {
  return NoThrow("XcvDataA", FALSE, [&]() -> BOOL {
    if (pcbOutputNeeded) *pcbOutputNeeded = 0;
    if (!hXcv) return Fail(rh5k::platform::kErrorInvalidHandle);
    if (!pszDataName || !pdwStatus) return Fail(rh5k::platform::kErrorInvalidParameter);
    PrinterHandle& xcv = *Handle(hXcv);
    const std::string_view name = pszDataName;
    if (name == kXcvGetConfigInfo) {
      rh5k::platform::spool::PortDescription port;
      *pdwStatus = rh5k::platform::spool::XcvGetConfigInfo(xcv, port);
      if (*pdwStatus != rh5k::platform::kErrorSuccess) return TRUE;
      // PackInto reports through the last error, so its code is moved into the status. A buffer
      // that is too small thus returns TRUE, with kErrorInsufficientBuffer in *pdwStatus and the
      // size in *pcbOutputNeeded.
      if (!PackInto<PORT_DATA_1A>(pOutputData, cbOutputData, pcbOutputNeeded, 1,
                                  [&](Packer& p, PORT_DATA_1A* r) { FillPort(p, *r, port); })) {
        *pdwStatus = rh5k::platform::GetLastError();
      }
      return TRUE;
    }
    if (name == kXcvConfigPort) {
      // The length is checked before the copy below, which reads a full PORT_DATA_1A.
      if (!pInputData || cbInputData < sizeof(PORT_DATA_1A)) {
        *pdwStatus = rh5k::platform::kErrorInvalidParameter;
        return TRUE;
      }
      PORT_DATA_1A in;
      std::memcpy(&in, pInputData, sizeof(in));
      rh5k::platform::spool::PortDescription port;
      port.portName = TextOf(in.pPortName);
      port.version = in.dwVersion;
      port.protocol = in.dwProtocol;
      port.hostAddress = TextOf(in.pHostAddress);
      port.queue = TextOf(in.pQueue);
      port.portNumber = in.dwPortNumber;
      // Any nonzero value counts as on, while FillPort hands back exactly 1.
      port.snmpEnabled = in.dwSNMPEnabled != 0;
      port.snmpCommunity = TextOf(in.pSNMPCommunity);
      port.snmpDevIndex = in.dwSNMPDevIndex;
      port.doubleSpool = in.dwDoubleSpool != 0;
      *pdwStatus = rh5k::platform::spool::XcvConfigPort(xcv, port);
      return TRUE;
    }
    *pdwStatus = rh5k::platform::kErrorInvalidParameter;
    return TRUE;
  });
}

}  // extern "C"
