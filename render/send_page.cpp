// A finished page into the pipeline: its page record (one, or two with
// two-colour printing) with a copy of the whole-page image and the job's
// settings.
#include <algorithm>
#include <cstring>
#include <utility>

#include "foundation/bits.h"
#include "foundation/log.h"
#include "pipeline/band.h"
#include "platform/system.h"
#include "render/page_flow.h"
#include "render/pdev.h"
#include "render/threads.h"
#include "settings/layout.h"
#include "settings/paper_geometry.h"

namespace {

constexpr DWORD kNoTray = 0;

// The record's watermark type: the apply mode decides which pages get one.
WORD WatermarkTypeOf(const PDEV& pdev) {
  const bool image = (pdev.flags & kPdevImageWatermark) != 0;
  const bool text = (pdev.flags & kPdevTextWatermark) != 0;
  if (!image && !text) return kWatermarkNone;
  // Both images of a two-colour page belong to its page: the black one
  // carries the stamp, the red one too where its cell is stamped (N-up).
  const bool firstPage = pdev.epPageCount <= pdev.ImageNumOfPage;
  bool apply = false;
  switch (pdev.WMBGApply) {
    case kWMApplyEveryPage: apply = true; break;
    case 0: apply = !firstPage; break;
    case kWMApplyFirstPage: apply = firstPage; break;
    default: break;
  }
  if (!apply) return kWatermarkNone;
  return image ? kWatermarkImage : kWatermarkText;
}

// The two-colour sheet holds both finished images of the page, black above
// red: each as the pipeline leaves it, placed on the printable area of the
// job's paper and turned for its feed direction. (The drawing's own size
// would not do when a fixed paper size prints a page on another paper.)
void TwinSheetGeometry(const PAGE_JOB& job, SheetBuffer& sheet) {
  int width = 0, height = 0;
  Lres_CalPaperSize(job.dmPaperSize, static_cast<int>(job.dmPaperWidth),
                    static_cast<int>(job.dmPaperLength), job.CurrentOri,
                    static_cast<int>(job.resolutionCode), 1000, static_cast<int>(job.NUP),
                    static_cast<int>(job.PageMargin), width, height);
  const DWORD nup = job.NUP;
  const bool placedTurned = (job.CurrentOri == DMORIENT_LANDSCAPE &&
                             (nup == 1 || nup == 4 || nup == 9 || nup == 16)) ||
                            (job.CurrentOri == DMORIENT_PORTRAIT && nup == 2);
  if (placedTurned) std::swap(width, height);
  if (Lib_IsNeedRotate(job.feeding, job.CurrentOri, static_cast<int>(nup))) std::swap(width, height);
  sheet.height = 2 * static_cast<DWORD>(std::max(height, 0));
  sheet.widthBytes = BytesPerLine1bpp(static_cast<DWORD>(std::max(width, 0)));
}

}  // namespace

