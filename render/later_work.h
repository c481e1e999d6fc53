// Steps whose full forms come with later work: completing sheets with blank
// pages and releasing the software spool, the N-up sheet logic, the spool
// files and the watermark image. Until then they keep the direct road: every
// page goes to the stream as it is finished.
#pragma once
#include "pipeline/page_job.h"
#include "platform/types.h"

struct PDEV;

// The page road: the software spool is not taken yet, whatever fMySpool says.
bool Page_UsesSoftwareSpool(const PDEV& pdev);
// Page-change check at the start of a page after the first: adds nothing yet.
void Page_CheckAndAddBlankPage(PDEV& pdev);
// Early release of spooled pages after a band: nothing is spooled yet.
void Page_EarlyRelease(PDEV& pdev);
// Sheet completion and spool release at document end: nothing yet.
void Page_CompleteJob(PDEV& pdev);
// N-up sheet logic after a page is processed: nothing for 1-up. 1.
int Page_PrintNUP(PDEV& pdev, PAGE_JOB& job);
// N-up sheet set-up at a new sheet: nothing yet.
void NUP_Init(PDEV& pdev);
// Software spool files of the job: nothing to open or close yet. 1.
BOOL SP_OpenFile(PDEV& pdev);
void SP_CloseFile(PDEV& pdev);
// Watermark bitmap for the job: not made yet. 1.
BOOL WM_CreateWMFile(PDEV& pdev);
