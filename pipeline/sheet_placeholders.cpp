// Stand-ins until N-up sheets and image watermarks arrive.
#include "foundation/log.h"
#include "pipeline/band.h"

int NUP_PrintOneBand(PAGE_JOB& /*job*/) {
  LOG_FUNCTION();
  LOG_Print(kLogLevelError, "N-up sheets are not available");
  return 0;
}

int WM_ApplyImageWaterMark(PAGE_JOB& job) {
  LOG_FUNCTION();
  if (job.wmType == kWatermarkNone || job.wmImage == nullptr) return 1;
  LOG_Print(1, "watermarks are not drawn yet");
  return 1;
}
