// The worker threads of a job and the engine thread's side of the hand-over.
//
// Page n of the job always uses slot n % ThreadJBIGMax. The engine's thread
// fills a free slot and starts its image thread; the JBIG thread (or, when it
// is missing, the engine's thread) takes the processed pages in order and
// builds their records; the engine's thread writes them in order and frees
// the slots. A page whose processing failed is handed over without a record,
// so the pages behind it go on.
#include <chrono>
#include <mutex>
#include <system_error>
#include <vector>

#include "foundation/log.h"
#include "pipeline/band.h"
#include "platform/system.h"
#include "render/job_output.h"
#include "render/completion.h"
#include "render/spool.h"
#include "render/page_flow.h"
#include "render/pdev.h"
#include "render/threads.h"

namespace {

using rh5k::output::kPageFlagProcessed;
using rh5k::output::kPageFlagReady;
using rh5k::output::kPageFlagStarted;

constexpr std::uint64_t EndedMark(DWORD pageIndex, bool ok) {
  return std::uint64_t{pageIndex} * 2 + (ok ? 1 : 0);
}

// The red image of a two-colour page is paired with its black image in the
// page's two-colour buffer, so its last step must follow the black one.
bool WaitForBlackImage(PDEV& pdev, std::size_t slot, DWORD redIndex) {
  const std::size_t previous = (slot + pdev.ThreadJBIGMax - 1) % pdev.ThreadJBIGMax;
  const DWORD blackIndex = redIndex - 1;
  while (!pdev.ExitAllThread.load()) {
    const std::uint64_t seen = Page_WakeCount(pdev);
    const std::uint64_t ended = pdev.pageSlots[previous].ended.load(std::memory_order_acquire);
    if ((ended >> 1) == blackIndex) {
      if (ended & 1) return true;
      LOG_Print(kLogLevelError, "page %u: its black image failed", redIndex);
      return false;
    }
    if ((ended >> 1) > blackIndex) return true;
    Page_Nap(pdev, seen);
  }
  return false;
}

// The JBIG step of one page: waits for its image thread, builds the record
// and hands the slot over to the writer. False when the page is not in its
// slot yet.
bool JbigStep(PDEV& pdev, DWORD page) {
  const std::size_t index = page % pdev.ThreadJBIGMax;
  PageSlot& slot = pdev.pageSlots[index];
  rh5k::output::PrntPageSlot& rec = pdev.pageRecords[index];
  if (!slot.hasThread.load(std::memory_order_acquire)) return false;
  if (slot.hImgProcThread.joinable()) slot.hImgProcThread.join();

  PAGE_JOB& job = slot.job;
  bool written = false;
  rec.record.clear();
  // The page's own copy of the spool settings: the engine's thread may be
  // deciding them for the next page meanwhile.
  if ((rec.flag.load(std::memory_order_acquire) & kPageFlagProcessed) == 0) {
    Page_RecordFailure(pdev, job, "its image could not be processed", Page_ImagesOfRecord(job));
  } else if (!Page_PrintNUP(pdev, job)) {
    Page_RecordFailure(pdev, job, "its sheet could not be composed", Page_ImagesOfRecord(job));
  } else if (job.ContinueProc) {
    rh5k::output::PrntPageResult result;
    const std::span<const std::uint8_t> bits(job.lpRawData.data(), job.lpRawData.size());
    if (Page_UsesSoftwareSpool(job)) {
      // Stored, not sent: the record stays empty and the flush only
      // releases the slot.
      if (!SP_StorePage(pdev, job, bits, result))
        Page_RecordFailure(pdev, job, SP_StoreFailureText(job, result), Page_ImagesOfRecord(job));
    } else {
      written = rh5k::output::Prnt_WriteOneBandData(BuildPageInfo(job), bits, rec.record, &result) != 0;
      pdev.totalPages.fetch_add(1);
      if (!written)
        Page_RecordFailure(pdev, job,
                           std::string("it could not be written: ") + rh5k::output::PrntErrorText(result.error),
                           Page_ImagesOfRecord(job));
    }
    job.BlackDotCount = result.blackDots;
    job.compressedLen = result.dataLen;
  }
  job.lpRawData.reset();
  rec.pageIndex = job.epPageIndex;
  slot.hasThread.store(false, std::memory_order_release);
  if (written) rec.continueProc.store(1, std::memory_order_release);
  rec.flag.fetch_or(kPageFlagReady, std::memory_order_release);
  pdev.jbigNextPage.store(page + 1);
  Page_Wake(pdev);
  LOG_Print(1, "next page is #%u", page + 1);
  return true;
}

// Without a running JBIG thread the engine's thread takes its steps, so no
// page waits for a thread that is not there.
void RunJbigStepsInline(PDEV& pdev) {
  if (!pdev.EnableThreadJBIG || pdev.jbigRunning.load() || pdev.ExitAllThread.load()) return;
  while (JbigStep(pdev, pdev.jbigNextPage.load())) {
  }
}

}  // namespace

