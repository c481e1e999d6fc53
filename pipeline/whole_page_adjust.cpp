/*
 * Places a 1-bit page image unscaled on a white sheet of the paper's printable size, centred or at
 * the top left. The sheet size comes from Lres_CalPaperSize, with its sides swapped for some
 * orientation and N-up combinations; an image already that size passes through untouched.
 * Otherwise the rows are copied into a new white buffer, which replaces the job's image together
 * with its size fields. Each failure returns 0 before the job's image is replaced.
 */
#include <algorithm>
#include <cstring>
#include <utility>

#include "foundation/bits.h"
#include "foundation/log.h"
#include "pipeline/band.h"
#include "pipeline/band_internal.h"
#include "settings/paper_geometry.h"

namespace {

// Position codes: horizontal = code mod 3, vertical = code / 3; 0 left or
// top, 1 centre, 2 right or bottom.
constexpr int kPositionTopLeft = 0;
constexpr int kPositionCentre = 4;
constexpr int kPositionsPerRow = 3;
constexpr std::int64_t kByteAlign = 8;

bool SwapsWidthAndHeight(const PAGE_JOB& job) {
  const DWORD n = job.NUP;
  return (job.CurrentOri == 2 && (n == 1 || n == 4 || n == 9 || n == 16)) ||
         (job.CurrentOri == 1 && (n == 2 || n == 6));
}

// Offset of an extent in a larger one by position (0 start, 1 centre, 2 end); 0 if negative.
std::int64_t Offset(int position, std::int64_t outer, std::int64_t inner) {
  std::int64_t offset = 0;
  if (position == 1) offset = (outer - inner) / 2;
  if (position == 2) offset = outer - inner;
  // An image larger than the sheet gives a negative offset; clamping it to 0 keeps the image's
  // left or top edge and lets the far side be cropped.
  return std::max<std::int64_t>(offset, 0);
}

}  // namespace

