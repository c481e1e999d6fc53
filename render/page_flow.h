// The page-level steps behind the document, page and band entry points.
#pragma once
#include <cstdint>

#include "pipeline/page_job.h"
#include "platform/ddi.h"

struct PDEV;

// Paper the job actually prints on.
std::int16_t Page_PaperSizeCheck(const PDEV& pdev);
// Effective duplex for the job's paper; sets DuplexEnable/DuplexMode.
void Page_DuplexEnableCheck(PDEV& pdev);
// The spooler is deleting the job ("Job cancel!!!").
bool Page_IsJobCancel(const PDEV& pdev);

// Counts the page start and opens the page in the stream. 1/0.
BOOL Page_PostPageStart(PDEV& pdev);
// Band count and band buffers for a new page.
void Page_Initializ(PDEV& pdev);
// Origin of the next band; advances the band count.
void Page_UpdateBandCoord(PDEV& pdev, POINTL* pptl);

// Appends the drawn band to the whole-page image(s).
BOOL Page_1BitProcessAndSave(PDEV& pdev);
// Two-colour quality: the 24-bit band split into the black and red grey pages.
BOOL Page_24BitSplitToGrey(PDEV& pdev);
BOOL Page_24BitProcessAndSave(PDEV& pdev, DWORD image);
// Every band buffer back to white.
void Page_FillBandBuffers(PDEV& pdev);

// The finished page (one or two images) into the pipeline. 1/0.
BOOL Page_SendOnePage(PDEV& pdev);
// One blank image (1-up, no watermark) of a page into the pipeline: image 0,
// or 1 for the red image of a two-colour page. 1/0.
BOOL Page_SendBlankPage(PDEV& pdev, DWORD image);
BOOL Page_GetMemPage(PDEV& pdev, PAGE_JOB& job, DWORD image);
// A white 1-bit page of the printable area into job: its size fields and its
// bits. FALSE (logged) when memory is lacking.
BOOL Page_WhiteOneBitBits(const PDEV& pdev, PAGE_JOB& job);
void Page_GetPageSetting(PDEV& pdev, PAGE_JOB& job);
BOOL Page_PrintOneBand(PDEV& pdev, PAGE_JOB&& job);

// Waits until the slot the next page image needs is free, writing ready pages
// meanwhile; stops waiting on cancel.
void Page_WaitForNextSlot(PDEV& pdev);

// Job resources freed at document end; clears the job-started bit.
void Page_ResourceFree(PDEV& pdev);
void NUP_ResourceFree(PDEV& pdev);
