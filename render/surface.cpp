// DrvEnableSurface / DrvDisableSurface: band buffers and their engine
// bitmaps, the whole-page images and the device surface; and the checks that
// find a live instance behind an engine surface.
#include "foundation/bits.h"
#include "foundation/log.h"
#include "render/enable.h"
#include "render/entry_points.h"
#include "render/page_flow.h"
#include "render/pdev.h"
#include "render/threads.h"

namespace {

constexpr ULONG kErrorInvalidAccess = 12;
// Four times in each direction is 4 x 4 = 16 times the area.
constexpr std::size_t kScaleRoom = 16;  // a 1-bit page may be scaled up to 400 %
constexpr FLONG kDeviceHooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_PLGBLT | HOOK_TEXTOUT |
                               HOOK_PAINT | HOOK_STROKEPATH | HOOK_FILLPATH |
                               HOOK_STROKEANDFILLPATH | HOOK_LINETO | HOOK_COPYBITS |
                               HOOK_TRANSPARENTBLT | HOOK_ALPHABLEND | HOOK_GRADIENTFILL;
// Pins the exact set of hooks: adding or dropping a flag above stops the build until this value is
// changed with it.
static_assert(kDeviceHooks == 0x385FF);

// Any depth outside 4, 8, 16 and 24 falls through to one bit per pixel, so a new depth needs its
// own case here.
ULONG BitmapFormatOf(const PDEV& pdev) {
  switch (pdev.bitsPerPixel()) {
    case 4: return BMF_4BPP;
    case 8: return BMF_8BPP;
    case 16: return BMF_16BPP;
    case 24: return BMF_24BPP;
    default: return BMF_1BPP;
  }
}

// A band buffer of bandBufSz bytes wrapped in a locked engine bitmap.
bool CreateBand(PDEV& pdev, PageBuffer& buffer, EngBitmap& bitmap, const char* what) {
  if (!buffer.Allocate(pdev.bandBufSz)) {
    LOG_Print(kLogLevelError, "MEMALLOC for %s Fail, %zu!", what, pdev.bandBufSz);
    return false;
  }
  // Not filled here: every band is whitened before the engine draws into it
  // (its first band at the page's start), so a fill now would only fault in
  // the whole block early, including the part of it no band ever reaches.
  const SIZEL size{static_cast<LONG>(pdev.PG_Cross), static_cast<LONG>(pdev.PG_Down)};
  // The bitmap draws straight into the buffer's memory, so the buffer must outlive it. If this
  // step fails the buffer stays allocated, and the caller's ReleaseSurfaces frees it.
  const HBITMAP hbm = EngCreateBitmap(size, static_cast<LONG>(pdev.stripeBytes),
                                      BitmapFormatOf(pdev), BMF_TOPDOWN | BMF_NOZEROINIT,
                                      buffer.data());
  if (!bitmap.Adopt(hbm)) {
    LOG_Print(kLogLevelError, "EngCreateBitmap for hsurf Fail, %u!", EngGetLastError());
    return false;
  }
  return true;
}

// Surfaces go before the buffers, because the band bitmaps point into that memory. Also used on a
// half-built set when enabling fails.
void ReleaseSurfaces(PDEV& pdev) {
  pdev.hsurf.reset();
  pdev.bandSurf.reset();
  pdev.twinBandSurf.reset();
  pdev.srcBandSurf.reset();
  pdev.bandBuf.reset();
  pdev.twinBandBuf.reset();
  pdev.srcBandBuf.reset();
  pdev.pageImage.reset();
  pdev.twinPageImage.reset();
}

}  // namespace

bool Enable_bValidatePDEV(const PDEV* pdev) {
  return pdev && pdev->beginId == kPdevBeginId && pdev->size == sizeof(PDEV) &&
         pdev->endId == kPdevEndId;
}

// Each kind of failure leaves its own engine error: invalid handle for a null surface, invalid
// access for a surface without an instance, invalid data for an instance whose marks or size do
// not match.
PDEV* PdevFromSurfObj(SURFOBJ* pso) {
  if (!pso) {
    LOG_Print(kLogLevelError, "Null Pso");
    EngSetLastError(rh5k::platform::kErrorInvalidHandle);
    return nullptr;
  }
  PDEV* pdev = AsPdev(pso->dhpdev);
  if (!pdev) {
    LOG_Print(kLogLevelError, "NULL lpDevice");
    EngSetLastError(kErrorInvalidAccess);
    return nullptr;
  }
  if (pdev->beginId != kPdevBeginId) {
    LOG_Print(kLogLevelError, "Invalid PDEV Begin ID (%08x)", pdev->beginId);
  } else if (pdev->size != sizeof(PDEV)) {
    LOG_Print(kLogLevelError, "Invalid PDEV size (%u)", pdev->size);
  } else if (pdev->endId != kPdevEndId) {
    LOG_Print(kLogLevelError, "Invalid PDEV End ID (%08x)", pdev->endId);
  } else {
    return pdev;
  }
  EngSetLastError(rh5k::platform::kErrorInvalidData);
  return nullptr;
}

