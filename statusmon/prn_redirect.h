// The status monitor as a job dispatcher: a job file in this driver's
// printer stream goes, unchanged, to one of the installed printers of this
// driver in turn (one that takes A3 when the job's first page needs it), the
// document is noted in a per-printer text file, and the job file is deleted.
#pragma once
#include <string>
#include <string_view>

namespace rh5k::statusmon {

// Where the dispatch notes go: "Dispatch notes" in Common Documents.
std::string DispatchNotesDirectory();
// The note file of a printer, "Fail" for none. A printer name is a file name
// here: '/', '\', '%', control characters and a leading '.' are
// percent-escaped, so no name reaches outside the notes directory.
std::string DispatchNotePath(std::string_view printerName);

}  // namespace rh5k::statusmon

// Dispatches the job file to a printer of this driver; "LastPrinterName" of
// the status file keeps the turn. The job file is deleted in every case.
// Always 1.
int SM_RedirectPRN(const std::string& statusFile, const std::string& jobFile);

// 1 when one of the printer's paper names begins with "A3" (any case), else 0.
int CheckA3Support(const std::string& printerName);
