// Job-build series of `rh5k print -o JobBuild=start|add|finish`: several
// documents collected in one spool file and printed together (two-sided
// across documents) when the series finishes.
#pragma once
#include <string>
#include <string_view>

#include "settings/record.h"

namespace rh5k::print {

enum class JobBuildStep { None, Start, Add, Finish };

// "start", "add" or "finish"; false for anything else.
bool ParseJobBuildStep(std::string_view value, JobBuildStep& step);

// Readies the document for its step: start makes a fresh series file for the
// printer and names it in the shared status file; add and finish need a
// started series. Start switches the queue's job build on (its documents
// join the series until finish); finish names the document the driver
// releases the series on. False with `error` set.
bool PrepareJobBuild(JobBuildStep step, const std::string& printer, ENVIRONMENT& record,
                     std::string& documentName, std::string& error);

// After a finished series printed: its file is removed and the status file
// names none.
void EndJobBuild(JobBuildStep step, const std::string& printer);

}  // namespace rh5k::print
