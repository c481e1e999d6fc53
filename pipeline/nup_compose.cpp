// One page of an N-up job into its cell of the sheet: cut to the output size,
// framed, centred in a cell and copied to the cell's place. Cells of one
// sheet are written by different image threads; each writes only its own
// bytes of the sheet, so no lock is needed.
#include <algorithm>
#include <chrono>
#include <cstring>

#include "foundation/bits.h"
#include "foundation/log.h"
#include "pipeline/band.h"
#include "pipeline/band_internal.h"
#include "pipeline/nup.h"
#include "settings/layout.h"

namespace {


// Copies n pixels of a source line into a white target line starting at
// pixel dstX; the bits around them stay white.
void CopyLineShifted(const std::uint8_t* source, std::uint8_t* target, DWORD dstX, DWORD n) {
  // Whole bytes go into the pointer and the rest into a shift of 0 to 7: pixel 19 is byte 2 with
  // shift 3.
  std::uint8_t* to = target + dstX / 8;
  const unsigned shift = dstX % 8;
  const DWORD sourceBytes = BytesPerLine1bpp<DWORD>(n);
  const DWORD end = shift + n;  // bit after the last copied pixel, counted from `to`
  // The shift can spill into one more byte than the source has: 16 pixels at shift 3 end at bit
  // 19, so 2 source bytes fill 3 target bytes.
  const DWORD written = BytesPerLine1bpp<DWORD>(end);
  if (shift == 0) {
    std::memcpy(to, source, sourceBytes);
  } else {
    // Marks the bits left of the first pixel, which keep their value: shift 3 gives 0xE0.
    const auto headMask = static_cast<std::uint8_t>(0xFF00u >> shift);
    to[0] = static_cast<std::uint8_t>((to[0] & headMask) | (source[0] >> shift));
    for (DWORD i = 1; i < written; ++i) {
      // At shift 3 the low three bits of the previous source byte become the top three here, and
      // the top five of the current byte follow.
      const unsigned carried = static_cast<unsigned>(source[i - 1]) << (8 - shift);
      // Past the last source byte white bits come in, so the source is not read beyond its pixels.
      const unsigned own = i < sourceBytes ? source[i] >> shift : 0xFFu >> shift;
      to[i] = static_cast<std::uint8_t>(carried | own);
    }
  }
  // Source lines may carry padding, so the bits after the last pixel are made white again: an end
  // of 13 sets 0x07.
  if (end % 8) to[end / 8] |= static_cast<std::uint8_t>(0xFFu >> (end % 8));
}

// Draws on the outermost pixels of the page itself, so the frame covers what was there and moves
// with the page when it is centred.
void DrawFrame(PAGE_JOB& job) {
  if (job.NUPBorder != NUP_BORDER_SOLID && job.NUPBorder != NUP_BORDER_DASH) return;
  // With a size of 0 the subtractions below would wrap to huge unsigned values.
  if (job.fmWidth == 0 || job.fmHeight == 0) return;
  std::uint8_t* image = job.lpRawData.data();
  const DWORD resolution = job.resolutionCode;
  NUP_DrawHorzLine(resolution, image, job.fmWidth, job.NUPBorder);
  NUP_DrawHorzLine(resolution, image + std::size_t{job.fmHeight - 1} * job.fmWidthBytes, job.fmWidth,
                   job.NUPBorder);
  const int height = static_cast<int>(job.fmHeight);
  // The vertical lines come second because they only add black. A dashed horizontal line also
  // writes its white gaps, and starts with one, so drawn later it would wipe out the corner pixel.
  NUP_DrawVertLine(resolution, image, 0, height, job.fmWidthBytes, 0, job.NUPBorder);
  NUP_DrawVertLine(resolution, image, job.fmWidth - 1, height, job.fmWidthBytes, 0, job.NUPBorder);
}

}  // namespace

