// Pages and bands: DrvStartPage, DrvStartBanding, DrvNextBand, DrvSendPage.
// The page is cut into TotalBand bands of PG_Down lines; each drawn band is
// appended to the whole-page image, and the last one sends the page.
#include <algorithm>

#include "foundation/log.h"
#include "platform/profile.h"
#include "platform/system.h"
#include "render/enable.h"
#include "render/entry_points.h"
#include "render/job_output.h"
#include "render/completion.h"
#include "render/spool.h"
#include "render/page_flow.h"
#include "render/pdev.h"
#include "render/threads.h"

namespace {

// As both coordinates of the returned origin, this tells the engine that the page has no more
// bands.
constexpr LONG kPageDone = -1;

// Created on first use and then kept, so all pages of the job write to the same stream.
JobOutput& OutputOf(PDEV& pdev) {
  if (!pdev.output) pdev.output = std::make_unique<JobOutput>(pdev.hPrinter);
  return *pdev.output;
}

DWORD PageHeight(const PDEV& pdev) { return pdev.is1Bit() ? pdev.outYPhys() : pdev.YPhys(); }

// Band copy of the band just drawn.
BOOL CopyBand(PDEV& pdev) {
  if (pdev.is1Bit()) return Page_1BitProcessAndSave(pdev);
  if (pdev.twoColourQuality()) return Page_24BitSplitToGrey(pdev);
  // A failed image does not stop the loop: the remaining images still get this band, and the
  // failure is reported at the end.
  BOOL ok = TRUE;
  for (DWORD image = 0; image < pdev.ImageNumOfPage; ++image)
    if (!Page_24BitProcessAndSave(pdev, image)) ok = FALSE;
  return ok;
}

void CountDebugPage(const PDEV& pdev) {
  if (!LOG_IsEnabled()) return;
  if (rh5k::platform::GetPrivateProfileInt("debug", "CunterEnable", 0, pdev.iniPath) == 0) return;
  const UINT count = rh5k::platform::GetPrivateProfileInt("Debug", "PageCounter", 0, pdev.iniPath);
  rh5k::platform::WritePrivateProfileString("Debug", "PageCounter", std::to_string(count + 1), pdev.iniPath);
}

}  // namespace

// Rounds the band count up. A height of 7000 with bands of 2048 gives 4 bands, the last of 7000 -
// 3 * 2048 = 856 lines. A PG_Down of 0 is taken as 1 to avoid dividing by zero, and a height of 0
// gives no bands and a last height of 0.
void Page_Initializ(PDEV& pdev) {
  const DWORD height = PageHeight(pdev);
  const DWORD down = std::max<DWORD>(pdev.PG_Down, 1);
  pdev.TotalBand = (height + down - 1) / down;
  pdev.lastBandHeight = height - (pdev.TotalBand ? (pdev.TotalBand - 1) * down : 0);
  pdev.bandCount = 0;  // the first band's origin whitens the band buffers
  pdev.pageWithoutRed = pdev.twoColourQuality();
  LOG_Print(1, "TotalBand = %u, last band = %u", pdev.TotalBand, pdev.lastBandHeight);
}

// Sets the origin and size of the next band to draw. With height 7000 and bands of 2048, y goes 0,
// 2048, 4096, 6144, and the last size is cut to 856. bandCount is the number of origins handed out
// for this page, so it is 1 while the first band is being drawn.
void Page_UpdateBandCoord(PDEV& pdev, POINTL* pptl) {
  const DWORD height = PageHeight(pdev);
  LONG y = 0;
  if (pdev.bandCount != 0)
    y = std::min<LONG>(pdev.bandOrigin.y + static_cast<LONG>(pdev.PG_Down),
                       static_cast<LONG>(height));
  pdev.bandOrigin = POINTL{0, y};
  pdev.bandSize = SIZEL{static_cast<LONG>(pdev.PG_Cross),
                        std::min<LONG>(static_cast<LONG>(pdev.PG_Down),
                                       static_cast<LONG>(height) - y)};
  ++pdev.bandCount;
  Page_FillBandBuffers(pdev);
  if (pptl) *pptl = pdev.bandOrigin;
}

// Runs once per sheet, not once per page. The ring index must already have moved, because NUP_Init
// whitens the sheet buffer it selects.
BOOL Page_PostPageStart(PDEV& pdev) {
  ++pdev.pageStartCount;
  if (pdev.NUP > 1) NUP_Init(pdev);
  if (!Page_UsesSoftwareSpool(pdev)) {
    if (!OutputOf(pdev).stream.Prnt_StartPage(BuildJobInfo(pdev))) {
      LOG_Print(kLogLevelError, "Prnt_StartPage fail!");
      return FALSE;
    }
  }
  return TRUE;
}

