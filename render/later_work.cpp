// The direct road until sheet completion and the software spool are built:
// each keeps the job going without them.
#include "foundation/log.h"
#include "render/later_work.h"
#include "render/pdev.h"

bool Page_UsesSoftwareSpool(const PDEV& /*pdev*/) { return false; }

void Page_CheckAndAddBlankPage(PDEV& /*pdev*/) {}

void Page_EarlyRelease(PDEV& /*pdev*/) {}

void Page_CompleteJob(PDEV& pdev) {
  // An open N-up sheet still holds pages: it must go out.
  NUP_CompleteLastSheet(pdev);
  if (pdev.fMySpool) LOG_Print(1, "software spool not taken: pages went out directly");
}

BOOL SP_OpenFile(PDEV& /*pdev*/) { return TRUE; }

void SP_CloseFile(PDEV& /*pdev*/) {}
