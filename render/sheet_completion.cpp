// Completing sheets and releasing the software spool: blank N-up cells and
// blank sides where a new paper or the end of the job would leave a sheet
// half filled, the first copy sent while the application still draws, and
// the remaining copies at the end.
#include "foundation/log.h"
#include "render/completion.h"
#include "render/page_flow.h"
#include "render/pdev.h"
#include "render/spool.h"
#include "render/threads.h"

namespace {

constexpr std::int16_t kScaleOptionFit = 1;

bool Quick(const PDEV& pdev) { return (pdev.flags & PDEV_QUICK2PAGE_ONECOPY) != 0; }

// Sheets are counted in pages: a two-colour page is two page images.
DWORD PagesBegun(const PDEV& pdev) { return pdev.epPageCount / pdev.ImageNumOfPage; }

// The page settings a change of paper or orientation swaps out and back.
struct PageFormat {
  std::int16_t orientation;
  int paperSize;
  PAPERFORMAT paper;
  std::int16_t feeding;
  std::int16_t workPaper;
};

PageFormat CurrentFormat(const PDEV& pdev) {
  return {pdev.dataOrientation, pdev.env.Get(rh5k::settings::fld::dmPaperSize), pdev.curPaper, pdev.feeding,
          pdev.WorkPaperSize};
}

void ApplyFormat(PDEV& pdev, const PageFormat& f, bool withWorkPaper) {
  pdev.dataOrientation = f.orientation;
  pdev.env.Set(rh5k::settings::fld::dmPaperSize, static_cast<std::int16_t>(f.paperSize));
  pdev.curPaper = f.paper;
  pdev.feeding = f.feeding;
  if (withWorkPaper) pdev.WorkPaperSize = f.workPaper;
}

// Blank cells up to the end of the open N-up sheet.
void CompleteNupSheet(PDEV& pdev) {
  while (pdev.epPageCount % pdev.NUP != 0 && !pdev.ExitAllThread.load()) Page_AddBlankNUP(pdev);
}

void StartNupSheet(PDEV& pdev) {
  pdev.nupRingIdx = (pdev.nupRingIdx + 1) % static_cast<int>(kSheetRingEntries);
  NUP_Init(pdev);
}

void SendBlankSide(PDEV& pdev) {
  for (DWORD image = 0; image < pdev.ImageNumOfPage; ++image) Page_SendBlankPage(pdev, image);
}

// The rest of the spool once every page is stored.
void ReleaseRemaining(PDEV& pdev) {
  const bool jobBuild = pdev.JobBuildEnable != 0;
  if (pdev.DuplexEnable && Quick(pdev)) {
    // The pairs still held, then whole copies for the rest. The loop asks
    // for two images, so a single one left over (manual duplex only marks
    // images as seen) cannot keep it going.
    while (pdev.LastDuplexOut + 2 <= pdev.totalPages.load() && !pdev.ExitAllThread.load()) {
      SP_FlushFile(pdev, pdev.LastDuplexOut);
      pdev.LastDuplexOut += 2;
    }
    // One side left (a page before it could not be stored): a sheet of its
    // own, its empty side first as the pairs go. Manual duplex sends the
    // whole job below.
    if (pdev.LastDuplexOut < pdev.totalPages.load() && pdev.DuplexMode != kDuplexManual &&
        !pdev.ExitAllThread.load()) {
      SP_AddBlankPage(pdev, pdev.LastDuplexOut);
      SP_OutputOnePage(pdev, pdev.LastDuplexOut);
      pdev.LastDuplexOut += 1;
    }
    pdev.flags &= ~PDEV_QUICK2PAGE_ONECOPY;
    if (pdev.flags & PDEV_QUICK2PAGE_DONE_ONE) pdev.cCopies = std::max<std::int16_t>(pdev.cCopies - 1, 0);
    if (pdev.cCopies > 0) {
      LOG_Print(1, "nom's flag! :: lpDevice->cCopies = %d", pdev.cCopies);
      SP_FlushFile(pdev, 0);
    }
    pdev.flags |= PDEV_QUICK2PAGE_ONECOPY;
    pdev.cCopies = 1;
    return;
  }
  if (!pdev.epPageReverse && !jobBuild && Quick(pdev)) {
    for (DWORD n = pdev.LastDuplexOut; n < pdev.totalPages.load() && !pdev.ExitAllThread.load(); ++n)
      SP_FlushFile(pdev, n);
    pdev.LastDuplexOut = pdev.totalPages.load();
    pdev.cCopies = std::max<std::int16_t>(pdev.cCopies - 1, 0);
    pdev.flags &= ~PDEV_QUICK2PAGE_ONECOPY;
  }
  if (pdev.cCopies != 0) SP_FlushFile(pdev, 0);
}

}  // namespace

