// The software spool of a job: finished page images stored compressed on
// disk, then released to the stream in the order reverse printing, collated
// copies, duplex and manual duplex need.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "output/stream.h"
#include "pipeline/page_job.h"
#include "platform/types.h"

struct PDEV;

// True when the job's pages go to the software spool instead of the stream.
bool Page_UsesSoftwareSpool(const PDEV& pdev);
// The same for one page, from the settings it was handed over with.
bool Page_UsesSoftwareSpool(const PAGE_JOB& job);
// Document start: the job-build file's path for a job-build job. FALSE when a
// job-build job has no file to write.
BOOL SP_OpenFile(PDEV& pdev);
// Document end: deletes the job's page files (kept for a job build and at
// diagnostic level 2 or more).
void SP_CloseFile(PDEV& pdev);
// Stores a finished page image as the next page file (or job-build record)
// where the page's own settings say. 1/0; result receives black dots and
// data length.
int SP_StorePage(PDEV& pdev, const PAGE_JOB& job, std::span<const std::uint8_t> bits,
                 rh5k::output::PrntPageResult& result);
// Why SP_StorePage failed, for the user.
std::string SP_StoreFailureText(const PAGE_JOB& job, const rh5k::output::PrntPageResult& result);
// Releases stored page images from `start` in the job's order. 1/0.
BOOL SP_FlushFile(PDEV& pdev, DWORD start);
// One stored page image into the stream. 1/0.
BOOL SP_OutputOnePage(PDEV& pdev, DWORD page);
// An empty side of the size and paper of stored page image `page`. 1/0.
BOOL SP_AddBlankPage(PDEV& pdev, DWORD page);
