// Steps that depend on the job as a whole: N-up sheets, blank pages that
// complete a sheet at a change of paper or orientation and at the end of the
// job, and the release of the software spool during and after the job.
#pragma once
#include "pipeline/page_job.h"
#include "platform/types.h"

struct PDEV;

// Page-change check at the start of a page after the first: closes an open
// N-up sheet and, for duplex, the back of a sheet before a new paper.
void Page_CheckAndAddBlankPage(PDEV& pdev);
// After a band: the first copy's stored pages go out while the application
// still draws.
void Page_EarlyRelease(PDEV& pdev);
// Document end, after every page is written: completes the last sheet and
// releases the rest of the software spool.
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