int Band_WholePageAdjust(PAGE_JOB& job) {
  LOG_FUNCTION();
  if (!job.lpRawData) {
    LOG_Print(kLogLevelError, "application image buffer null!");
    return 0;
  }
  if (!rh5k::pipeline::band::HasImage(job)) {
    LOG_Print(kLogLevelError, "page image smaller than %u x %u!", job.fmWidthBytes, job.fmHeight);
    return 0;
  }
  const int position = job.CenterImage ? kPositionCentre : kPositionTopLeft;
  int xPhy = 0, yPhy = 0;
  Lres_CalPaperSize(job.dmPaperSize, static_cast<int>(job.dmPaperWidth),
                    static_cast<int>(job.dmPaperLength), job.CurrentOri,
                    static_cast<int>(job.resolutionCode), kScaleUnity, static_cast<int>(job.NUP),
                    static_cast<int>(job.PageMargin), xPhy, yPhy);
  // A negative size becomes 0 here, so the empty-area check below catches it before any unsigned
  // arithmetic.
  std::int64_t dstW = std::max(xPhy, 0);
  std::int64_t dstH = std::max(yPhy, 0);
  if (SwapsWidthAndHeight(job)) {
    std::swap(dstW, dstH);
    LOG_Print(1, "SWAP w/h");
  }
  LOG_Print(1, "lpJob->CurrentOri = %d", job.CurrentOri);
  LOG_Print(1, "lpJob->dmOrientation = %d", job.dmOrientation);
  LOG_Print(1, "NUP = %d", static_cast<int>(job.NUP));
  LOG_Print(1, "source W = %d", static_cast<int>(job.fmWidth));
  LOG_Print(1, "source H = %d", static_cast<int>(job.fmHeight));
  LOG_Print(1, "DstW = %d", static_cast<int>(dstW));
  LOG_Print(1, "DstH = %d", static_cast<int>(dstH));
  if (dstW == 0 || dstH == 0) {
    LOG_Print(kLogLevelError, "printable area of paper %d is empty!", job.dmPaperSize);
    return 0;
  }
  if (job.fmWidth == dstW && job.fmHeight == dstH) {
    LOG_Print(1, "pass past");
    return 1;
  }

  const std::size_t lineBytes = static_cast<std::size_t>(BytesPerLine1bpp(dstW));
  const std::size_t sheetBytes = lineBytes * static_cast<std::size_t>(dstH);
  PageBuffer sheet;
  if (!sheet.Allocate(sheetBytes)) {
    LOG_Print(kLogLevelError, "lock hMem fail!");
    return 0;
  }
  std::memset(sheet.data(), rh5k::pipeline::band::kWhiteByte, sheetBytes);

  // Rounding x down to a whole byte lets the rows be copied with memcpy, without shifting bits. A
  // 900-pixel image centred on 1000 pixels gets offset 50, then 48, so shiftBytes is 6.
  const std::int64_t dstX =
      Offset(position % kPositionsPerRow, dstW, job.fmWidth) / kByteAlign * kByteAlign;
  const std::int64_t dstY = Offset(position / kPositionsPerRow, dstH, job.fmHeight);
  const auto shiftBytes = static_cast<std::size_t>(dstX / kByteAlign);
  LOG_Print(1, "DstX = %d", static_cast<int>(dstX));
  LOG_Print(1, "DstY = %d", static_cast<int>(dstY));
  LOG_Print(1, "shiftBytes = %d", static_cast<int>(shiftBytes));
  LOG_Print(1, "skip len = %d", static_cast<int>(static_cast<std::size_t>(dstY) * lineBytes));
  LOG_Print(1, "InBand->fmHeight = %d", static_cast<int>(job.fmHeight));

  // Only the image's own bytes are pasted; the bits of its last byte beyond
  // the width stay white.
  const std::size_t imageBytes = std::min<std::size_t>(BytesPerLine1bpp(job.fmWidth), job.fmWidthBytes);
  const std::size_t copyBytes = shiftBytes < lineBytes ? std::min(imageBytes, lineBytes - shiftBytes) : 0;
  // Padding is masked only if the copy reaches the image's true last byte; in a row cropped
  // earlier, the last copied byte holds real pixels that the mask would whiten.
  const bool partialLastByte = job.fmWidth % kBitsPerByte != 0 && copyBytes == BytesPerLine1bpp(job.fmWidth);
  // For a width of 13 the last byte holds 5 pixels, and 0xFF >> 5 gives 0x07, the three unused low
  // bits.
  const auto padBits = static_cast<std::uint8_t>(0xFFu >> (job.fmWidth % 8));
  const std::size_t lines =
      static_cast<std::size_t>(std::clamp<std::int64_t>(dstH - dstY, 0, job.fmHeight));
  // This points into the job's current buffer, so the copying must finish before the new sheet is
  // moved in below.
  const std::uint8_t* source = job.lpRawData.data();
  for (std::size_t k = 0; k < lines && copyBytes > 0; ++k) {
    std::uint8_t* to = sheet.data() + (static_cast<std::size_t>(dstY) + k) * lineBytes + shiftBytes;
    std::memcpy(to, source + k * job.fmWidthBytes, copyBytes);
    if (partialLastByte) to[copyBytes - 1] |= padBits;
  }
  LOG_Print(1, "paste finish.");

  job.lpRawData = std::move(sheet);
  // The size fields must change with the buffer, since fmWidthBytes is the stride used to read its
  // rows.
  job.fmWidth = static_cast<DWORD>(dstW);
  job.fmHeight = static_cast<DWORD>(dstH);
  job.fmWidthBytes = static_cast<DWORD>(lineBytes);
  job.CurPageDataLen = static_cast<DWORD>(sheetBytes);
  LOG_Print(1, "fmWidth = %d", static_cast<int>(job.fmWidth));
  LOG_Print(1, "fmHeight = %d", static_cast<int>(job.fmHeight));
  LOG_Print(1, "fmWidthBytes = %d", static_cast<int>(job.fmWidthBytes));
  LOG_Print(1, "out ret = %d", 1);
  return 1;
}