void Page_Wake(PDEV& pdev) {
  {
    std::lock_guard lock(pdev.wakeMutex);
    ++pdev.wakeEpoch;
  }
  pdev.wakeCv.notify_all();
}

std::uint64_t Page_WakeCount(PDEV& pdev) {
  std::lock_guard lock(pdev.wakeMutex);
  return pdev.wakeEpoch;
}

void Page_Nap(PDEV& pdev, std::uint64_t seen) {
  std::unique_lock lock(pdev.wakeMutex);
  pdev.wakeCv.wait_for(lock, std::chrono::milliseconds(kThreadPollMs), [&] { return pdev.wakeEpoch != seen; });
}

bool Page_WaitForSlot(PDEV& pdev, std::size_t index) {
  while (Page_SlotBusy(pdev, index)) {
    const std::uint64_t seen = Page_WakeCount(pdev);
    Page_FlushReadyPages(pdev);
    RunJbigStepsInline(pdev);
    Page_FlushReadyPages(pdev);
    if (!Page_SlotBusy(pdev, index)) break;
    if (pdev.ExitAllThread.load()) return false;
    Page_Nap(pdev, seen);
    if (Page_IsJobCancel(pdev)) {
      LOG_Print(1, "Job cancel!");
      pdev.ExitAllThread.store(true);
      return false;
    }
  }
  return true;
}

void Page_WaitForNextSlot(PDEV& pdev) {
  Page_WaitForSlot(pdev, (pdev.m_JobData.m_CurPage + pdev.ImageNumOfPage - 1) % pdev.ThreadJBIGMax);
}

PDEV::~PDEV() { Page_StopWorkers(*this); }

bool Page_SlotBusy(PDEV& pdev, std::size_t index) {
  const PageSlot& slot = pdev.pageSlots[index];
  const rh5k::output::PrntPageSlot& rec = pdev.pageRecords[index];
  // In this order: the later tests are only safe once the earlier say the
  // workers are done with the slot.
  if (slot.hasThread.load(std::memory_order_acquire)) return true;
  if (rec.flag.load(std::memory_order_acquire) != 0) return true;
  return !slot.job.lpRawData.empty() || !rec.record.empty();
}

// Writes the record of a ready slot and releases the slot. A record the
// spooler does not take fails its page, which leaves the trailer's total.
int Page_FlushSlot(PDEV& pdev, std::size_t index) {
  if (!pdev.output) return 1;
  rh5k::output::PrntStream& stream = pdev.output->stream;
  rh5k::output::PrntPageSlot& rec = pdev.pageRecords[index];
  const bool direct = !Page_UsesSoftwareSpool(pdev);
  const bool sending = direct && rec.continueProc.load(std::memory_order_acquire) != 0;
  if (stream.Prnt_FlushPage(rec, direct)) return 1;
  if (sending) {
    // The slot keeps its page until the next page takes it.
    const PAGE_JOB& job = pdev.pageSlots[index].job;
    Page_RecordFailure(pdev, job,
                       std::string("it could not be sent to the spooler: ") +
                           rh5k::output::PrntErrorText(stream.lastError()),
                       Page_ImagesOfRecord(job));
  }
  return 0;
}

