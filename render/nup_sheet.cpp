// The device side of N-up sheets: a sheet buffer of the ring for each new
// sheet, the finished sheet turned into an ordinary page at its last cell,
// and blank pages that fill the open sheet when the job ends.
#include <algorithm>
#include <cstring>

#include "foundation/bits.h"
#include "foundation/log.h"
#include "pipeline/band.h"
#include "pipeline/nup.h"
#include "render/completion.h"
#include "render/page_flow.h"
#include "render/pdev.h"
#include "render/threads.h"
#include "settings/paper_geometry.h"

namespace {

constexpr int kUnityScale = 1000;
constexpr std::uint8_t kWhite = 0xFF;

}  // namespace

int NUP_Init(PDEV& pdev) {
  LOG_FUNCTION();
  int xPhy = 0, yPhy = 0;
  Lres_CalPaperSize(pdev.WorkPaperSize, pdev.env.Get(rh5k::settings::fld::dmPaperWidth),
                    pdev.env.Get(rh5k::settings::fld::dmPaperLength), pdev.dataOrientation,
                    static_cast<int>(pdev.resolutionCode), kUnityScale, 1,
                    static_cast<int>(pdev.PageMargin), xPhy, yPhy);
  LOG_Print(1, "whole page x = %d, 001", xPhy);
  LOG_Print(1, "whole page y = %d", yPhy);
  LOG_Print(1, "BookletMode = %d", pdev.BookletMode);
  LOG_Print(1, "DuplexEnable = %d", pdev.DuplexEnable);
  LOG_Print(1, "orientation = %d", pdev.dataOrientation);
  if (pdev.nupRingIdx < 0) return 0;
  SheetBuffer& sheet = pdev.nupRing[static_cast<std::size_t>(pdev.nupRingIdx)];

  // The size is worked out for every sheet: a sheet left from an earlier
  // paper or orientation must not be reused at its old size.
  const NupCellSize cell = NUP_GetCellSize(pdev.NUP, pdev.dataOrientation, xPhy, yPhy);
  const NupGrid grid = NUP_GetGrid(pdev.NUP, pdev.dataOrientation);
  pdev.NUPWidth = cell.width;
  pdev.NUPHeight = cell.height;
  LOG_Print(1, "NUPWidth = %d", static_cast<int>(cell.width));
  LOG_Print(1, "NUPHeight = %d", static_cast<int>(cell.height));
  const DWORD widthBytes = grid.columns * cell.width / kNupCellAlign * 4;
  const DWORD height = grid.rows * cell.height;
  LOG_Print(1, "%dUP width bytes = %d", static_cast<int>(pdev.NUP), static_cast<int>(widthBytes));
  LOG_Print(1, "%dUP h = %d", static_cast<int>(pdev.NUP), static_cast<int>(height));
  const std::size_t bytes = std::size_t{widthBytes} * height;
  if (bytes == 0) {
    LOG_Print(kLogLevelError, "allocate n-up page memory fail!");
    sheet = SheetBuffer{};
    return 0;
  }
  if (sheet.bits.size() != bytes) {
    if (!sheet.bits.Allocate(bytes)) {
      LOG_Print(kLogLevelError, "allocate n-up page memory fail!");
      sheet = SheetBuffer{};
      return 0;
    }
  }
  sheet.widthBytes = widthBytes;
  sheet.height = height;
  std::memset(sheet.bits.data(), kWhite, bytes);
  return 1;
}

int Page_PrintNUP(PDEV& /*pdev*/, PAGE_JOB& job) {
  LOG_FUNCTION();
  const DWORD nup = std::max<DWORD>(job.NUP, 1);
  const DWORD inSheet = job.epPageIndex % nup;
  LOG_Print(1, "NUP not ready, got %d, %d, %d UP", static_cast<int>(inSheet ? inSheet : nup),
            static_cast<int>(inSheet), static_cast<int>(nup));
  if (nup == 1 || inSheet != 0) return 1;

  job.lpRawData.reset();
  LOG_Print(1, "lpJob->negative = %d", static_cast<int>(job.negative));
  LOG_Print(1, "get NUP memory data, fw paper = %d", static_cast<int>(job.fwPaper));
  job.ContinueProc = 0;
  SheetBuffer* sheet = job.nupSheet;
  const std::size_t bytes = sheet ? std::size_t{sheet->widthBytes} * sheet->height : 0;
  if (sheet == nullptr || bytes == 0 || sheet->bits.size() < bytes) {
    LOG_Print(kLogLevelError, "MEMALLOC NUP buffer fail!");
    return 0;
  }
  job.fmHeight = sheet->height;
  job.fmWidthBytes = sheet->widthBytes;
  job.fmWidth = 8 * sheet->widthBytes;
  job.CurPageDataLen = static_cast<DWORD>(bytes);
  LOG_Print(1, "NUP buffer size = %d", static_cast<int>(job.CurPageDataLen));
  // The sheet is done with: its bits become the page instead of a copy.
  job.lpRawData = std::move(sheet->bits);
  *sheet = SheetBuffer{};

  if (!Band_WholePageAdjust(job)) {
    LOG_Print(kLogLevelError, "Band_WholePageOut fail!");
    return 0;
  }
  job.ContinueProc = 1;
  if (!Band_EnhanceProc(job)) {
    LOG_Print(kLogLevelError, "Band_EnhanceProc fail!");
    job.ContinueProc = 0;
    return 0;
  }
  return 1;
}

void Page_AddBlankNUP(PDEV& pdev) {
  LOG_FUNCTION();
  if (Page_IsJobCancel(pdev)) {
    LOG_Print(1, "Job cancel!");
    pdev.ExitAllThread.store(true);
    return;
  }
  PAGE_JOB job;
  if (!Page_WhiteOneBitBits(pdev, job)) {
    pdev.ExitAllThread.store(true);
    return;
  }
  ++pdev.epPageCount;
  pdev.PageCountBak = pdev.epPageCount;
  Page_GetPageSetting(pdev, job);
  job.epType = kEpType1Bit;
  job.NUPBorder = NUP_BORDER_NONE;
  job.wmType = kWatermarkNone;
  job.wmImage = nullptr;
  // negative stays the job's: a blank page that ends a sheet sets the
  // polarity of the whole sheet.
  LOG_Print(1, "fmWidth = %d", static_cast<int>(job.fmWidth));
  LOG_Print(1, "fmHeight = %d", static_cast<int>(job.fmHeight));
  LOG_Print(1, "lpJob->CurrentOri = %d", job.CurrentOri);
  LOG_Print(1, "lpJob->NUP = %d", static_cast<int>(job.NUP));
  if (!Page_PrintOneBand(pdev, std::move(job))) LOG_Print(kLogLevelError, "Page_PrintOneBand fail!");
}
