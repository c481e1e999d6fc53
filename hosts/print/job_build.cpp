/*
 * Keeps the state of a job-build series around the printing of its documents. PrepareJobBuild runs
 * before a document is printed and EndJobBuild after the last one. Between runs the state lives in
 * two places: the series file's path in the shared status file, and a switch in the queue's
 * printer data. Start sets both, add and finish rely on the recorded path, and the end of the
 * series clears both and removes the file.
 */
#include "hosts/print/job_build.h"

#include <filesystem>
#include <system_error>

#include "foundation/paths.h"
#include "hosts/print/print_job.h"
#include "platform/spooler.h"
#include "platform/profile.h"
#include "platform/text.h"

namespace rh5k::print {

namespace {

constexpr const char* kKeyJobBuild = "Job Build";
// The document name on which the driver releases a series.
constexpr const char* kFinalDocument = "Job Build";
constexpr DWORD kPathChars = 1024;

// A file name of the printer's own: characters that could leave the folder
// or confuse a shell become '_'.
std::string SeriesFileName(const std::string& printer) {
  // A queue called "Office 2/A" gives JobBuild-Office_2_A.spl. Names that differ only in replaced
  // characters share one file name.
  std::string name = "JobBuild-";
  for (unsigned char c : printer)
    name += (std::isalnum(c) || c == '.' || c == '-' || c == '_') ? static_cast<char>(c) : '_';
  return name + ".spl";
}

// The queue's job-build switch (the driver reads it for every document).
bool SetQueueJobBuild(const std::string& printer, bool on, std::string& error) {
  rh5k::platform::spool::PrinterHandle queue;
  // The queue is created if need be, so a series can start on a printer that has not been used
  // yet.
  if (!EnsurePrinter(printer, queue, error)) return false;
  const DWORD rc = on ? rh5k::platform::spool::SetPrinterData(queue, rh5k::platform::spool::kPrinterDataJobBuild,
                                                    rh5k::platform::spool::kTypeDword, {1, 0, 0, 0})
                      : rh5k::platform::spool::DeletePrinterData(queue, rh5k::platform::spool::kPrinterDataJobBuild);
  // Switching off a queue that has no such value is a success, since the wanted state is already
  // there.
  if (rc != rh5k::platform::kErrorSuccess && !(!on && rc == rh5k::platform::kErrorFileNotFound)) {
    error = "cannot switch the job build of '" + printer + "' (error " + std::to_string(rc) + ")";
    return false;
  }
  return true;
}

std::string CurrentSeries(const std::string& statusFile) {
  std::string path;
  rh5k::platform::GetPrivateProfileString(kSectionPrinterInformation, kKeyJobBuild, "", path, kPathChars, statusFile);
  return path;
}

}  // namespace

bool ParseJobBuildStep(std::string_view value, JobBuildStep& step) {
  if (rh5k::platform::text::EqualsNoCase(value, "start")) step = JobBuildStep::Start;
  else if (rh5k::platform::text::EqualsNoCase(value, "add")) step = JobBuildStep::Add;
  else if (rh5k::platform::text::EqualsNoCase(value, "finish")) step = JobBuildStep::Finish;
  else return false;
  return true;
}

bool PrepareJobBuild(JobBuildStep step, const std::string& printer, ENVIRONMENT& record,
                     std::string& documentName, std::string& error) {
  if (step == JobBuildStep::None) return true;
  const std::string statusFile = MISC_SharedSettingsPath();
  if (statusFile.empty()) {
    error = "the shared status file cannot be found";
    return false;
  }
  if (step == JobBuildStep::Start) {
    const std::filesystem::path series =
        std::filesystem::path(statusFile).parent_path() / SeriesFileName(printer);
    std::error_code ec;
    // Removing a file that does not exist sets no error, so only a leftover series that cannot be
    // deleted stops the start.
    std::filesystem::remove(series, ec);
    if (ec) {
      error = "cannot start a job build: " + series.string() + ": " + ec.message();
      return false;
    }
    if (!rh5k::platform::WritePrivateProfileString(kSectionPrinterInformation, kKeyJobBuild, series.string(),
                                         statusFile)) {
      error = "cannot record the job build in " + statusFile;
      return false;
    }
    if (!SetQueueJobBuild(printer, true, error)) return false;
  } else if (CurrentSeries(statusFile).empty()) {
    error = "no job build is started (print its first document with -o JobBuild=start)";
    return false;
  }
  // Reached by each step but None: the document's own record asks for job build as well as the
  // queue.
  record.Set(rh5k::settings::fld::JobBuildEnable, 1);
  if (step == JobBuildStep::Finish) documentName = kFinalDocument;
  return true;
}

void EndJobBuild(JobBuildStep step, const std::string& printer) {
  // Start and add leave the series in place for the documents still to come.
  if (step != JobBuildStep::Finish) return;
  std::string error;
  // The error is dropped on purpose of the cleanup: the file and the status entry are still dealt
  // with when the queue cannot be switched.
  SetQueueJobBuild(printer, false, error);
  const std::string statusFile = MISC_SharedSettingsPath();
  if (statusFile.empty()) return;
  const std::string series = CurrentSeries(statusFile);
  if (!series.empty()) {
    std::error_code ec;
    std::filesystem::remove(series, ec);
  }
  // Overwritten last, because the path of the file to remove was read from this entry just above.
  rh5k::platform::WritePrivateProfileString(kSectionPrinterInformation, kKeyJobBuild, "", statusFile);
}

}  // namespace rh5k::print
