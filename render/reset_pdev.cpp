// DrvResetPDEV: an application changed the settings between pages; the job
// goes on in the new instance.
#include <utility>

#include "foundation/log.h"
#include "render/enable.h"
#include "render/entry_points.h"
#include "render/page_flow.h"
#include "render/pdev.h"
#include "render/threads.h"
#include "render/watermark_file.h"
#include "settings/paper_geometry.h"

namespace {

// Bits copied from the old instance as they stand; CarryJob sets the job-started bit itself.
constexpr DWORD kCarriedFlags = rh5k::output::kFlagHeaderSent | rh5k::output::kFlagPageStarted | kPdevNupCarried;

// Moves the sheet ring together with its index and layout, so a partly filled sheet goes on in the
// new instance. The layout of the old instance replaces the new one's, since the buffers were made
// for it.
void CarryNup(PDEV& from, PDEV& to) {
  to.nupRingIdx = from.nupRingIdx;
  to.NUP = from.NUP;
  to.NUPBorder = from.NUPBorder;
  to.NUPLayoutStyle = from.NUPLayoutStyle;
  to.nupRing = std::move(from.nupRing);
  to.NUPWidth = from.NUPWidth;
  to.NUPHeight = from.NUPHeight;
}

// Hands the running job over: counters and settings are copied, while buffers, the output and the
// libraries are moved and leave the old instance without them. No lock covers the whole step, so
// the old instance's workers must have stopped.
void CarryJob(PDEV& from, PDEV& to) {
  to.flags |= kPdevJobStarted | (from.flags & kCarriedFlags);
  to.FirstPageOri = from.FirstPageOri;
  to.Last_dmPaperSize = from.Last_dmPaperSize;
  to.Last_orientation = from.Last_orientation;
  to.Last_curPaper = from.Last_curPaper;
  to.lastFeeding = from.lastFeeding;
  to.outCmdBuf = std::move(from.outCmdBuf);
  to.wmImage = from.wmImage;
  to.CurrentID = from.CurrentID;
  to.SavePath = std::move(from.SavePath);
  // The mark of having made the directory passes on with the path, so only one instance holds it.
  to.savePathCreated = std::exchange(from.savePathCreated, false);
  to.jobSize = from.jobSize;
  to.byteSum = from.byteSum;
  to.output = std::move(from.output);  // stream bits, document sent, pages written
  to.SpoolFile = from.SpoolFile;
  // The document's job-build decision holds for the rest of it.
  to.JobBuildEnable = from.JobBuildEnable;
  to.env.Set(rh5k::settings::fld::JobBuildEnable, from.env.Get(rh5k::settings::fld::JobBuildEnable));
  to.FixedPaperSize = from.FixedPaperSize;
  to.SMExePath = from.SMExePath;
  to.epPageCount = from.epPageCount;
  to.PageCountBak = from.PageCountBak;
  to.pageStartCount = from.pageStartCount;
  to.compressMode = from.compressMode;
  to.m_PaperID = from.m_PaperID;
  to.FitToPage = from.FitToPage;
  to.jobName = from.jobName;
  to.pwDocName = from.pwDocName;
  // Tests values copied just above (FixedPaperSize, m_PaperID) against the new instance's own
  // scale option, so it must come after those copies.
  if (to.FixedPaperSize && to.m_PaperID != 0 && to.env.Get(rh5k::settings::fld::ScaleOption) != kScaleOptionFitToPage)
    to.feeding = from.feeding;
  to.env.Set(rh5k::settings::fld::dmPrintQuality, from.env.Get(rh5k::settings::fld::dmPrintQuality));
  to.env.Set(rh5k::settings::fld::dmYResolution, from.env.Get(rh5k::settings::fld::dmYResolution));
  to.SecID = from.SecID;
  to.SecPassWord = from.SecPassWord;
  to.SecRemoveFile = from.SecRemoveFile;
  to.SecLevel = from.SecLevel;
  to.AccountingEnable = from.AccountingEnable;
  to.ActName = from.ActName;
  to.ActPWD = from.ActPWD;
  to.hPrinter = from.hPrinter;
  to.jobId = from.jobId;
  to.jobStartTick = from.jobStartTick;
  to.printerIp = from.printerIp;
  to.portName = from.portName;
  to.networkPrinter = from.networkPrinter;
  to.TextAsBlack = from.TextAsBlack;
  to.TwinColorEnable = from.TwinColorEnable;
  to.TwinColorDiff = from.TwinColorDiff;
  to.MonoType = from.MonoType;
  to.ImageNumOfPage = from.ImageNumOfPage;
  // Exchanged for null so that each library has a single holder.
  to.copyLib = std::exchange(from.copyLib, nullptr);
  to.enhanceLib = std::exchange(from.enhanceLib, nullptr);
  to.m_SurfaceSelect = from.m_SurfaceSelect;
  to.hdcOverlay = from.hdcOverlay;
  to.GraphSurf = std::move(from.GraphSurf);
  to.GraphSurf_Twin = std::move(from.GraphSurf_Twin);
  to.EnableThreadJBIG = from.EnableThreadJBIG;
  to.ThreadJBIGMax = from.ThreadJBIGMax;
  to.totalPages.store(from.totalPages.load());
  to.LastDuplexOut = from.LastDuplexOut;
  // Takes along the failure text and whether it was published, so a failed job stays failed after
  // the reset and its status is not written a second time.
  Page_CarryFailure(from, to);
  // The count of images handed in and the next page the JBIG step takes go over together;
  // restarting only one of them would break the page order between them.
  to.m_JobData = from.m_JobData;
  to.jbigNextPage.store(from.jbigNextPage.load());
  // The old instance's flag was raised to end its threads; the new one must start with it down.
  to.ExitAllThread.store(false);
  to.m_SUSPEND = 0;
  Page_ClearSlots(to);
}

}  // namespace

