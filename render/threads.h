// The worker threads of a job: one image thread per page in flight, one JBIG
// thread compressing pages in order, and the engine's thread writing them.
// Hand-over is through the slot flags (rh5k::output::kPageFlag*), each set last.
#pragma once
#include <cstddef>
#include <string>

#include "pipeline/page_job.h"
#include "platform/types.h"

struct PDEV;

inline constexpr DWORD kThreadPollMs = 20;

// A page changed hands: wakes every thread waiting in Page_Nap.
void Page_Wake(PDEV& pdev);
// The wake-ups so far: read before looking, then passed to Page_Nap.
std::uint64_t Page_WakeCount(PDEV& pdev);
// Waits kThreadPollMs, or less when a wake-up came after `seen` was read.
void Page_Nap(PDEV& pdev, std::uint64_t seen);

// Starts the job's JBIG thread unless it runs, threads are off, or this is
// the final document of a job build.
void Page_CreateProcThread(PDEV& pdev);
// Puts a page into its slot and starts its image thread. 1/0.
BOOL THREAD_PrintOneBand(PDEV& pdev, PAGE_JOB&& job);
void THREAD_ImageProcThread(PDEV* pdev, std::size_t slot);
void THREAD_JBIGProcThread(PDEV* pdev, DWORD firstPage);
// Writes every processed page in order; with ExitAllThread set, then stops the
// JBIG thread.
void Page_TerminateThread(PDEV& pdev);
// Stops every worker of the instance, waits for them, and empties the ring;
// pages still in it are dropped.
void Page_StopWorkers(PDEV& pdev);
// Empties the ring (no thread may be running).
void Page_ClearSlots(PDEV& pdev);

// Waits until the slot is free, writing ready pages meanwhile (and taking
// the JBIG steps when no JBIG thread runs). False when the job is cancelled
// or its workers were stopped.
bool Page_WaitForSlot(PDEV& pdev, std::size_t slot);

// Failed pages (page_failure.cpp). Records a page that cannot reach the
// stream: the first cause is kept for the user, lostImages are page images
// the trailer no longer counts. Any thread.
void Page_RecordFailure(PDEV& pdev, const PAGE_JOB& job, const std::string& cause,
                        DWORD lostImages);
// Page images a record made at this page stands for (0 when another image
// of the page or sheet makes the record).
DWORD Page_ImagesOfRecord(const PAGE_JOB& job);
// The engine's thread: true when a page of the job failed; the first time it
// also gives the cause to the spooler job as its status text.
bool Page_JobFailed(PDEV& pdev);
void Page_ClearFailure(PDEV& pdev);
void Page_CarryFailure(PDEV& from, PDEV& to);

// A slot still holds a page (thread, flags, bits or record).
bool Page_SlotBusy(PDEV& pdev, std::size_t slot);
// Writes the ready pages in order. 1, or 0 when a write failed.
int Page_FlushReadyPages(PDEV& pdev);
// Writes the record of one ready slot; a write the spooler refuses fails the
// page. 1, or 0 when the page was not written.
int Page_FlushSlot(PDEV& pdev, std::size_t index);