int Page_FlushReadyPages(PDEV& pdev) {
  if (!pdev.output) return 1;
  int ok = 1;
  // In page order, up to a whole ring, stopping at the first page not ready.
  for (std::size_t n = 0; n < pdev.ThreadJBIGMax; ++n) {
    const std::size_t index = pdev.output->stream.pagesWritten() % pdev.ThreadJBIGMax;
    if ((pdev.pageRecords[index].flag.load(std::memory_order_acquire) & kPageFlagReady) == 0) break;
    if (!Page_FlushSlot(pdev, index)) ok = 0;
  }
  return ok;
}

void Page_CreateProcThread(PDEV& pdev) {
  if (!pdev.EnableThreadJBIG) {
    LOG_Print(1, "jbig thread disable");
    return;
  }
  if (pdev.jbigRunning.load()) return;
  if (pdev.JobBuildEnable && pdev.FlushJobBuildData) {
    LOG_Print(1, "jbig thread is running");
    return;
  }
  if (pdev.ExitAllThread.load()) return;  // the job is ending: nothing would be taken
  if (pdev.jbigThread.joinable()) pdev.jbigThread.join();  // one that has ended
  LOG_Print(1, "Page_CreateAllThread:: CreateThread, THREAD_JBIGProcThread");
  pdev.jbigRunning.store(true);
  try {
    pdev.jbigThread = std::thread(THREAD_JBIGProcThread, &pdev, pdev.jbigNextPage.load());
  } catch (const std::system_error&) {
    pdev.jbigRunning.store(false);
    LOG_Print(kLogLevelError, "CreateThread for JBIG fail!");
  }
}

BOOL THREAD_PrintOneBand(PDEV& pdev, PAGE_JOB&& job) {
  LOG_FUNCTION();
  if (job.lpRawData.empty()) {
    LOG_Print(kLogLevelError, "page data NULL");
    return FALSE;
  }
  const std::size_t index = pdev.m_JobData.m_CurPage % pdev.ThreadJBIGMax;
  LOG_Print(1, "Using %zu memory", index);
  if (!Page_WaitForSlot(pdev, index)) return FALSE;
  PageSlot& slot = pdev.pageSlots[index];
  slot.job = std::move(job);
  try {
    slot.hImgProcThread = std::thread(THREAD_ImageProcThread, &pdev, index);
  } catch (const std::system_error&) {
    // No thread to be had: process the page here rather than leave it waiting.
    LOG_Print(kLogLevelError, "hImgProcThread NULL");
    THREAD_ImageProcThread(&pdev, index);
  }
  slot.hasThread.store(true, std::memory_order_release);
  Page_Wake(pdev);
  ++pdev.m_JobData.m_CurPage;
  LOG_Print(1, "got new page, set page into %zu buffer", index);
  return TRUE;
}

void THREAD_ImageProcThread(PDEV* pdev, std::size_t index) {
  PageSlot& slot = pdev->pageSlots[index];
  rh5k::output::PrntPageSlot& rec = pdev->pageRecords[index];
  PAGE_JOB& job = slot.job;
  rec.flag.store(kPageFlagStarted, std::memory_order_release);
  bool ok = Band_PrintOneBandProc(job) != 0;
  if (ok && job.NUP < 2 && job.ContinueProc) {
    if (job.TwinColorEnable && job.TwinPageIndex == 1)
      ok = WaitForBlackImage(*pdev, index, job.epPageIndex);
    if (ok && !Band_EnhanceProc(job)) {
      LOG_Print(kLogLevelError, "Band_EnhanceProc fail!");
      ok = false;
    }
  }
  if (ok) {
    rec.flag.fetch_or(kPageFlagProcessed, std::memory_order_release);
    LOG_Print(1, "image process done.");
  }
  slot.ended.store(EndedMark(job.epPageIndex, ok), std::memory_order_release);
  Page_Wake(*pdev);
}

void THREAD_JBIGProcThread(PDEV* pdev, DWORD firstPage) {
  DWORD page = firstPage;
  DWORD announced = 0;
  while (!pdev->ExitAllThread.load()) {
    const std::uint64_t seen = Page_WakeCount(*pdev);
    if (JbigStep(*pdev, page)) {
      ++page;
      continue;
    }
    if (announced != page + 1) {
      LOG_Print(1, "wait page #%u create", page);
      announced = page + 1;
    }
    Page_Nap(*pdev, seen);
  }
  pdev->jbigRunning.store(false);
}

