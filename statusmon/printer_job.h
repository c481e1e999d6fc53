// A document the status monitor writes to a printer through the spooler
// store (the wake-up job, a redirected job file), page by page; when it ends
// the job goes to the printer. Every failing step logs the system's text
// with the error code and ends the document.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "platform/spooler.h"
#include "platform/types.h"

namespace rh5k::statusmon {

// Hands a spooled job to its printer; set by the program (the spooler's
// part). Without one the job stays in the store.
using JobDispatch = std::function<void(DWORD jobId, const std::string& printer)>;
void SetJobDispatch(JobDispatch dispatch);

class PrinterDocument {
 public:
  explicit PrinterDocument(rh5k::platform::spool::PrinterHandle& printer) : printer_(printer) {}
  ~PrinterDocument();  // a document not ended is ended, unsent, and deleted
  PrinterDocument(const PrinterDocument&) = delete;
  PrinterDocument& operator=(const PrinterDocument&) = delete;

  bool Start(const std::string& documentName);
  bool StartPage();
  bool Write(std::span<const std::uint8_t> bytes);
  bool EndPage();
  // Ends the document and hands the job to its printer.
  bool End();

  DWORD jobId() const { return jobId_; }

 private:
  rh5k::platform::spool::PrinterHandle& printer_;
  DWORD jobId_ = 0;
  bool open_ = false;
};

}  // namespace rh5k::statusmon