extern "C" BOOL DrvStartPage(SURFOBJ* pso) {
  LOG_FUNCTION();
  PDEV* p = ValidatePDEVFromSurfObj(pso);
  if (!p) {
    LOG_Print(kLogLevelError, "ValidatePDEVFromSurfObj fail!");
    return FALSE;
  }
  PDEV& pdev = *p;
  Page_CreateProcThread(pdev);
  pdev.WorkPaperSize = Page_PaperSizeCheck(pdev);
  Page_DuplexEnableCheck(pdev);
  pdev.fMySpool = Enable_SaveToFileCheck(pdev);
  // epPageCount counts finished pages, so it is still 0 while the first page starts, and the
  // orientation is then left unchanged for the later ones.
  if (pdev.epPageCount == 0) pdev.FirstPageOri = pdev.env.Get(rh5k::settings::fld::dmOrientation);
  if (!Page_UsesSoftwareSpool(pdev) && !OutputOf(pdev).stream.Prnt_OpenJob(BuildJobInfo(pdev)))
    LOG_Print(kLogLevelError, "Prnt_OpenJob fail!");

  pdev.pageLines = 0;
  pdev.twinPageLines = 0;
  pdev.pageStartTick = rh5k::platform::GetTickCount();

  // With NUP 4, pages start a new sheet when the count is 0, 4 or 8; the pages between them join
  // the open sheet and skip the stream's page start.
  if (pdev.NUP == 1 || pdev.epPageCount % pdev.NUP == 0) {
    pdev.nupRingIdx = (pdev.nupRingIdx + 1) % static_cast<int>(kSheetRingEntries);
    if (!Page_PostPageStart(pdev)) return FALSE;
  }
  // Without banding the engine does not ask for bands, so the page's one band is opened here, and
  // DrvSendPage later makes the DrvNextBand call that copies it.
  if (pdev.noBanding) {
    POINTL origin;
    if (!DrvStartBanding(pso, &origin)) return FALSE;
  }
  // New for each page; DrvNextBand releases both after the last band has been copied.
  pdev.GraphSurf = std::make_unique<iBitmap>();
  pdev.GraphSurf_Twin = std::make_unique<iBitmap>();
  CountDebugPage(pdev);
  return TRUE;
}

extern "C" BOOL DrvStartBanding(SURFOBJ* pso, POINTL* pptl) {
  LOG_FUNCTION();
  if (!ValidatePDEVFromSurfObj(pso)) {
    LOG_Print(kLogLevelError, "ValidatePDEVFromSurfObj fail!");
    return FALSE;
  }
  if (pso->iType != STYPE_DEVICE) {
    LOG_Print(kLogLevelError, "Invalid surface type %u passed???", pso->iType);
    return FALSE;
  }
  return DrvNextBand(pso, pptl);
}

extern "C" BOOL DrvSendPage(SURFOBJ* pso) {
  LOG_FUNCTION();
  PDEV* pdev = ValidatePDEVFromSurfObj(pso);
  if (!pdev) {
    LOG_Print(kLogLevelError, "ValidatePDEVFromSurfObj fail!");
    return FALSE;
  }
  if (pso->iType != STYPE_DEVICE) {
    LOG_Print(kLogLevelError, "Invalid surface type %u passed???", pso->iType);
    return FALSE;
  }
  if (!pdev->noBanding) return TRUE;  // a banded page was sent by its last band
  POINTL origin;
  return DrvNextBand(pso, &origin);
}

// The call that starts a page only hands out an origin; each later call first copies the band just
// drawn. With TotalBand 4, call 1 opens band 1, calls 2 to 4 copy a band and open the next, and
// call 5 copies the last band and sends the page. A failed copy does not stop the sequence; it
// only makes the result FALSE.
extern "C" BOOL DrvNextBand(SURFOBJ* pso, POINTL* pptl) {
  LOG_FUNCTION();
  PDEV* p = pso ? AsPdev(pso->dhpdev) : nullptr;
  if (!Enable_bValidatePDEV(p)) {
    LOG_Print(kLogLevelError, "NULL lpDevice");
    return FALSE;
  }
  PDEV& pdev = *p;
  pdev.m_SUSPEND = 0;
  BOOL ok = TRUE;
  if (pdev.bandCount == 0) {
    if (pdev.epPageCount == 0)
      pdev.m_PaperID = pdev.env.Get(rh5k::settings::fld::dmPaperSize);
    else
      Page_CheckAndAddBlankPage(pdev);
    // Recorded after Page_CheckAndAddBlankPage, so during that call these fields still hold the
    // values of the previous page.
    pdev.Last_dmPaperSize = pdev.env.Get(rh5k::settings::fld::dmPaperSize);
    pdev.Last_orientation = pdev.dataOrientation;
    pdev.Last_curPaper = pdev.curPaper;
    pdev.lastFeeding = pdev.feeding;
    Page_Initializ(pdev);
    Page_UpdateBandCoord(pdev, pptl);
  } else {
    if (!CopyBand(pdev)) ok = FALSE;
    if (pdev.bandCount >= pdev.TotalBand) {
      // The count is raised before Page_SendOnePage, which therefore sees this page included.
      // Setting bandCount back to 0 below makes the next call start a new page.
      ++pdev.epPageCount;
      pdev.PageCountBak = pdev.epPageCount;
      pdev.GraphSurf.reset();
      pdev.GraphSurf_Twin.reset();
      pdev.bandCount = 0;
      if (!Page_SendOnePage(pdev)) ok = FALSE;
      if (pptl) *pptl = POINTL{kPageDone, kPageDone};
    } else {
      Page_UpdateBandCoord(pdev, pptl);
    }
  }
  Page_CreateProcThread(pdev);
  Page_WaitForNextSlot(pdev);
  Page_EarlyRelease(pdev);
  // A failed page fails the call that ends a page (the first band of the
  // next page would otherwise fail DrvStartPage).
  if (pptl && pptl->y == kPageDone && Page_JobFailed(pdev)) ok = FALSE;
  pdev.m_SUSPEND = 1;
  return ok;
}