void Page_GetPageSetting(PDEV& pdev, PAGE_JOB& job) {
  const ENVIRONMENT& env = pdev.env;
  job.hPrinter = pdev.hPrinter;
  job.jobId = pdev.jobId;
  job.dmPaperSize = pdev.WorkPaperSize;
  job.dmPaperWidth = static_cast<DWORD>(std::max<int>(env.Get(rh5k::settings::fld::dmPaperWidth), 0));
  job.dmPaperLength = static_cast<DWORD>(std::max<int>(env.Get(rh5k::settings::fld::dmPaperLength), 0));
  job.negative = pdev.Negative;
  job.feeding = pdev.feeding;
  job.Rotate180 = env.Get(rh5k::settings::fld::Rotate180);
  job.TonerSaving = pdev.TonerSaving;
  job.CenterImage = env.Get(rh5k::settings::fld::CenterImage);
  job.dmPrintQuality = static_cast<DWORD>(env.Get(rh5k::settings::fld::dmPrintQuality));
  job.dmYResolution = static_cast<DWORD>(env.Get(rh5k::settings::fld::dmYResolution));
  job.DuplexMode = pdev.DuplexEnable ? pdev.DuplexMode : 1;
  job.TwinColorEnable = pdev.TwinColorEnable;
  job.TwinColorDiff = pdev.TwinColorDiff;
  job.MonoType = pdev.MonoType;
  job.FitToPage = pdev.FitToPage;
  job.fMySpool = pdev.fMySpool;
  job.SpoolFile = pdev.SpoolFile;
  job.CollateType = pdev.CollateType;
  job.JobBuildEnable = pdev.JobBuildEnable;
  job.NUP = pdev.NUP;
  job.NUPBorder = pdev.NUPBorder;
  job.NUPLayoutStyle = pdev.NUPLayoutStyle;
  job.NUPWidth = pdev.NUPWidth;
  job.NUPHeight = pdev.NUPHeight;
  job.nupSheet = pdev.nupRingIdx >= 0 ? &pdev.nupRing[static_cast<std::size_t>(pdev.nupRingIdx)]
                                      : nullptr;
  job.SaveBmp = pdev.SaveBmp;
  job.wmType = WatermarkTypeOf(pdev);
  job.wmImage = pdev.wmImage.get();
  job.wPosition = job.wmType == kWatermarkImage ? pdev.WM.wPosition() : 0;
  job.BookletMode = pdev.BookletMode;
  job.CurrentOri = pdev.dataOrientation;
  job.resolutionCode = pdev.resolutionCode;
  job.epPageIndex = pdev.epPageCount;
  job.fwPaper = static_cast<DWORD>(Lres_LocatePaperType(pdev.WorkPaperSize));
  job.fwMedia = static_cast<DWORD>(pdev.mediaCode);
  job.fwTray = pdev.trayCode == kTrayCodePrinterChooses ? kNoTray : static_cast<DWORD>(pdev.trayCode);
  job.compressMode = pdev.compressMode;
  job.JBig_order = pdev.JBig_order;
  job.JBig_options = pdev.JBig_options;
  job.imgScale = pdev.imgScale;
  job.XPhys = pdev.XPhys();
  job.YPhys = pdev.YPhys();
  job.outXPhys = pdev.outXPhys();
  job.outYPhys = pdev.outYPhys();
  job.epType = pdev.epType;
  job.noBanding = pdev.noBanding;
  job.density = pdev.density;
  job.dmOrientation = env.Get(rh5k::settings::fld::dmOrientation);
  job.ScaleOption = env.Get(rh5k::settings::fld::ScaleOption);
  job.QualityMode = static_cast<DWORD>(pdev.QualityMode);
  job.PageMargin = pdev.PageMargin;
  job.DrvBlank = pdev.DrvBlank;
  job.TextAsBlack = pdev.TextAsBlack;
  job.renderMode = pdev.renderMode;
  job.SavePath = pdev.SavePath;
  job.iniPath = pdev.iniPath;
  if (pdev.FixedPaperSize) {
    int x = 0, y = 0;
    Lres_CalPaperSize(env.Get(rh5k::settings::fld::dmPaperSize), env.Get(rh5k::settings::fld::dmPaperWidth),
                      env.Get(rh5k::settings::fld::dmPaperLength), pdev.dataOrientation,
                      static_cast<int>(pdev.resolutionCode), 1000, static_cast<int>(pdev.NUP),
                      static_cast<int>(pdev.PageMargin), x, y);
    if (pdev.dataOrientation == DMORIENT_LANDSCAPE) {
      LOG_Print(1, "SWAP w/h");
      std::swap(x, y);
    }
    job.XPhys = static_cast<DWORD>(x);
    job.YPhys = static_cast<DWORD>(y);
  }
}

BOOL Page_GetMemPage(PDEV& pdev, PAGE_JOB& job, DWORD image) {
  LOG_FUNCTION();
  const bool oneBit = pdev.is1Bit();
  job.fmWidth = oneBit ? pdev.outXPhys() : pdev.XPhys();
  job.fmHeight = oneBit ? pdev.outYPhys() : pdev.YPhys();
  job.fmWidthBytes = oneBit ? BytesPerLine1bpp(job.fmWidth) : job.fmWidth;
  job.CurPageDataLen = job.fmWidthBytes * job.fmHeight;
  PageBuffer& source = image == 1 ? pdev.twinPageImage : pdev.pageImage;
  const DWORD lines = image == 1 ? pdev.twinPageLines : pdev.pageLines;
  std::size_t filled = std::min<std::size_t>({std::size_t{lines} * job.fmWidthBytes, source.size(),
                                              job.CurPageDataLen});
  // A grey page goes with the job as it is and the engine draws the next page
  // into a fresh block: a page-sized copy less on the drawing thread.
  PageBuffer next;
  if (!oneBit && source.size() >= job.CurPageDataLen && next.Allocate(source.size())) {
    job.lpRawData = std::exchange(source, std::move(next));
    job.lpRawData.Shrink(job.CurPageDataLen);
  } else {
    while (!job.lpRawData.Allocate(job.CurPageDataLen)) {
      LOG_Print(kLogLevelError, "alloc memory Fail! retry...");
      rh5k::platform::Sleep(kThreadPollMs);
      if (pdev.ExitAllThread.load() || Page_IsJobCancel(pdev)) {
        pdev.ExitAllThread.store(true);
        return FALSE;
      }
    }
    filled = std::min(filled, job.lpRawData.size());
    if (filled) std::memcpy(job.lpRawData.data(), source.data(), filled);
  }
  // Lines the engine never drew stay white.
  std::fill(job.lpRawData.data() + filled, job.lpRawData.data() + job.lpRawData.size(), 0xFF);
  Page_GetPageSetting(pdev, job);
  job.TwinPageIndex = static_cast<std::int16_t>(image);
  if (image == 1) job.negative = 0;
  // A debug copy of the page as drawn; the page prints whether it is made or not.
  if (job.SaveBmp >= 1 && !Band_SavePage(job)) LOG_Print(kLogLevelError, "Band_SavePage Fail!");
  return TRUE;
}

