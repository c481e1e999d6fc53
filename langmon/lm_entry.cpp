/*
 * Stands between the spooler and a lower port monitor, whose function table it receives at open
 * and calls for the real port work. A document runs as start, writes, end; the start claims the
 * monitor's single document slot, which outlives that call and is given back by the end. Writes on
 * a parsed port pass through the shared stream buffer and LM_ParseAndWrite, those on other ports
 * go straight down. The spooler's handles are raw pointers to records owned by the monitor's port
 * list, so closing a port ends any open document before it frees the record.
 */
#include "langmon/lm_entry.h"

#include <cctype>
#include <cstring>
#include <iterator>

#include "foundation/log.h"
#include "foundation/no_throw.h"
#include "langmon/lm_initialize.h"
#include "langmon/lm_parser.h"
#include "langmon/lm_state.h"
#include "langmon/lm_writer.h"
#include "platform/registry.h"
#include "platform/spooler.h"

namespace rh5k::langmon {

namespace {

using rh5k::platform::mon::PortHandle;

// Sets the last error itself when the handle is null or lacks the signature, so a caller can
// simply return FALSE.
LmPort* CheckedPort(PortHandle handle) {
  auto* port = static_cast<LmPort*>(handle);
  if (port && port->signature == kPortSignature) return port;
  rh5k::platform::SetLastError(rh5k::platform::kErrorInvalidParameter);
  return nullptr;
}

bool SameNameNoCase(const std::string& a, const char* b) {
  const std::size_t n = std::strlen(b);
  if (a.size() != n) return false;
  // The casts matter: tolower is undefined for negative values, which a plain char above 0x7F can
  // be.
  for (std::size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

BOOL Fail(DWORD error) {
  rh5k::platform::SetLastError(error);
  return FALSE;
}

// Lets one document at a time through the whole monitor.
class DocumentSlot {
 public:
  // Polls without a time limit until the flag goes from false to true. A failed exchange stores
  // the value it found in expected, so expected must be set back to false; otherwise the next
  // round would match true and enter while another document holds the slot.
  DocumentSlot() {
    bool expected = false;
    while (!Instance().jobInProgress.compare_exchange_strong(expected, true)) {
      expected = false;
      LM_Sleep(kStartDocWaitMs);
    }
  }
  // Gives the slot back on every early return of the start; after Keep that duty lies with
  // PJLMonEndDocPort.
  ~DocumentSlot() {
    if (!kept_) Instance().jobInProgress = false;
  }
  void Keep() { kept_ = true; }

 private:
  bool kept_ = false;
};

}  // namespace

BOOL PJLMonOpenPortEx(const char* portName, const char* /*printerName*/, PortHandle* handle,
                      const rh5k::platform::mon::MonitorFunctions* portMonitor) {
  LOG_FUNCTION();
  if (!portMonitor || !portMonitor->pfnOpenPort || !portMonitor->pfnStartDocPort ||
      !portMonitor->pfnWritePort || !portMonitor->pfnReadPort || !portMonitor->pfnClosePort) {
    LOG_Error(__func__, "Invalid port monitors passed to OpenPortEx");
    return Fail(rh5k::platform::mon::kErrorInvalidPrintMonitor);
  }
  if (!portName || !handle) return Fail(rh5k::platform::kErrorInvalidParameter);
  Monitor& m = Instance();
  LmPort* port = nullptr;
  {
    // The record goes on the list before the lower open, which runs without the lock. The name is
    // thereby reserved, and a second open of it meanwhile gets the busy error.
    std::lock_guard<std::mutex> hold(m.lock);
    for (const auto& p : m.ports) {
      if (SameNameNoCase(p->name, portName)) {
        LOG_Error(__func__, "ERROR_BUSY");
        return Fail(rh5k::platform::mon::kErrorBusy);
      }
    }
    auto record = std::make_unique<LmPort>();
    record->name = portName;
    // The record stays at its heap address when its owner moves into the list, so this pointer
    // remains good as the handle.
    port = record.get();
    m.ports.push_front(std::move(record));
  }
  PortHandle monitorHandle = nullptr;
  if (!portMonitor->pfnOpenPort(portName, &monitorHandle)) {
    // Read before the logging and the list clean-up, either of which might change the last error.
    const DWORD error = rh5k::platform::GetLastError();
    LOG_Error(__func__, "OpenPort Failed");
    // The spooler never uses a port whose open failed: take it off the list
    // so that the name can be opened again.
    std::lock_guard<std::mutex> hold(m.lock);
    m.ports.remove_if([port](const auto& p) { return p.get() == port; });
    return Fail(error);
  }
  port->monitorHandle = monitorHandle;
  // Later calls use this copy and don't depend on the caller's table staying in place.
  port->monitor = *portMonitor;
  *handle = port;
  return TRUE;
}

BOOL PJLMonStartDocPort(PortHandle handle, const char* printerName, DWORD jobId, DWORD level,
                        const void* docInfo) {
  LOG_FUNCTION();
  Monitor& m = Instance();
  DocumentSlot slot;
  auto* port = static_cast<LmPort*>(handle);
  if (!port || port->signature != kPortSignature || !docInfo || !printerName || !*printerName)
    return Fail(rh5k::platform::kErrorInvalidParameter);
  if (level != 1) return Fail(rh5k::platform::mon::kErrorInvalidLevel);
  if (port->flags & kPortFlagInDocument) return Fail(rh5k::platform::mon::kErrorBusy);

  auto job = std::make_unique<LmJob>();
  job->printerName = printerName;
  // The printer stays open in the job record because PJLMonEndDocPort needs it to send the spooler
  // its job command; a failed start closes it along with the record.
  if (!rh5k::platform::spool::OpenPrinter(printerName, job->printer)) {
    const DWORD error = rh5k::platform::GetLastError();
    LOG_Error(__func__, "OpenPrinter failed for %s, last error %u", printerName, error);
    return Fail(error);
  }
  LOG_Print(1, "OpenPrinter succ.");
  // Set ahead of the lower start and taken back if that fails, so a refused document leaves the
  // port ready for another start.
  port->flags |= kPortFlagInDocument;
  if (!port->monitor.pfnStartDocPort(port->monitorHandle, printerName, jobId, level, docInfo)) {
    const DWORD error = rh5k::platform::GetLastError();
    LOG_Error(__func__, "(pfnStartDocPort) ERR %u", error);
    port->flags &= ~kPortFlagInDocument;
    return Fail(error);
  }
  PL_StartDocPort(*port, printerName, jobId);
  job->flags |= kJobFlagInProgress;
  job->jobId = jobId;
  {
    std::lock_guard<std::mutex> hold(m.lock);
    port->jobs.push_front(std::move(job));
  }
  // No failure return follows, so the slot can pass to the document. Keeping it earlier would let
  // a failed start block all later ones.
  slot.Keep();
  port->startEndEvent.Wait();
  return TRUE;
}

// On a parsed port TRUE means that the data was taken in, not that the printer has it: a failed
// parse or send shows only in kPortFlagError. On other ports the result is that of the lower
// write.
BOOL PL_WritePort(PortHandle handle, const BYTE* buffer, DWORD size, DWORD* written) {
  LOG_FUNCTION();
  if (written) *written = 0;
  LmPort* port = CheckedPort(handle);
  if (!port || !written || (!buffer && size)) return Fail(rh5k::platform::kErrorInvalidParameter);
  Monitor& m = Instance();
  if (!LM_IsParsedPort()) {
    LOG_Print(1, "NOT USB_PORT");
    const BOOL ok = port->monitor.pfnWritePort(port->monitorHandle, buffer, size, written);
    // A port of type kPortLpt reports success even when the lower write fails, and its error flag
    // is cleared as well.
    const BOOL result = ok || m.portType == kPortLpt;
    if (result)
      port->flags &= ~kPortFlagError;
    else
      port->flags |= kPortFlagError;
    return result;
  }
  StreamState& s = m.stream;
  LOG_Print(1, "%u bytes in", size);
  LOG_Print(1, "%zu bytes in temp buffer", s.fill);
  if (s.discarding) {
    *written = size;  // this document can no longer be sent; see LM_ParseAndWrite
    LOG_Print(1, "%u bytes written", *written);
    return TRUE;
  }
  *written = static_cast<DWORD>(LM_AppendToBuffer(s, buffer, size));
  LOG_Print(1, "%u bytes written", *written);
  DWORD sent = 0;
  if (LM_ParseAndWrite(*port, sent)) {
    LOG_Print(1, "clean error flag");
    port->flags &= ~kPortFlagError;
  } else {
    port->flags |= kPortFlagError;
  }
  return TRUE;
}

BOOL PJLMonReadPort(PortHandle handle, BYTE* buffer, DWORD size, DWORD* read) {
  LOG_FUNCTION();
  LmPort* port = CheckedPort(handle);
  if (!port) {
    LOG_Error(__func__, "ERROR_INVALID_PARAMETER");
    return FALSE;
  }
  return port->monitor.pfnReadPort(port->monitorHandle, buffer, size, read);
}

BOOL PJLMonEndDocPort(PortHandle handle) {
  LOG_FUNCTION();
  LmPort* port = CheckedPort(handle);
  if (!port) return FALSE;
  Monitor& m = Instance();
  // Only a document this monitor started has a stream to end and holds the
  // monitor's one document slot.
  const bool inDocument = (port->flags & kPortFlagInDocument) != 0;
  // Runs before the lower monitor's end, while the lower document is still open for whatever the
  // stream has left to send.
  if (inDocument) PL_EndDocPort(*port);
  std::list<std::unique_ptr<LmJob>> done;
  {
    std::lock_guard<std::mutex> hold(m.lock);
    if (port->jobs.empty()) LOG_Print(1, "No jobs?");
  }
  // This function is optional: PJLMonOpenPortEx does not insist on it as it does on the five it
  // checks.
  if (port->monitor.pfnEndDocPort) port->monitor.pfnEndDocPort(port->monitorHandle);
  {
    std::lock_guard<std::mutex> hold(m.lock);
    // The finished job is the newest; older unfinished ones go with it.
    done.splice(done.end(), port->jobs);
  }
  // The jobs were moved to a local list so that these spooler calls run without the lock; the
  // records are freed when the function returns.
  for (auto& job : done)
    rh5k::platform::spool::SetJobCommand(job->printer, job->jobId, rh5k::platform::spool::JobCommand::LastPageEjected);
  port->flags &= ~kPortFlagInDocument;
  port->startEndEvent.Set();
  // Released last, since a waiting PJLMonStartDocPort may go on at once and would get the busy
  // error if this port's flag were still set. Without the condition, an end on an idle port would
  // free the slot held by another port's document.
  if (inDocument) m.jobInProgress = false;
  return TRUE;
}

BOOL PJLMonClosePort(PortHandle handle) {
  LOG_FUNCTION();
  LmPort* port = CheckedPort(handle);
  if (!port) return FALSE;
  Monitor& m = Instance();
  // A document still open is ended as the spooler would have: the printer
  // gets its end (or cancel) and the exchange its job end, and no later
  // document is held back by it.
  if (port->flags & kPortFlagInDocument) PJLMonEndDocPort(handle);
  port->flags &= ~kPortFlagInDocument;
  port->startEndEvent.Set();
  port->monitor.pfnClosePort(port->monitorHandle);
  std::lock_guard<std::mutex> hold(m.lock);
  port->signature = 0;
  // Destroys the record, so neither port nor the spooler's handle may be used afterwards. The
  // lower port had to be closed first, as its handle and function table are kept in the record.
  m.ports.remove_if([port](const auto& p) { return p.get() == port; });
  return TRUE;
}

BOOL PJLMonGetPrinterDataFromPort(PortHandle handle, DWORD controlId, const char* valueName,
                                  const BYTE* in, DWORD inSize, BYTE* out, DWORD outSize,
                                  DWORD* returned) {
  LOG_FUNCTION();
  LmPort* port = CheckedPort(handle);
  if (!port) return FALSE;
  // Control id 0 is refused here, as is a lower monitor that lacks this optional function.
  if (controlId == 0 || !port->monitor.pfnGetPrinterDataFromPort)
    return Fail(rh5k::platform::kErrorInvalidParameter);
  return port->monitor.pfnGetPrinterDataFromPort(port->monitorHandle, controlId, valueName, in,
                                                 inSize, out, outSize, returned);
}

namespace {

// The spooler calls the table's functions as C: an exception stops at the
// table with FALSE and a last error, like any other failure.
template <auto Fn, const char* Name>
struct Exported;

// Takes the argument list from the function's own type, so Call has the same signature and fits
// the table's field without a cast.
template <class... Args, BOOL (*Fn)(Args...), const char* Name>
struct Exported<Fn, Name> {
  static BOOL Call(Args... args) {
    // FALSE alone can't tell an exception from an ordinary failure. The flag stays true only if Fn
    // did not return, so an error that Fn set itself is not overwritten.
    bool threw = true;
    const BOOL result = NoThrow(Name, FALSE, [&]() -> BOOL {
      const BOOL r = Fn(args...);
      threw = false;
      return r;
    });
    if (threw) rh5k::platform::SetLastError(rh5k::platform::kErrorNotEnoughMemory);
    return result;
  }
};

// Named arrays, because a string literal can't be a template argument.
constexpr char kOpenPortExName[] = "PJLMonOpenPortEx";
constexpr char kStartDocPortName[] = "PJLMonStartDocPort";
constexpr char kWritePortName[] = "PL_WritePort";
constexpr char kReadPortName[] = "PJLMonReadPort";
constexpr char kEndDocPortName[] = "PJLMonEndDocPort";
constexpr char kClosePortName[] = "PJLMonClosePort";
constexpr char kGetPrinterDataName[] = "PJLMonGetPrinterDataFromPort";

}  // namespace

rh5k::platform::mon::MonitorTable* LM_InitializePrintMonitor(const char* registryPath) {
  // Built once, on the first call; static storage keeps the returned pointer valid after the
  // function returns.
  static rh5k::platform::mon::MonitorTable table = [] {
    rh5k::platform::mon::MonitorTable t{};
    t.size = rh5k::platform::mon::kMonitorTableSize;
    t.functions.pfnOpenPortEx = Exported<PJLMonOpenPortEx, kOpenPortExName>::Call;
    t.functions.pfnStartDocPort = Exported<PJLMonStartDocPort, kStartDocPortName>::Call;
    t.functions.pfnWritePort = Exported<PL_WritePort, kWritePortName>::Call;
    t.functions.pfnReadPort = Exported<PJLMonReadPort, kReadPortName>::Call;
    t.functions.pfnEndDocPort = Exported<PJLMonEndDocPort, kEndDocPortName>::Call;
    t.functions.pfnClosePort = Exported<PJLMonClosePort, kClosePortName>::Call;
    t.functions.pfnGetPrinterDataFromPort =
        Exported<PJLMonGetPrinterDataFromPort, kGetPrinterDataName>::Call;
    return t;
  }();
  if (!registryPath || !*registryPath) {
    rh5k::platform::SetLastError(rh5k::platform::kErrorInvalidParameter);
    return nullptr;
  }
  LM_Initialize();
  rh5k::platform::RegKey key;
  if (rh5k::platform::RegCreateKey(nullptr, registryPath, key) != rh5k::platform::kErrorSuccess) return nullptr;
  DWORD timeout = 0;
  // The value is read just to see whether it exists: one already there is kept, and the default of
  // 60000 is written only when the read fails. The load fails only if both do.
  if (rh5k::platform::RegQueryDword(key, "EOJTimeout", timeout) != rh5k::platform::kErrorSuccess &&
      rh5k::platform::RegSetDword(key, "EOJTimeout", kDefaultEojTimeoutMs) != rh5k::platform::kErrorSuccess)
    return nullptr;
  return &table;
}

}  // namespace rh5k::langmon

// C linkage and default visibility let the spooler find this function by its plain name in the
// loaded library.
extern "C" __attribute__((visibility("default"))) rh5k::platform::mon::MonitorTable* InitializePrintMonitor(
    const char* registryPath) {
  bool threw = true;
  rh5k::platform::mon::MonitorTable* table =
      NoThrow("InitializePrintMonitor", static_cast<rh5k::platform::mon::MonitorTable*>(nullptr), [&] {
        rh5k::platform::mon::MonitorTable* t = rh5k::langmon::LM_InitializePrintMonitor(registryPath);
        threw = false;
        return t;
      });
  if (threw) rh5k::platform::SetLastError(rh5k::platform::kErrorNotEnoughMemory);
  return table;
}
