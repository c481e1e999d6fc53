/*
 * Writes one document to the spooler: Start, then StartPage, Write and EndPage for a page, then
 * End, which passes the finished job to the function set through SetJobDispatch. A failing step
 * logs the system error and returns false; open_ tells the destructor whether a started document
 * still has to be ended and deleted.
 */
#include "statusmon/printer_job.h"

#include <mutex>
#include <utility>

#include "foundation/log.h"
#include "platform/types.h"

namespace rh5k::statusmon {

namespace {

namespace spool = rh5k::platform::spool;

std::mutex gDispatchMutex;
JobDispatch gDispatch;

int LastError() { return static_cast<int>(rh5k::platform::GetLastError()); }

}  // namespace

void SetJobDispatch(JobDispatch dispatch) {
  const std::lock_guard lock(gDispatchMutex);
  gDispatch = std::move(dispatch);
}

PrinterDocument::~PrinterDocument() {
  if (!open_) return;
  // A document that failed half way is not sent: the printer would get a
  // broken job.
  spool::EndDocPrinter(printer_);
  spool::DeleteJob(jobId_);
}

bool PrinterDocument::Start(const std::string& documentName) {
  spool::DocInfo1 doc;
  doc.docName = documentName;
  jobId_ = spool::StartDocPrinter(printer_, doc);
  if (jobId_ == 0) {
    LOG_Print(kLogLevelError, "StartDocPrinter error, code = %d!\n", LastError());
    return false;
  }
  // Set only once there is a job id, so the destructor leaves a document that never started alone.
  open_ = true;
  return true;
}

bool PrinterDocument::StartPage() {
  if (spool::StartPagePrinter(printer_)) return true;
  LOG_Print(kLogLevelError, "StartPagePrinter error, code = %d!\n", LastError());
  return false;
}

bool PrinterDocument::Write(std::span<const std::uint8_t> bytes) {
  DWORD written = 0;
  if (spool::WritePrinter(printer_, bytes.data(), static_cast<DWORD>(bytes.size()), written) &&
      written == bytes.size())
    return true;
  LOG_Print(kLogLevelError, "WritePrinter error, code = %d!\n", LastError());
  return false;
}

bool PrinterDocument::EndPage() {
  if (spool::EndPagePrinter(printer_)) return true;
  LOG_Print(kLogLevelError, "EndPagePrinter error, code = %d!\n", LastError());
  return false;
}

bool PrinterDocument::End() {
  // Cleared before anything can fail, so the destructor does not end the document a second time;
  // the failure branch below deletes the job itself.
  open_ = false;
  if (!spool::EndDocPrinter(printer_)) {
    LOG_Print(kLogLevelError, "EndDocPrinter error, code = %d!\n", LastError());
    spool::DeleteJob(jobId_);
    return false;
  }
  // Copied under the lock but called after its release, so a dispatch function may itself call
  // SetJobDispatch without a deadlock.
  JobDispatch dispatch;
  {
    const std::lock_guard lock(gDispatchMutex);
    dispatch = gDispatch;
  }
  if (dispatch) dispatch(jobId_, printer_.printerName);
  return true;
}

}  // namespace rh5k::statusmon