namespace {

// Both images of a two-colour page share an entry of the two-colour ring:
// the black image takes a fresh one, the red image completes it.
BOOL AttachTwinSheet(PDEV& pdev, PAGE_JOB& job, DWORD image) {
  if (!pdev.TwinColorEnable) return TRUE;
  const std::size_t next = static_cast<std::size_t>(pdev.TwinBufIdx + 1) % kSheetRingEntries;
  if (image == 0) {
    SheetBuffer& sheet = pdev.twinRing[next];
    TwinSheetGeometry(job, sheet);
    if (!sheet.bits.Allocate(std::size_t{sheet.height} * sheet.widthBytes)) {
      LOG_Print(kLogLevelError, "allocate TwinBuf page memory fail!");
      return FALSE;
    }
  } else {
    pdev.TwinBufIdx = static_cast<int>(next);
  }
  job.twinBuf = &pdev.twinRing[next];
  return TRUE;
}

// A white 1-bit page image of the printable area, the job's settings taken.
BOOL WhiteOneBitPage(PDEV& pdev, PAGE_JOB& job, DWORD image) {
  Page_GetPageSetting(pdev, job);
  job.negative = 0;
  job.TwinPageIndex = static_cast<std::int16_t>(image);
  job.epType = kEpType1Bit | (job.epType & ~kEpTypeFormatMask);
  return Page_WhiteOneBitBits(pdev, job);
}

}  // namespace

BOOL Page_WhiteOneBitBits(const PDEV& pdev, PAGE_JOB& job) {
  job.fmWidth = pdev.outXPhys();
  job.fmHeight = pdev.outYPhys();
  job.fmWidthBytes = BytesPerLine1bpp(job.fmWidth);
  job.CurPageDataLen = job.fmWidthBytes * job.fmHeight;
  if (!job.lpRawData.Allocate(job.CurPageDataLen)) {
    LOG_Print(kLogLevelError, "alloc memory Fail!");
    return FALSE;
  }
  std::memset(job.lpRawData.data(), 0xFF, job.lpRawData.size());
  return TRUE;
}

BOOL Page_SendBlankPage(PDEV& pdev, DWORD image) {
  LOG_FUNCTION();
  if (Page_IsJobCancel(pdev)) {
    LOG_Print(1, "Job cancel!");
    pdev.ExitAllThread.store(true);
    return FALSE;
  }
  ++pdev.epPageCount;
  pdev.PageCountBak = pdev.epPageCount;
  PAGE_JOB job;
  if (!WhiteOneBitPage(pdev, job, image)) return FALSE;
  job.NUP = 1;
  job.nupSheet = nullptr;
  job.wmType = kWatermarkNone;
  job.wmImage = nullptr;
  if (!AttachTwinSheet(pdev, job, image)) return FALSE;
  if (!Page_PrintOneBand(pdev, std::move(job))) {
    LOG_Print(kLogLevelError, "Page_PrintOneBand fail!");
    return FALSE;
  }
  return TRUE;
}

BOOL Page_SendOnePage(PDEV& pdev) {
  LOG_FUNCTION();
  for (DWORD image = 0; image < pdev.ImageNumOfPage; ++image) {
    PAGE_JOB job;
    if (image > 0) ++pdev.epPageCount;
    // The red image of a page without red is white: sent as the 1-bit page
    // it ends as, without a grey page's processing.
    const bool whiteRed = image == 1 && pdev.pageWithoutRed && pdev.NUP == 1;
    if (whiteRed ? !WhiteOneBitPage(pdev, job, image) : !Page_GetMemPage(pdev, job, image)) {
      LOG_Print(kLogLevelError, "Can't get current page data!");
      return FALSE;
    }
    if (!AttachTwinSheet(pdev, job, image)) return FALSE;
    if (!Page_PrintOneBand(pdev, std::move(job))) {
      LOG_Print(kLogLevelError, "Page_PrintOneBand fail!");
      return FALSE;
    }
  }
  return TRUE;
}