BOOL Page_PrintOneBand(PDEV& pdev, PAGE_JOB&& job) {
  LOG_FUNCTION();
  if (pdev.EnableThreadJBIG) {
    if (!THREAD_PrintOneBand(pdev, std::move(job))) {
      LOG_Print(kLogLevelError, "THREAD_PrintOneBand fail!");
      return FALSE;
    }
    return TRUE;
  }
  // Inline: the same steps on the engine's thread, the page written at once.
  const DWORD page = pdev.m_JobData.m_CurPage;
  const std::size_t index = page % pdev.ThreadJBIGMax;
  if (!Page_WaitForSlot(pdev, index)) return FALSE;
  PageSlot& slot = pdev.pageSlots[index];
  rh5k::output::PrntPageSlot& rec = pdev.pageRecords[index];
  slot.job = std::move(job);
  PAGE_JOB& j = slot.job;
  rec.flag.store(kPageFlagStarted);
  bool ok = Band_PrintOneBandProc(j) != 0;
  if (ok && j.NUP < 2 && j.ContinueProc && !Band_EnhanceProc(j)) {
    LOG_Print(kLogLevelError, "Band_EnhanceProc fail!");
    ok = false;
  }
  if (ok) rec.flag.fetch_or(kPageFlagProcessed);
  slot.hasThread.store(true);  // no thread: the step below only takes the page
  pdev.jbigNextPage.store(page);
  JbigStep(pdev, page);
  ++pdev.m_JobData.m_CurPage;
  const int flushed = Page_FlushSlot(pdev, index);
  return ok && flushed && !pdev.pageFailed.load() ? TRUE : FALSE;
}

void Page_TerminateThread(PDEV& pdev) {
  LOG_FUNCTION();
  if (!pdev.EnableThreadJBIG) return;
  while (pdev.output) {
    const std::uint64_t seen = Page_WakeCount(pdev);
    const std::size_t index = pdev.output->stream.pagesWritten() % pdev.ThreadJBIGMax;
    if (!Page_SlotBusy(pdev, index)) break;  // everything is written
    if (pdev.pageRecords[index].flag.load(std::memory_order_acquire) & kPageFlagReady) {
      Page_FlushReadyPages(pdev);
      continue;
    }
    LOG_Print(1, "wait page %zu do image process", index);
    RunJbigStepsInline(pdev);
    if (pdev.ExitAllThread.load() && !pdev.jbigRunning.load()) break;  // nobody finishes it
    if (Page_IsJobCancel(pdev)) {
      LOG_Print(1, "Job cancel!");
      pdev.ExitAllThread.store(true);
      break;
    }
    Page_Nap(pdev, seen);
  }
  if (pdev.ExitAllThread.load() && pdev.jbigThread.joinable()) {
    LOG_Print(1, "Terminate All Thread start!");
    pdev.jbigThread.join();
    LOG_Print(1, "Terminate All Thread end!");
  }
}

void Page_StopWorkers(PDEV& pdev) {
  pdev.ExitAllThread.store(true);
  Page_Wake(pdev);
  if (pdev.jbigThread.joinable()) pdev.jbigThread.join();
  pdev.jbigRunning.store(false);
  for (PageSlot& slot : pdev.pageSlots)
    if (slot.hImgProcThread.joinable()) slot.hImgProcThread.join();
  Page_ClearSlots(pdev);
}

void Page_ClearSlots(PDEV& pdev) {
  for (std::size_t i = 0; i < kThreadJBIGMaxLimit; ++i) {
    PageSlot& slot = pdev.pageSlots[i];
    slot.job = PAGE_JOB{};
    slot.hasThread.store(false);
    slot.ended.store(0);
    rh5k::output::PrntPageSlot& rec = pdev.pageRecords[i];
    std::vector<std::uint8_t>().swap(rec.record);
    rec.pageIndex = 0;
    rec.continueProc.store(0);
    rec.flag.store(0);
  }
}