void NUP_WholeNupFrame(const std::uint8_t* source, DWORD sourceWidth, DWORD sourceHeight,
                       DWORD sourceLineBytes, std::uint8_t* target, DWORD targetWidth,
                       DWORD targetHeight) {
  const auto started = std::chrono::steady_clock::now();
  if (source == nullptr) {
    LOG_Print(kLogLevelError, "srcBuf is NULL");
    return;
  }
  if (target == nullptr) {
    LOG_Print(kLogLevelError, "trgBuf is NULL");
    return;
  }
  // A larger page starts at 0 and loses its right or bottom part. A page 2200 wide in a target
  // 2400 wide starts at pixel 100, which is byte 12 with shift 4.
  const DWORD dstX = targetWidth > sourceWidth ? (targetWidth - sourceWidth) / 2 : 0;
  const DWORD dstY = targetHeight > sourceHeight ? (targetHeight - sourceHeight) / 2 : 0;
  const auto headMask = static_cast<std::uint8_t>(0xFF00u >> (dstX % 8));
  LOG_Print(1, "DstX : %d", static_cast<int>(dstX));
  LOG_Print(1, "DstY : %d", static_cast<int>(dstY));
  LOG_Print(1, "headMask = %x", headMask);

  const DWORD targetLineBytes = BytesPerLine1bpp<DWORD>(targetWidth);
  // The margins are not written again, and CopyLineShifted keeps the bits before its first pixel,
  // so everything has to be white first.
  std::memset(target, 0xFF, std::size_t{targetLineBytes} * targetHeight);
  // The line length limits the count too, so a width larger than the line holds cannot read into
  // the next line.
  const DWORD pixels = std::min({sourceWidth, targetWidth, sourceLineBytes * 8});
  const DWORD lines = std::min(sourceHeight, targetHeight);
  // The shifted copy reads the first source byte unconditionally, so it needs at least one pixel.
  if (pixels > 0) {
    for (DWORD k = 0; k < lines; ++k)
      CopyLineShifted(source + std::size_t{k} * sourceLineBytes,
                      target + std::size_t{dstY + k} * targetLineBytes, dstX, pixels);
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
  LOG_Print(1, "using %f second", elapsed.count());
}

// The cell is built in a buffer of its own and takes the page's place only when complete. A
// failure leaves the page and its geometry as they were.
bool NUP_AdjustToWholePage(PAGE_JOB& job) {
  LOG_FUNCTION();
  if (!job.lpRawData) {
    LOG_Print(kLogLevelError, "page data buffer is NULL!");
    return false;
  }
  const DWORD cellLineBytes = BytesPerLine1bpp<DWORD>(job.NUPWidth);
  PageBuffer cell;
  if (job.NUPWidth == 0 || job.NUPHeight == 0 ||
      !cell.Allocate(std::size_t{cellLineBytes} * job.NUPHeight)) {
    LOG_Print(kLogLevelError, "no cell of %u x %u", job.NUPWidth, job.NUPHeight);
    return false;
  }
  LOG_Print(1, "adjust to x = %d", static_cast<int>(job.NUPWidth));
  LOG_Print(1, "adjust to y = %d", static_cast<int>(job.NUPHeight));
  NUP_WholeNupFrame(job.lpRawData.data(), job.fmWidth, job.fmHeight, job.fmWidthBytes, cell.data(),
                    job.NUPWidth, job.NUPHeight);
  job.lpRawData = std::move(cell);
  job.fmWidth = job.NUPWidth;
  job.fmHeight = job.NUPHeight;
  job.fmWidthBytes = cellLineBytes;
  job.CurPageDataLen = cellLineBytes * job.NUPHeight;
  LOG_Print(1, "ret = %d", 1);
  return true;
}

bool NUP_ComposeXY(PAGE_JOB& job) {
  LOG_FUNCTION();
  // A 1-up page has no sheet to go to, which counts as success.
  if (job.NUP == 1) return true;
  const std::span<const int> layout = Lib_GetNUPLayout(job.CurrentOri, static_cast<int>(job.NUP),
                                                       static_cast<int>(job.NUPLayoutStyle));
  LOG_Print(1, "CurrentOri = %d", job.CurrentOri);
  LOG_Print(1, "NUPLayoutStyle = %d", static_cast<int>(job.NUPLayoutStyle));
  LOG_Print(1, "epPageIndex = %d", static_cast<int>(job.epPageIndex));
  const NupGrid grid = NUP_GetGrid(job.NUP, job.CurrentOri);
  // The position found in the layout is split by the grid's columns, so both must describe the
  // same number of cells. An unknown N has an empty grid and stops here, before the divisions
  // below.
  if (layout.size() != std::size_t{grid.columns} * grid.rows || layout.empty() || job.NUP == 0) {
    LOG_Print(kLogLevelError, "no layout for %d-up", static_cast<int>(job.NUP));
    return false;
  }
  // Page numbers counted from 1 become places counted from 0: in 4-up, pages 1 to 4 give 0 to 3
  // and page 5 gives 0 again. Adding N first keeps page 0 from wrapping below zero.
  const int checkIn = static_cast<int>((job.epPageIndex + job.NUP - 1) % job.NUP);
  LOG_Print(1, "checkIn = %d", checkIn);
  LOG_Print(1, "x_up = %d", static_cast<int>(grid.columns));
  LOG_Print(1, "y_up = %d", static_cast<int>(grid.rows));
  // The layout holds the place number for each cell, row by row, so the index of the match is the
  // cell.
  const auto found = std::find(layout.begin(), layout.end(), checkIn);
  if (found == layout.end()) {
    LOG_Print(kLogLevelError, "page %d has no cell", checkIn);
    return false;
  }
  const auto cell = static_cast<DWORD>(found - layout.begin());
  // Cell 4 of a grid with 3 columns is row 1, column 1.
  const DWORD row = cell / grid.columns;
  const DWORD column = cell % grid.columns;
  LOG_Print(1, "position is [%d][%d] = %d", static_cast<int>(row), static_cast<int>(column), checkIn);

  SheetBuffer* sheet = job.nupSheet;
  if (sheet == nullptr || !sheet->bits ||
      sheet->bits.size() < std::size_t{sheet->widthBytes} * sheet->height) {
    LOG_Print(kLogLevelError, "no N-up sheet for page %u", job.epPageIndex);
    return false;
  }
  if (!rh5k::pipeline::band::HasImage(job)) {
    LOG_Print(kLogLevelError, "page data buffer is NULL!");
    return false;
  }
  const DWORD startY = row * sheet->height / grid.rows;
  // Cells start on whole bytes, so lines are copied without shifting and neighbours share no byte.
  // With 300 bytes a line and 3 columns, column 2 starts at byte 200.
  const DWORD startByte = column * sheet->widthBytes / grid.columns;
  LOG_Print(1, "start x %d", static_cast<int>(startByte * 8));
  LOG_Print(1, "start wBytes %d", static_cast<int>(startByte));
  LOG_Print(1, "start h %d", static_cast<int>(job.fmHeight));
  LOG_Print(1, "start y %d", static_cast<int>(startY));
  // Never past the cell, whatever size the page came with.
  const DWORD bytes = std::min(job.fmWidthBytes, sheet->widthBytes / grid.columns);
  const DWORD lines = std::min(job.fmHeight, sheet->height / grid.rows);
  std::uint8_t* to = sheet->bits.data() + std::size_t{startY} * sheet->widthBytes + startByte;
  const std::uint8_t* from = job.lpRawData.data();
  for (DWORD k = 0; k < lines; ++k, to += sheet->widthBytes, from += job.fmWidthBytes)
    std::memcpy(to, from, bytes);
  return true;
}

// The order matters. Cutting after the frame was drawn would remove its right or bottom line, and
// centring before it would put the frame around the cell instead of the page. Composing comes
// last, as it copies the finished cell.
int NUP_PrintOneBand(PAGE_JOB& job) {
  LOG_FUNCTION();
  const DWORD tw = job.outXPhys;
  const DWORD th = job.outYPhys;
  LOG_Print(1, "lpJob->flag = %x", static_cast<unsigned>(job.ContinueProc));
  LOG_Print(1, "before crop");
  LOG_Print(1, "sw = %d", static_cast<int>(job.fmWidth));
  LOG_Print(1, "sh = %d", static_cast<int>(job.fmHeight));
  LOG_Print(1, "tw = %d", static_cast<int>(tw));
  LOG_Print(1, "th = %d", static_cast<int>(th));
  if (!rh5k::pipeline::band::HasImage(job)) {
    LOG_Print(kLogLevelError, "page data buffer is NULL!");
    return 0;
  }
  if (job.fmWidth > tw || job.fmHeight > th) {
    const DWORD width = std::min(job.fmWidth, tw);
    rh5k::pipeline::band::CropPage(job, width, std::min(job.fmHeight, th), BytesPerLine1bpp<DWORD>(width));
  }
  DrawFrame(job);
  if (!NUP_AdjustToWholePage(job)) {
    LOG_Print(kLogLevelError, "NUP_AdjustToWholePage fail!");
    return 0;
  }
  const bool composed = NUP_ComposeXY(job);
  LOG_Print(1, "lpJob->flag = %x", static_cast<unsigned>(job.ContinueProc));
  LOG_Print(1, "ret = %d", composed ? 1 : 0);
  return composed ? 1 : 0;
}
