// Prints a document through the rendering driver the way the graphics engine
// of a desktop system would: a spooler job, one driver instance per paper
// and orientation (ResetDC between pages that change them), every page drawn
// band by band into the driver's surface, the stream left in the job.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "hosts/documents/page_source.h"
#include "platform/spooler.h"
#include "platform/types.h"
#include "settings/record.h"

namespace rh5k::print {

// The print queue used when the caller names none; created on first use.
inline constexpr const char* kDefaultPrinter = "rh5k";
inline constexpr const char* kDefaultPort = "FILE:";

struct PageProgress {
  int page = 0;             // 1-based, just drawn
  int pages = 0;            // in the document
  std::uint64_t bytes = 0;  // of the stream so far
};

struct PrintRequest {
  std::filesystem::path document;
  // Pages drawn instead of the document's when set (documentName then
  // names the job).
  std::shared_ptr<documents::PageSource> pages;
  ENVIRONMENT settings;            // the application's settings for the job
  bool paperFromDocument = true;   // each page's own size and orientation
  std::string printerName = kDefaultPrinter;
  std::string driverPath;          // empty: DefaultDriverPath()
  std::string documentName;        // empty: the document's file name
  std::function<void(const PageProgress&)> progress;
};

// Opens the print queue, creating it (on the default file port) when it is new.
bool EnsurePrinter(const std::string& name, rh5k::platform::spool::PrinterHandle& handle, std::string& error);

enum class PrintStatus {
  Ok,
  BadInput,   // the document cannot be read or a page cannot be drawn
  Failed,     // the driver, the spooler or the system failed
  Cancelled,  // the job was cancelled or interrupted
};

struct PrintResult {
  PrintStatus status = PrintStatus::Failed;
  std::string error;           // what went wrong, for the user
  DWORD jobId = 0;
  std::string dataPath;        // the job's stream in the spooler store
  int pagesInDocument = 0;
  int pagesDrawn = 0;
  std::uint64_t bytes = 0;
  double seconds = 0;
};

PrintResult RunPrintJob(const PrintRequest& request);

}  // namespace rh5k::print
