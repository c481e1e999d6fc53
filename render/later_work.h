// Steps whose full forms come with later work: completing sheets with blank
// pages and releasing the software spool, and the spool files. Until then
// they keep the direct road: every page goes to the stream as it is finished.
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
// Sheet completion and spool release at document end: only an open N-up
// sheet is completed yet.
void Page_CompleteJob(PDEV& pdev);

// N-up sheets (nup_sheet.cpp).
// After a page's image processing: at the last cell of a sheet the sheet
// becomes the page, placed and made ready for output (ContinueProc). Nothing
// for 1-up or an unfinished sheet. 1; 0 on failure.
int Page_PrintNUP(PDEV& pdev, PAGE_JOB& job);
// The sheet buffer of the current ring entry, white, sized for the paper;
// sets NUPWidth/NUPHeight. 1; 0 when it cannot be allocated.
int NUP_Init(PDEV& pdev);
// One blank page (no frame, no watermark) into the pipeline.
void Page_AddBlankNUP(PDEV& pdev);
// Blank pages up to the end of an open sheet, then waits until they are written.
void NUP_CompleteLastSheet(PDEV& pdev);
// Software spool files of the job: nothing to open or close yet. 1.
BOOL SP_OpenFile(PDEV& pdev);
void SP_CloseFile(PDEV& pdev);
