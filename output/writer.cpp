// Writing the stream: the spooler-write retry rules and the job's stream state.
#include <algorithm>
#include <thread>

#include "foundation/log.h"
#include "output/stream.h"

namespace rh5k::output {

// Sends a job's byte stream to a sink and tracks how far the job has got. Header, trailer and page
// records go through PrntStream::Write into ENGWRITEPRINTER, which repeats WriteSome until the
// sink has taken everything or failed too often in a row. The header-sent bit ties the calls
// together: Prnt_OpenJob or Prnt_StartPage sets it, Prnt_CloseJob clears it. Page records arrive
// in slots filled elsewhere, and the written-page count picks the next slot of the ring.
bool ByteSink::WriteSome(std::span<const std::uint8_t> data, std::size_t& taken) {
  taken = 0;
  if (!Write(data)) return false;
  taken = data.size();
  return true;
}

bool VectorSink::Write(std::span<const std::uint8_t> data) {
  out_.insert(out_.end(), data.begin(), data.end());
  return true;
}

int ENGWRITEPRINTER(ByteSink* sink, std::span<const std::uint8_t> data, std::size_t& written,
                    const WriteRetry& retry) {
  LOG_FUNCTION();
  written = 0;
  if (!sink) {  // no printer handle: nothing to write to, the data counts as sent
    written = data.size();
    return 1;
  }
  int failures = 0;
  while (written < data.size()) {
    const auto rest = data.subspan(written);
    std::size_t taken = 0;
    // A success that takes nothing would spin for ever; it counts as a failure.
    if (sink->WriteSome(rest, taken) && taken > 0) {
      // The cap keeps written within data.size() even if a sink reports more than it was offered;
      // otherwise the next subspan would start past the end.
      written += std::min(taken, rest.size());
      failures = 0;
      continue;
    }
    ++failures;
    LOG_Print(kLogLevelError, "Write Error %zu / %zu, retry = %d", written, data.size(), failures);
    // Checked before the wait, so the last failure returns at once: with 6 attempts and 500 ms,
    // five waits, about 2.5 s, precede giving up.
    if (failures >= retry.attempts) return 0;
    if (retry.sleep)
      retry.sleep(retry.wait);
    else
      std::this_thread::sleep_for(retry.wait);
  }
  LOG_Print(1, "%zu bytes written", written);
  return 1;
}

PrntStream::PrntStream(ByteSink* sink, WriteRetry retry) : sink_(sink), retry_(std::move(retry)) {}

int PrntStream::Write(std::span<const std::uint8_t> data) {
  std::size_t written = 0;
  if (!ENGWRITEPRINTER(sink_, data, written, retry_) || written != data.size()) {
    lastError_ = PrntError::kWriteFailed;
    return 0;
  }
  return 1;
}

int PrntStream::PJL_WriteStartJobCmdType2(const PrntJobInfo& job) {
  LOG_FUNCTION();
  std::vector<std::uint8_t> header;
  std::string document;
  PrntError why = PrntError::kNone;
  if (!PJL_BuildStartJob(job, header, &document, &why)) {
    lastError_ = why;
    return 0;
  }
  if (!Write(header)) {
    LOG_Print(kLogLevelError, "write start job pjl error!");
    return 0;
  }
  // Stored only after the whole header went out, because the trailer must repeat the name that
  // header carried.
  documentSent_ = std::move(document);
  return 1;
}

int PrntStream::PJL_WriteCloseJobCmdType2(const PrntJobInfo& job) {
  LOG_FUNCTION();
  std::vector<std::uint8_t> trailer;
  PJL_BuildCloseJob(job, documentSent_, trailer);
  if (!Write(trailer)) {
    LOG_Print(kLogLevelError, "write close job pjl error!");
    return 0;
  }
  return 1;
}

int PrntStream::Prnt_OpenJob(const PrntJobInfo& job) {
  LOG_FUNCTION();
  if (headerSent()) {
    LOG_Print(1, "job is start");
    return 1;
  }
  // Prnt_CloseJob leaves the page-started bit set, so a new job drops it here.
  flags_ &= ~(kFlagHeaderSent | kFlagPageStarted);
  // The documents of a job build before the final one go to the job-build
  // spool file: no header, no trailer.
  if (job.jobBuildEnable && !job.finalJobBuildDocument) {
    flags_ |= kFlagHeaderSent;
    return 1;
  }
  if (!PJL_WriteStartJobCmdType2(job)) {
    LOG_Print(kLogLevelError, "PJL_WriteStartJobCmd fail!");
    return 0;
  }
  flags_ |= kFlagHeaderSent;
  return 1;
}

int PrntStream::Prnt_StartPage(const PrntJobInfo& job) {
  LOG_FUNCTION();
  // Job-build settings are not looked at here; an earlier document of a job build gets no header
  // only because Prnt_OpenJob already set the bit.
  if (!headerSent()) {
    if (!PJL_WriteStartJobCmdType2(job)) {
      LOG_Print(kLogLevelError, "PJL_WriteStartJobCmd fail!");
      return 0;
    }
    flags_ |= kFlagHeaderSent;
  }
  flags_ |= kFlagPageStarted;
  return 1;
}

int PrntStream::Prnt_CloseJob(const PrntJobInfo& job, bool jobDeleting) {
  LOG_FUNCTION();
  if (jobDeleting) {
    LOG_Print(1, "Job cancel!");
    lastError_ = PrntError::kJobDeleting;
    return 0;
  }
  if (!headerSent()) {
    LOG_Print(1, "pass close command");
    LOG_Print(1, "resend job end cmd");
  }
  if (!(job.jobBuildEnable && !job.finalJobBuildDocument)) {
    if (!PJL_WriteCloseJobCmdType2(job)) return 0;  // the header bit stays set
  }
  flags_ &= ~kFlagHeaderSent;
  return 1;
}

int PrntStream::Prnt_FlushPage(PrntPageSlot& slot, bool directMode) {
  LOG_FUNCTION();
  if ((slot.flag.load(std::memory_order_acquire) & kPageFlagReady) == 0) {
    LOG_Print(1, "page %u, not yet!", slot.pageIndex);
    lastError_ = PrntError::kNotReady;
    return 0;
  }
  int ok = 1;
  // Outside direct mode, or with continueProc at 0, nothing is written, yet the page is counted
  // and its slot released below.
  if (directMode && slot.continueProc.load(std::memory_order_acquire) != 0) {
    if (slot.record.empty()) {
      lastError_ = PrntError::kNoData;
      ok = 0;
    } else if (!Write(slot.record)) {
      ok = 0;
    }
  }
  LOG_Print(1, "page %u flushed", slot.pageIndex);
  ++pagesWritten_;
  // Swapping with an empty vector gives the page's memory back; clear() would keep the capacity.
  std::vector<std::uint8_t>().swap(slot.record);
  slot.continueProc.store(0, std::memory_order_release);
  // Cleared last with release order, so a thread that reads 0 with acquire also sees the emptied
  // record and continueProc at 0.
  slot.flag.store(0, std::memory_order_release);
  return ok;
}

int PrntStream::Prnt_FlushAllFinishPage(std::span<PrntPageSlot> ring, bool directMode) {
  LOG_FUNCTION();
  int ok = 1;
  for (std::size_t n = 0; n < ring.size(); ++n) {
    // Prnt_FlushPage advances pagesWritten_, which moves this index: with 4 slots and 5 pages
    // written, slot 1 is next. The loop bound limits a call to one round and keeps an empty ring
    // from dividing by zero.
    PrntPageSlot& slot = ring[pagesWritten_ % ring.size()];
    if ((slot.flag.load(std::memory_order_acquire) & kPageFlagReady) == 0) break;
    if (!Prnt_FlushPage(slot, directMode)) ok = 0;
  }
  return ok;
}

}  // namespace rh5k::output
