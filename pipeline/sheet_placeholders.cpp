// Stand-in until image watermarks arrive.
#include "foundation/log.h"
#include "pipeline/band.h"

// Returns 1 with or without a watermark, and the page passes through unchanged.
int WM_ApplyImageWaterMark(PAGE_JOB& job) {
  LOG_FUNCTION();
  if (job.wmType == kWatermarkNone || job.wmImage == nullptr) return 1;
  LOG_Print(1, "watermarks are not drawn yet");
  return 1;
}