// Stops the old instance's workers, moves the job across, then recomputes what depends on both the
// carried values and the new settings. Returns FALSE, with nothing carried, for an invalid
// instance, the same instance twice, or an old instance without a started job.
extern "C" BOOL DrvResetPDEV(DHPDEV dhpdevOld, DHPDEV dhpdevNew) {
  LOG_FUNCTION();
  PDEV* from = AsPdev(dhpdevOld);
  PDEV* to = AsPdev(dhpdevNew);
  if (!Enable_bValidatePDEV(from) || !Enable_bValidatePDEV(to) || from == to) {
    LOG_Print(kLogLevelError, "Enable_bValidatePDEV fail!");
    return FALSE;
  }
  if (!from->jobStarted()) return FALSE;
  // The rings, counters and output must be at rest before they are moved, so all of this comes
  // ahead of the carry steps.
  Page_TerminateThread(*from);
  from->ExitAllThread.store(true);
  Page_TerminateThread(*from);
  Page_StopWorkers(*from);
  // Only now: the old instance's pages in flight compose into its ring.
  if (from->NUP > 1) CarryNup(*from, *to);

  CarryJob(*from, *to);
  // The old instance no longer counts as having a job, so a further reset from it returns FALSE.
  from->flags &= ~kPdevJobStarted;

  // FitToPage has just come from the old instance while BookletMode is the new one's, so geometry
  // computed earlier may not fit the pair. The feeding taken from the new paper format replaces
  // any value CarryJob kept.
  if (to->FitToPage && to->BookletMode) {
    to->WorkPaperSize = Page_PaperSizeCheck(*to);
    Enable_CalImgScale(*to);
    Lres_CalPaperFormat(to->env.Get(rh5k::settings::fld::dmPaperSize), to->env.Get(rh5k::settings::fld::dmPaperWidth),
                        to->env.Get(rh5k::settings::fld::dmPaperLength), to->dataOrientation,
                        static_cast<int>(to->resolutionCode), 1000, static_cast<int>(to->NUP),
                        static_cast<int>(to->PageMargin), to->curPaper);
    Enable_ResetPaperFormat(*to);
    to->feeding = to->curPaper.feeding;
  }
  // Band sizes follow from the page geometry, so they come after the last change to it.
  Enable_CalBandSzInfo(*to);

  // A watermark covers one page: a new page size needs a new bitmap, and so
  // does a new scale of a fitted or N-up page.
  const bool newPage = to->env.Get(rh5k::settings::fld::dmPaperSize) != to->Last_dmPaperSize ||
                       to->dataOrientation != to->Last_orientation || WM_SizeDiffers(*from, *to);
  // The Last_ values compared here were carried from the old instance. When nothing differs, the
  // wmImage shared by CarryJob stays in use.
  if ((to->flags & (kPdevTextWatermark | kPdevImageWatermark)) && !to->FlushJobBuildData && newPage)
    WM_CreateWMFile(*to);

  // Both checks look at the new instance as a whole, so they run once the job and geometry are in
  // place.
  if (Enable_QuickCopyApplies(*to)) to->flags |= PDEV_QUICK2PAGE_ONECOPY;
  to->fMySpool = Enable_SaveToFileCheck(*to);
  return TRUE;
}
