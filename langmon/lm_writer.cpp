/*
 * Sends a print job to the port monitor piece by piece and asks the printer for its status in
 * between. PL_StartDocPort resets the state in the Monitor from Instance(). LM_ParseAndWrite then
 * cuts the buffered stream into pieces, lets LM_StatusStep decide whether the pending one may go,
 * and writes it in packets. Bytes the port has not accepted stay in the StreamState, so a later
 * call resumes at the first unsent byte. PL_EndDocPort uses the flags left by these steps to
 * choose the closing sequence, and must run last because it discards the stream.
 */
#include "langmon/lm_writer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "foundation/bytes.h"
#include "foundation/log.h"
#include "foundation/paths.h"
#include "langmon/lm_exchange.h"
#include "langmon/lm_initialize.h"
#include "langmon/lm_parser.h"
#include "langmon/lm_status.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/spooler.h"

namespace rh5k::langmon {

namespace {

// Where simulation keeps the printer's last reply.
std::string SavedReplyPath() { return rh5k::platform::KnownFolder(rh5k::platform::Folder::Root) + "/status.7k"; }

// Only text is upper-cased, so prefix must be given in capitals or it never matches.
bool StartsWithNoCase(const std::string& text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

// Jobs already printed or marked deleted are left out; the job now being sent is still counted,
// which LM_WriteExtraInfo corrects for.
int QueuedJobs(const std::string& printerName) {
  int jobs = 0;
  for (const auto& job : rh5k::platform::spool::EnumJobs(printerName))
    if (!(job.status & (rh5k::platform::spool::kJobStatusPrinted | rh5k::platform::spool::kJobStatusDeleted))) ++jobs;
  return jobs;
}

void Capture(const BYTE* bytes, std::size_t size) {
  std::FILE* file = Instance().capture.get();
  if (file && size) std::fwrite(bytes, 1, size, file);
}

// Nothing of this job will go out any more: the spooler's data is taken
// without being kept so that it can finish the document.
void StopSending(StreamState& s) {
  s.discarding = true;
  // The three counts drop together: a pending left above a zero fill would make a later pass skip
  // the cutting and send stale buffer bytes.
  s.fill = s.pending = s.pageDataLen = 0;
}

// A failure is only logged, since the caller stops sending in either case. The job command is
// tried only once the printer has been opened.
void CancelSpoolerJob() {
  const Monitor& m = Instance();
  rh5k::platform::spool::PrinterHandle printer;
  if (!rh5k::platform::spool::OpenPrinter(m.printerName, printer) ||
      !rh5k::platform::spool::SetJobCommand(printer, m.jobId, rh5k::platform::spool::JobCommand::Cancel))
    LOG_Error(__func__, "cannot cancel job %u, last error %u", m.jobId, rh5k::platform::GetLastError());
}

}  // namespace

// The length test comes first, so a name of kShortPortNameChars or fewer is kPortOther even if it
// begins with a known prefix. Only the beginning is compared and case does not matter.
int LM_GetPortType(const std::string& portName) {
  if (portName.size() <= kShortPortNameChars) return kPortOther;
  if (StartsWithNoCase(portName, "LPT")) return kPortLpt;
  if (StartsWithNoCase(portName, "USB")) return kPortUsb;
  if (StartsWithNoCase(portName, "NUL")) return kPortNul;
  if (StartsWithNoCase(portName, "IP")) return kPortIp;
  return kPortOther;
}

bool LM_IsParsedPort() {
  const Monitor& m = Instance();
  return m.simulate || m.portType == kPortUsb || m.portType == kPortIp || m.portType == kPortNul;
}

// A short write counts as failure too, but written still tells how many bytes went out. A monitor
// without a write function gives 0 with written at zero.
int LM_WritePortNoAlignment(LmPort& port, const BYTE* bytes, DWORD length, DWORD& written) {
  written = 0;
  if (!port.monitor.pfnWritePort) return 0;
  const BOOL ok = port.monitor.pfnWritePort(port.monitorHandle, bytes, length, &written);
  return ok && written == length ? 1 : 0;
}

// Failed writes and replies of the wrong kind are retried up to kStatusQueryAttempts times; a
// failed read ends the query at once. If the attempts run out on replies of another kind, the last
// bytes read are still handed over with result 1, so the parser must be ready for them.
int LM_QueryStatus(LmPort& port, std::vector<BYTE>& reply) {
  Monitor& m = Instance();
  reply.clear();
  if (m.portType != kPortUsb && !m.simulate) {
    LOG_Print(1, "not usb port!");
    return 1;
  }
  LOG_Print(1, "query str = %s", std::string(rh5k::wire::kStatusQuery.substr(rh5k::wire::kStatusQueryTextOffset)).c_str());
  if (m.simulate) {
    LOG_Print(1, "Simulate status read");
    // Simulation replays the reply that a real query saved further down. Both sides depend on
    // logging being enabled; without it, or without the file, reply stays empty and the result is
    // still 1.
    if (LOG_IsEnabled()) {
      if (rh5k::platform::File file{std::fopen(SavedReplyPath().c_str(), "rb")}) {
        reply.resize(rh5k::wire::kReplyMaxBytes);
        reply.resize(std::fread(reply.data(), 1, rh5k::wire::kReplyMaxBytes, file.get()));
      }
    }
    return 1;
  }
  std::vector<BYTE> buffer(rh5k::wire::kReplyMaxBytes + 1, 0);  // room for the terminating zero
  if (m.status.replyOwed) {
    // The answer to an earlier query may have come late: read it away, or the
    // next query would be answered with it.
    DWORD late = 0;
    port.monitor.pfnReadPort(port.monitorHandle, buffer.data(), static_cast<DWORD>(rh5k::wire::kReplyMaxBytes), &late);
    LOG_Print(1, "late reply drained, %u bytes", late);
    // Cleared whatever the drain returned, so one failed read costs a single extra read.
    m.status.replyOwed = false;
  }
  bool readOk = false;
  DWORD got = 0;
  for (int attempt = 0; attempt < kStatusQueryAttempts; ++attempt) {
    DWORD written = 0;
    if (!LM_WritePortNoAlignment(port, reinterpret_cast<const BYTE*>(rh5k::wire::kStatusQuery.data()),
                                 static_cast<DWORD>(rh5k::wire::kStatusQuery.size()), written)) {
      LOG_Error(__func__, "write query command err = %u", rh5k::platform::GetLastError());
      // The error flag stays on the port until a proper status reply clears it below.
      port.flags |= kPortFlagError;
      continue;
    }
    LM_Sleep(kStatusReplyWaitMs);
    got = 0;
    // Zeroed for each attempt so that a short reply is not followed by bytes of the one before.
    std::fill(buffer.begin(), buffer.end(), 0);
    readOk = port.monitor.pfnReadPort(port.monitorHandle, buffer.data(),
                                      static_cast<DWORD>(rh5k::wire::kReplyMaxBytes), &got);
    if (!readOk) {
      // The query went out but its answer was not read; the flag makes the next call drain it
      // before asking again.
      m.status.replyOwed = true;
      break;
    }
    // The count is capped because it indexes buffer below: at most kReplyMaxBytes, which is the
    // extra last element.
    got = std::min<DWORD>(got, rh5k::wire::kReplyMaxBytes);
    if (got >= rh5k::wire::kReplyMinBytes && rh5k::foundation::le::Read<std::uint16_t>(buffer, rh5k::wire::kReplyAtKind) == rh5k::wire::kReplyKindStatus) {
      if (LOG_IsEnabled()) {
        if (rh5k::platform::File file{std::fopen(SavedReplyPath().c_str(), "wb")})
          std::fwrite(buffer.data(), 1, got, file.get());
      }
      port.flags &= ~kPortFlagError;
      break;
    }
    if (got < rh5k::wire::kReplyMinBytes)
      LOG_Error(__func__, "error! no response!");
    else
      LOG_Error(__func__, "not status info! retry!");
  }
  if (!readOk) {
    LOG_Print(1, "Status Err -  sz:%u; err:%u", got, rh5k::platform::GetLastError());
    // Counts failures in a row; the first successful read sets it back to zero.
    ++m.status.failedQueries;
    return 0;
  }
  m.status.failedQueries = 0;
  buffer[got] = 0;
  reply.assign(buffer.begin(), buffer.begin() + got);
  LOG_Print(1, "got bytes = %u", got);
  return 1;
}

// Chooses by stream state whether to ask the printer, pass the piece unasked or hold it, then
// brings the status message up to date. A state not listed in the switch holds the piece without a
// query.
int LM_StatusStep(LmPort& port) {
  Monitor& m = Instance();
  StreamState& s = m.stream;
  const bool continued = LM_TakeContinueSignal();
  bool query = false;
  bool allow = false;
  switch (s.state) {
    case kStartJobCmd:
    case kEndJobCmd:
      query = true;
      break;
    case kRasterImageCmd:
      // In duplex, unless the job is stored, an odd page count passes without a query: pageCount 3
      // goes straight on, pageCount 4 asks the printer.
      if (s.duplex && !s.storeJob && s.pageCount % 2 == 1) {
        LOG_Print(1, "PASS query status");
        allow = true;
      } else {
        query = true;
      }
      break;
    case kRasterImageDataCmd:
    case kDoneJobCmd:
    case kCapabilityCmd:
      allow = true;
      break;
    default:
      break;
  }
  if (s.writeFailed && allow) {
    // The device refused data: what the printer says now decides whether the
    // rest of the piece may follow.
    query = true;
    allow = false;
  }
  int errors = 0;
  std::string text;
  if (query) {
    std::vector<BYTE> reply;
    // Cleared before asking, so one refused write forces one query and not one on every later
    // step.
    s.writeFailed = false;
    if (LM_QueryStatus(port, reply)) {
      errors = LM_ParseStatus(m.status, s, reply, text);
      allow = errors == 0;
    } else {
      allow = true;  // a printer that does not answer does not stop printing
    }
  }
  if (continued) {
    // The user's continue moves the start of the mismatch period later. Emptying both texts makes
    // the comparison below equal, so this step sends no message, and an error that persists is
    // reported as new by the next query.
    m.status.mismatchStart += kMismatchGraceMs;
    text.clear();
    m.lastStatusSent.clear();
  }
  // Only the first kCompareStatusChars characters count as a change. A step without a query has an
  // empty text, so it closes a message left from an earlier step.
  if (text.substr(0, kCompareStatusChars) != m.lastStatusSent.substr(0, kCompareStatusChars)) {
    m.lastStatusSent = text;
    LOG_Print(1, "update status");
    if (errors > 0)
      LM_CallSM(kMsgStatus, text);
    else
      LM_CloseSM();
  }
  return allow ? 1 : 0;
}

// Sends the job count between two kUel sequences and gives up at the first piece that fails.
void LM_WriteExtraInfo(LmPort& port) {
  const Monitor& m = Instance();
  char note[64];
  // One is taken off for the job being sent: 3 queued jobs are reported as 2. The lower bound
  // keeps an empty queue at 0 instead of -1.
  std::snprintf(note, sizeof note, kSpoolerJobsFormat, std::max(QueuedJobs(m.printerName) - 1, 0));
  const std::string_view pieces[] = {rh5k::wire::kUel, note, rh5k::wire::kUel};
  for (std::string_view piece : pieces) {
    DWORD written = 0;
    if (!LM_WritePortNoAlignment(port, reinterpret_cast<const BYTE*>(piece.data()),
                                 static_cast<DWORD>(piece.size()), written)) {
      LOG_Error(__func__, "write err 3");
      return;
    }
  }
}

// Returns 1 when the buffer is used up or needs more data to form a piece, and 0 when a cancel, a
// restart or the port stopped it. totalWritten covers the stream bytes accepted in this call,
// without the note of LM_WriteExtraInfo.
int LM_ParseAndWrite(LmPort& port, DWORD& totalWritten) {
  Monitor& m = Instance();
  StreamState& s = m.stream;
  totalWritten = 0;
  for (;;) {
    if (s.fill == 0) {
      // The job end has gone out completely. noteWritten limits this block to one run per
      // document, and jobFinished is set before the wait so that PL_EndDocPort sends no cancel
      // sequence even if the wait is broken off.
      if (s.state == kDoneJobCmd && !s.noteWritten) {
        LM_WriteExtraInfo(port);
        s.noteWritten = true;
        s.jobFinished = true;
        while (!LM_StatusStep(port)) {
          if (m.status.printerCancel || LM_IsJobCancel() || LM_IsJobRestart()) break;
          LOG_Print(1, "Wait Ready");
          LM_Sleep(kWaitReadyMs);
        }
      }
      return 1;
    }
    LOG_Print(1, "==================================================");
    LOG_Print(1, "g_cpbIndex = %zu", s.fill);
    LOG_Print(1, "g_PageCount = %u", s.pageCount);
    // Cutting needs no spooler call, so a write that completes no piece
    // costs no job lookup.
    if (s.pending == 0 && !LM_ContinuePage(s)) {
      if (!LM_ParseCommandEx(s)) {
        if (s.fill >= s.buffer.size()) {
          // A full buffer that forms no piece never will: the job cannot be
          // sent, and the spooler must not wait on it for ever.
          LOG_Error(__func__, "no command in full buffer, job data dropped");
          s.discarding = true;
          s.fill = 0;
        }
        // An incomplete piece is no error: its bytes stay in the buffer until the next call brings
        // more.
        return 1;
      }
    }
    if (LM_IsJobCancel()) {
      StopSending(s);
      return 0;
    }
    // Unlike a cancel, a restart leaves the buffer and its counts as they are.
    if (LM_IsJobRestart()) return 0;
    if (!LM_StatusStep(port)) {
      LOG_Print(1, "status error!");
      if (m.status.printerCancel) {
        // The printer dropped the job: nothing more of it may go, and the
        // spooler ends it as cancelled instead of holding it for good.
        LOG_Print(1, "firmware cancel job!");
        CancelSpoolerJob();
        StopSending(s);
        return 0;
      }
      // The piece stays pending, so the next pass does not cut again but tests cancel and restart
      // before asking the printer once more.
      continue;
    }

    std::size_t written = 0;
    bool failed = false;
    while (written < s.pending) {
      std::size_t packet = s.pending - written;
      // A packet never runs past the end of the page data. With 700 bytes pending and pageDataLen
      // 200, the first packet has at most 200 bytes; once those are taken, the next may hold the
      // other 500, each still limited by kPacketSize.
      if (s.pageDataLen != 0) packet = std::min(packet, s.pageDataLen);
      packet = std::min(packet, kPacketSize);
      LOG_Print(1, "dwPacketLen = %zu", packet);
      DWORD done = 0;
      const BOOL ok = port.monitor.pfnWritePort(port.monitorHandle, s.buffer.data() + written,
                                                static_cast<DWORD>(packet), &done);
      LM_Sleep(kPacketPauseMs);
      // A monitor reporting more than it was given would push written beyond pending and wrap the
      // subtraction at the top of the loop.
      done = std::min<DWORD>(done, static_cast<DWORD>(packet));
      written += done;
      // Bytes taken by a failing call are counted as well, which is why ok is tested only
      // afterwards. The minimum keeps the unsigned length from wrapping below zero.
      s.pageDataLen -= std::min<std::size_t>(done, s.pageDataLen);
      if (!ok) {
        LOG_Error(__func__, "write error, cancel job!!");
        char item[16];
        std::snprintf(item, sizeof item, "%4d|", kCodeJobCanceled);
        LM_CallSM(kMsgStatus, item);
        // Makes the next LM_StatusStep query the printer even in states that otherwise pass
        // unasked.
        s.writeFailed = true;
        failed = true;
        break;
      }
      if (done == 0) {  // the device took nothing: try again on the next pass
        failed = true;
        break;
      }
    }
    // Must come before LM_ConsumeBytes, as it reads the accepted bytes from the start of the
    // buffer.
    Capture(s.buffer.data(), written);
    LM_ConsumeBytes(s, written);
    totalWritten += static_cast<DWORD>(written);
    LOG_Print(1, "%zu bytes in temp buffer", s.fill);
    LOG_Print(1, "%zu bytes in write buffer", s.pending);
    LOG_Print(1, "%zu bytes write out", written);
    if (s.state == kRasterImageCmd || s.pending == 0) LM_PieceWritten(s);
    // Tested after the bookkeeping, so bytes accepted before the failure are reported and not sent
    // twice.
    if (failed) return 0;
  }
}

void PL_StartDocPort(LmPort& port, const std::string& printerName, DWORD jobId) {
  LOG_FUNCTION();
  Monitor& m = Instance();
  LM_Initialize();
  m.capture.reset();
  if (LOG_IsEnabled()) {
    std::string path;
    if (MISC_GetPathName(path, kMaxPathChars, kTempExtSpl) && !path.empty()) {
      m.capture.reset(std::fopen(path.c_str(), "wb"));
      if (m.capture) LOG_Print(1, "save job data to %s", path.c_str());
    }
  }
  m.portType = LM_GetPortType(port.name);
  LOG_Print(1, "Through %s port R/W", port.name.c_str());
  LOG_Print(1, "Through port PortType = %d", m.portType);
  // The current value serves as the default, so a missing setting leaves simulation as it was.
  m.simulate = rh5k::platform::GetPrivateProfileInt(kSectionDebug, "LMSimulate", m.simulate ? 1 : 0,
                                          m.statusFile) != 0;
  m.printerName = printerName;
  m.jobId = jobId;
  // The new StreamState has to come before the buffer and the state are set, since it replaces
  // both.
  m.stream = StreamState{};
  m.stream.buffer.assign(kStreamBufferSize, 0);
  m.stream.state = kStartJobCmd;
  StatusState& st = m.status;
  st.printerCancel = st.renamed = st.renameSeen = false;
  st.secJobName.clear();
  st.mismatchRunning = false;
  st.replyOwed = false;  // a new document is a new connection
  m.lastStatusSent.clear();
  LM_ExchangeStartDoc(printerName, jobId);
}

// Sends kCancelSequence if a parsed job broke off, kEndSequence if the printer itself cancelled,
// and nothing after a normal end.
void PL_EndDocPort(LmPort& port) {
  LOG_FUNCTION();
  Monitor& m = Instance();
  m.capture.reset();
  const bool parsed = LM_IsParsedPort();
  const bool finished = m.stream.jobFinished;
  m.stream.buffer = std::vector<BYTE>();
  // Data passed straight through was never cut into pieces; only a parsed
  // stream can tell whether its job end went out.
  bool unfinished = parsed && !finished;
  if (unfinished) LOG_Print(1, "not finish job!");
  if (m.status.printerCancel) {
    LOG_Print(1, "firmware cancel job!");
    unfinished = false;
  }
  DWORD written = 0;
  // Copied because the flag is cleared below, before LM_ExchangeEndDoc needs it.
  const bool printerCancel = m.status.printerCancel;
  if (unfinished) {
    LOG_Print(1, "send cancel command!");
    LM_WritePortNoAlignment(port, reinterpret_cast<const BYTE*>(rh5k::wire::kCancelSequence.data()),
                            static_cast<DWORD>(rh5k::wire::kCancelSequence.size()), written);
  } else if (printerCancel) {
    m.status.printerCancel = false;
    LOG_Print(1, "hardware cancel job!");
    LM_WritePortNoAlignment(port, reinterpret_cast<const BYTE*>(rh5k::wire::kEndSequence.data()),
                            static_cast<DWORD>(rh5k::wire::kEndSequence.size()), written);
  }
  LM_ExchangeEndDoc(unfinished || printerCancel);
  m.stream = StreamState{};
  StatusState& st = m.status;
  st.printerCancel = st.renamed = st.renameSeen = false;
  st.secJobName.clear();
  st.mismatchRunning = false;
  LOG_Print(1, "==========================END DOC=======================");
}

}  // namespace rh5k::langmon
