// Pages that cannot reach the stream. The worker that meets the failure
// records it (the first message is kept); the engine's thread fails the
// entry point it is in and tells the spooler job why, so whoever prints the
// document can name the page and the cause.
#include <cstdio>

#include "foundation/log.h"
#include "foundation/spool_client.h"
#include "render/pdev.h"
#include "render/threads.h"

namespace {

// The page as the user counts it: the images of a two-colour page are one
// page; an N-up record is a sheet of several pages.
std::string PageName(const PAGE_JOB& job) {
  const DWORD images = job.TwinColorEnable ? 2 : 1;
  const DWORD page = (job.epPageIndex + images - 1) / images;
  char text[64];
  if (job.NUP > 1)
    std::snprintf(text, sizeof text, "page %u (sheet %u)", page, (page + job.NUP - 1) / job.NUP);
  else
    std::snprintf(text, sizeof text, "page %u", page);
  return text;
}

}  // namespace

DWORD Page_ImagesOfRecord(const PAGE_JOB& job) {
  const DWORD images = job.TwinColorEnable ? 2 : 1;
  if (job.NUP > 1) return job.epPageIndex % job.NUP == 0 ? job.NUP * images : 0;
  if (job.TwinColorEnable && job.TwinPageIndex == 0) return 0;  // the red image makes the record
  return images;
}

void Page_RecordFailure(PDEV& pdev, const PAGE_JOB& job, const std::string& cause,
                        DWORD lostImages) {
  const std::string text = PageName(job) + ": " + cause;
  LOG_Print(kLogLevelError, "%s", text.c_str());
  pdev.lostImages.fetch_add(lostImages);
  std::lock_guard lock(pdev.failureMutex);
  if (pdev.failureText.empty()) pdev.failureText = text;
  pdev.pageFailed.store(true);
}

bool Page_JobFailed(PDEV& pdev) {
  if (!pdev.pageFailed.load()) return false;
  if (!pdev.failurePublished) {
    pdev.failurePublished = true;
    std::string text;
    {
      std::lock_guard lock(pdev.failureMutex);
      text = pdev.failureText;
    }
    if (pdev.hPrinter && pdev.jobId != 0 && !rh5k::foundation::spool::SetJobStatusText(pdev.hPrinter, pdev.jobId, text))
      LOG_Print(kLogLevelError, "SetJob status fail, error = %u", rh5k::platform::GetLastError());
  }
  return true;
}

void Page_ClearFailure(PDEV& pdev) {
  std::lock_guard lock(pdev.failureMutex);
  pdev.failureText.clear();
  pdev.pageFailed.store(false);
  pdev.lostImages.store(0);
  pdev.lostStoredPages.clear();
  pdev.failurePublished = false;
}

void Page_CarryFailure(PDEV& from, PDEV& to) {
  std::string text;
  {
    std::lock_guard lock(from.failureMutex);
    text = from.failureText;
  }
  std::lock_guard lock(to.failureMutex);
  to.failureText = std::move(text);
  to.pageFailed.store(from.pageFailed.load());
  to.lostImages.store(from.lostImages.load());
  to.lostStoredPages = from.lostStoredPages;
  to.failurePublished = from.failurePublished;
}