// Null also means that a valid instance should draw no more. An engine abort is only noted in the
// flags, while a cancelled job tells the workers to end.
PDEV* ValidatePDEVFromSurfObj(SURFOBJ* pso) {
  PDEV* pdev = PdevFromSurfObj(pso);
  if (!pdev) return nullptr;
  if (EngCheckAbort(pso)) {
    pdev->flags |= kPdevAborted;
    LOG_Print(kLogLevelError, "EngCheckAbort returns TRUE");
    return nullptr;
  }
  // The job is asked about cancelling only once it has started. No wake-up is sent with the flag,
  // so a napping worker sees it when its nap of up to kThreadPollMs (20 ms) ends.
  if (pdev->jobStarted() && Page_IsJobCancel(*pdev)) {
    pdev->ExitAllThread.store(true);
    return nullptr;
  }
  return pdev;
}

extern "C" HSURF DrvEnableSurface(DHPDEV dhpdev) {
  LOG_FUNCTION();
  PDEV* pdev = AsPdev(dhpdev);
  if (!Enable_bValidatePDEV(pdev)) {
    LOG_Print(kLogLevelError, "Enable_bValidatePDEV fail!");
    EngSetLastError(rh5k::platform::kErrorInvalidParameter);
    return nullptr;
  }
  PDEV& d = *pdev;
  // Enabling again on the same instance starts from nothing.
  ReleaseSurfaces(d);
  bool ok = CreateBand(d, d.bandBuf, d.bandSurf, "pBandBufMem");
  if (ok && d.TwinColorEnable) ok = CreateBand(d, d.twinBandBuf, d.twinBandSurf, "pTwinBandBufMem");
  if (ok && d.twoColourQuality()) ok = CreateBand(d, d.srcBandBuf, d.srcBandSurf, "pSrcBandBufMem");
  // With no hooks the engine draws into the band bitmap itself, so drawing passed on to it does
  // not come back to the driver.
  if (ok && !EngAssociateSurface(d.bandSurf.handle(), d.hdev, 0)) {
    LOG_Print(kLogLevelError, "EngAssociateSurface for hsurf Fail!");
    ok = false;
  }

  if (ok) {
    // The whole page, allocated once and filled line by line as bands arrive.
    const std::size_t width = std::max(d.outXPhys(), d.XPhys());
    const std::size_t height = std::max(d.outYPhys(), d.YPhys());
    // One-bit pages are packed, others take a byte per pixel. At 4800 x 6000, one bit needs 600 x
    // 6000 x 16 = 57,600,000 bytes, against 28,800,000 for the others.
    const std::size_t bytes =
        d.is1Bit() ? height * BytesPerLine1bpp(width) * kScaleRoom : width * height;
    if (!d.pageImage.Allocate(bytes) || (d.TwinColorEnable && !d.twinPageImage.Allocate(bytes))) {
      LOG_Print(kLogLevelError, "MEMALLOC for feedingBuf Fail!");
      ok = false;
    }
  }

  if (ok) {
    const SIZEL size{static_cast<LONG>(d.PG_Cross), static_cast<LONG>(d.PG_Down)};
    // This surface has no bits of its own; it has the band's size and carries the instance as its
    // handle value.
    if (!d.hsurf.Adopt(EngCreateDeviceSurface(static_cast<DHSURF>(pdev), size,
                                              BitmapFormatOf(d)))) {
      LOG_Print(kLogLevelError, "EngCreateDeviceSurface for hsurf1 Fail!");
      ok = false;
    }
  }
  if (ok) {
    if (d.noBanding) {
      LOG_Print(1, "No Banding");
    } else {
      LOG_Print(1, "Banding");
      // Marking makes the engine replay the page band by band, so it has to happen before the
      // surface is handed back.
      ok = EngMarkBandingSurface(d.hsurf.handle()) != FALSE;
    }
  }
  // Here the hooks are set, so the listed drawing calls on the device surface reach the driver.
  if (ok && !EngAssociateSurface(d.hsurf.handle(), d.hdev, kDeviceHooks)) {
    LOG_Print(kLogLevelError, "EngAssociateSurface for hsurf1 Fail!");
    ok = false;
  }
  // Every failure after validation ends here, so whatever was built before it is released in one
  // place.
  if (!ok) {
    ReleaseSurfaces(d);
    return nullptr;
  }
  d.bandCount = 0;
  // The instance keeps ownership of the handle; ReleaseSurfaces gives it up.
  return d.hsurf.handle();
}

extern "C" void DrvDisableSurface(DHPDEV dhpdev) {
  LOG_FUNCTION();
  PDEV* pdev = AsPdev(dhpdev);
  if (!Enable_bValidatePDEV(pdev)) {
    LOG_Print(kLogLevelError, "Enable_bValidatePDEV fail!");
    return;
  }
  // The workers are joined before any page memory is freed. Pages still in the ring are dropped,
  // so wanted output must be written before this call.
  Page_StopWorkers(*pdev);
  ReleaseSurfaces(*pdev);
}
