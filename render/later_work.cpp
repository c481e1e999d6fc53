// The direct road until sheet completion, the software spool, N-up sheets and
// watermark images are built: each keeps the job going without them.
#include "foundation/log.h"
#include "render/later_work.h"
#include "render/pdev.h"

bool Page_UsesSoftwareSpool(const PDEV& /*pdev*/) { return false; }

void Page_CheckAndAddBlankPage(PDEV& /*pdev*/) {}

void Page_EarlyRelease(PDEV& /*pdev*/) {}

void Page_CompleteJob(PDEV& pdev) {
  if (pdev.fMySpool) LOG_Print(1, "software spool not taken: pages went out directly");
}

int Page_PrintNUP(PDEV& /*pdev*/, PAGE_JOB& /*job*/) { return 1; }

void NUP_Init(PDEV& /*pdev*/) {}

BOOL SP_OpenFile(PDEV& /*pdev*/) { return TRUE; }

void SP_CloseFile(PDEV& /*pdev*/) {}

BOOL WM_CreateWMFile(PDEV& pdev) {
  LOG_Print(1, "watermark %s: no image yet", pdev.wmName.c_str());
  return TRUE;
}