void Page_CheckAndAddBlankPage(PDEV& pdev) {
  LOG_FUNCTION();
  const bool paperChanged = pdev.env.Get(rh5k::settings::fld::dmPaperSize) != pdev.Last_dmPaperSize;
  const bool orientationChanged = pdev.dataOrientation != pdev.Last_orientation;
  const bool fixedSize =
      pdev.env.Get(rh5k::settings::fld::FixedPaperSize) != 0 || pdev.env.Get(rh5k::settings::fld::ScaleOption) == kScaleOptionFit;
  const bool nupOpen = pdev.NUP > 1 && pdev.epPageCount % pdev.NUP != 0;
  if (!orientationChanged && !(paperChanged && !fixedSize)) return;

  // The blank pages take the format of the page before, its work paper
  // included (which is not always its paper, a booklet's for one).
  const PageFormat next = CurrentFormat(pdev);
  ApplyFormat(pdev, {pdev.Last_orientation, pdev.Last_dmPaperSize, pdev.Last_curPaper, pdev.lastFeeding, 0},
              false);
  if (!fixedSize) pdev.WorkPaperSize = Page_PaperSizeCheck(pdev);
  Page_TerminateThread(pdev);
  bool addedCells = false;
  if (nupOpen) {
    CompleteNupSheet(pdev);
    Page_TerminateThread(pdev);
    addedCells = true;
  }
  if (pdev.DuplexEnable && paperChanged && !fixedSize) {
    if (pdev.NUP != 1) {
      if (pdev.epPageCount % (2 * pdev.NUP) != 0) {
        for (DWORD k = 0; k < pdev.NUP && !pdev.ExitAllThread.load(); ++k) {
          if (pdev.epPageCount % pdev.NUP == 0) StartNupSheet(pdev);
          Page_AddBlankNUP(pdev);
        }
        addedCells = true;
      }
    } else if (PagesBegun(pdev) % 2 != 0) {
      SendBlankSide(pdev);
    }
  }
  ApplyFormat(pdev, next, !fixedSize);
  Page_TerminateThread(pdev);
  if (addedCells) StartNupSheet(pdev);
}

void Page_EarlyRelease(PDEV& pdev) {
  if (!Page_UsesSoftwareSpool(pdev)) return;
  const DWORD stored = pdev.totalPages.load();
  if (pdev.DuplexEnable && Quick(pdev)) {
    if (stored >= pdev.LastDuplexOut + 2) {
      SP_FlushFile(pdev, pdev.LastDuplexOut);
      pdev.LastDuplexOut += 2;
    }
  } else if (!pdev.epPageReverse && !pdev.JobBuildEnable) {
    if (stored > pdev.LastDuplexOut) {
      pdev.flags |= PDEV_QUICK2PAGE_ONECOPY;
      SP_FlushFile(pdev, pdev.LastDuplexOut);
      pdev.LastDuplexOut += 1;
    }
  }
}

void Page_CompleteJob(PDEV& pdev) {
  LOG_FUNCTION();
  const DWORD sheetImages = pdev.NUP * pdev.ImageNumOfPage;
  if (pdev.NUP > 1 && pdev.epPageCount % sheetImages != 0) {
    LOG_Print(1, "complete the last %d-up sheet", static_cast<int>(pdev.NUP));
    CompleteNupSheet(pdev);
    Page_TerminateThread(pdev);
  }
  if (!Page_UsesSoftwareSpool(pdev)) return;
  if (pdev.DuplexEnable && PagesBegun(pdev) % (2 * pdev.NUP) != 0) {
    SendBlankSide(pdev);
    Page_TerminateThread(pdev);
  }
  ReleaseRemaining(pdev);
}
