// The image pipeline of one page: from the drawn page image to the 1-bit
// sheet in the printer's polarity. Every step works on the whole page image
// held in the page record, in place where it can. Results are 1/0 (or
// true/false where noted); failures are logged as errors.
#pragma once
#include <cstdint>
#include <span>

#include "pipeline/page_job.h"
#include "pipeline/rotate.h"
#include "pipeline/watermark.h"

// Pause after each whole-page pass, giving the drawing thread the processor.
inline constexpr unsigned kPassPauseMs = 20;
// Sets the pause for the whole process (0: none, as tests want).
void Band_SetPassPause(unsigned milliseconds);

// Scales, halftones, filters and places (or puts into its N-up cell) the
// drawn page; sets ContinueProc for a complete 1-up page.
int Band_PrintOneBandProc(PAGE_JOB& job);
// Printer polarity, 90/180-degree turns, black dots, two-colour pairing.
int Band_EnhanceProc(PAGE_JOB& job);

// Quality processing of an 8-bit grey page: halftone plus an edge mask in black.
bool Band_BorderProc(PAGE_JOB& job);
// Edge mask of a grey image of width x height bytes, in place: a 1-bit image
// (1 = edge) of (width + 7) / 8 bytes a line, packed from the start. Returns
// 1; 0 when the filter lacks memory (the mask then marks no edge).
int MISC_QualityFilter(std::uint8_t* grey, DWORD width, DWORD height);
// 8-bit grey page to 1-bit (1 = white), in place.
bool Band_Gray2Halftone(PAGE_JOB& job);
// Moves lines of an image to a narrower line length in place (source and
// target may be the same buffer).
void Band_CropImage(std::uint8_t* source, DWORD sourceWidth, DWORD sourceHeight,
                    DWORD sourceLineBytes, std::uint8_t* target, DWORD targetWidth,
                    DWORD targetHeight, DWORD targetLineBytes);

// Whole-page transforms.
int Band_ScalePage(PAGE_JOB& job);
int Band_WholePageAdjust(PAGE_JOB& job);
int Band_RotatePage(PAGE_JOB& job, int direction);
int Band_SavePage(PAGE_JOB& job);
void Band_FreePageResource(PAGE_JOB& job);

// The 180-degree turn of a 1-bit image of bytes.size() bytes, in place.
void Band_Rotate180(std::span<std::uint8_t> bytes);
// Inverts every byte, a word at a time.
void Band_Invert(std::span<std::uint8_t> bytes);

// N-up cells, which the sheet logic provides.
int NUP_PrintOneBand(PAGE_JOB& job);
