/*
 * Frees a job's page buffer, if it holds one, and leaves the size fields as they were.
 */
#include "foundation/log.h"
#include "pipeline/band.h"

void Band_FreePageResource(PAGE_JOB& job) {
  LOG_FUNCTION();
  if (!job.lpRawData) return;
  LOG_Print(1, "free page %d memory", static_cast<int>(job.epPageIndex));
  job.lpRawData.reset();
}
