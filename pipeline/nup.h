// N-up sheets: several reduced pages composed into the cells of one sheet.
// Cells are NUPWidth x NUPHeight pixels (multiples of 32), laid out on a grid
// whose shape depends on N and the data orientation; the sheet itself is an
// entry of the device instance's ring (PAGE_JOB::nupSheet).
#pragma once
#include <cstdint>
#include <span>

#include "pipeline/page_job.h"

// Frame kinds of `NUPBorder`.
inline constexpr DWORD NUP_BORDER_NONE = 0;
inline constexpr DWORD NUP_BORDER_SOLID = 1;
inline constexpr DWORD NUP_BORDER_DASH = 2;

// Cell sizes are kept to whole 32-bit words.
inline constexpr DWORD kNupCellAlign = 32;

struct NupGrid {
  DWORD columns = 0;
  DWORD rows = 0;
};

struct NupCellSize {
  DWORD width = 0;   // NUPWidth
  DWORD height = 0;  // NUPHeight
};

// Columns and rows of a sheet of nup cells for data orientation 1 (portrait)
// or 2. 2-up and 6-up sheets of portrait data are laid out sideways (their
// pages side by side) and turned before output. {0, 0} for an unknown N.
NupGrid NUP_GetGrid(DWORD nup, int orientation);
// Cell size for a printable area of xPhy x yPhy pixels (portrait paper),
// rounded down to multiples of 32. {0, 0} for an unknown N.
NupCellSize NUP_GetCellSize(DWORD nup, int orientation, int xPhy, int yPhy);

// The dash pattern of a dashed frame at a resolution: a dash and a gap of
// 16, 32 or 64 pixels.
std::span<const std::uint8_t> NUP_DashPattern(DWORD resolution);
// Horizontal frame line of width pixels starting at line (bit 7 of its first
// byte). Dashed lines start with a gap.
void NUP_DrawHorzLine(DWORD resolution, std::uint8_t* line, DWORD width, DWORD border);
// Vertical frame line at pixel x over height lines from line y of an image of
// lineBytes a line. Dashed lines start with a dash.
void NUP_DrawVertLine(DWORD resolution, std::uint8_t* image, DWORD x, int height, DWORD lineBytes,
                      DWORD y, DWORD border);

// Centres a 1-bit page (sourceLineBytes a line) in a white target of
// (targetWidth + 7) / 8 bytes a line; at most the target's size is copied.
void NUP_WholeNupFrame(const std::uint8_t* source, DWORD sourceWidth, DWORD sourceHeight,
                       DWORD sourceLineBytes, std::uint8_t* target, DWORD targetWidth,
                       DWORD targetHeight);
// Makes the page a centred cell of NUPWidth x NUPHeight. True on success.
bool NUP_AdjustToWholePage(PAGE_JOB& job);
// Copies the cell-sized page into its place on the sheet. True on success.
bool NUP_ComposeXY(PAGE_JOB& job);
