// DrvEnablePDEV, DrvCompletePDEV, DrvDisablePDEV: creating, completing and
// releasing a device instance.
#include <algorithm>
#include <cstring>

#include "foundation/log.h"
#include "foundation/paths.h"
#include "foundation/spool_client.h"
#include "platform/profile.h"
#include "platform/system.h"
#include "render/enable.h"
#include "render/entry_points.h"
#include "render/instance_cache.h"
#include "render/pdev.h"
#include "render/threads.h"
#include "foundation/bytes.h"
#include "settings/utf.h"

namespace {

// Creates, completes and releases the driver's device instance for the engine. DrvEnablePDEV takes
// memory from the instance cache, fills it from the settings record and the queue, hands
// capability blocks back, and returns the instance itself as the engine's handle. DrvCompletePDEV
// and DrvDisablePDEV accept that handle only after its marks validate. An instance whose filling
// fails goes back to the cache before null is returned.
constexpr DWORD kDefaultPageMargin = 43;

// The application's record as bytes: its own dmSize + dmDriverExtra.
std::span<const BYTE> DevModeBytes(const BYTE* pdm) {
  // A null record gives an empty span, which makes Enable_FillDevData keep its defaults.
  if (!pdm) return {};
  const std::span<const BYTE> header(pdm, kDevModeHeaderSize);
  const std::size_t size = rh5k::foundation::le::Read<WORD>(header, kOffSize);
  const std::size_t extra = rh5k::foundation::le::Read<WORD>(header, kOffDriverExtra);
  // The length comes from the record itself, so dmSize 156 with dmDriverExtra 100 gives 256 bytes,
  // but never less than the fixed header.
  return {pdm, std::max(size + extra, kDevModeHeaderSize)};
}

std::string Utf8Of(const WCHAR* text) {
  if (!text) return {};
  return rh5k::settings::utf::Utf16ToUtf8(std::u16string_view(text));
}

}  // namespace

extern "C" DHPDEV DrvEnablePDEV(const BYTE* pdm, const WCHAR* /*pwszLogAddress*/, ULONG cPat,
                                HSURF* phsurfPatterns, ULONG cjCaps, ULONG* pdevcaps,
                                ULONG cjDevInfo, DEVINFO* pdi, HDEV /*hdev*/,
                                const WCHAR* pwszDeviceName, HANDLE hDriver) {
  PDEV* pdev = Enable_GetCachedMem();
  if (!pdev) return nullptr;
  pdev->iniPath = MISC_SharedSettingsPath();
  MISC_GetPathName(pdev->commonDocuments, kMaxPathChars, kBaseCommonDocuments | kFileDirectory);
  // The log needs iniPath, and LOG_IsEnabled below is asked only after this call.
  LOG_Init(kLogModuleDrv, pdev->iniPath);
  LOG_FUNCTION();

  pdev->hPrinter = hDriver;
  // The ini can change the margin only while logging is on; otherwise it stays 43.
  pdev->PageMargin = LOG_IsEnabled() ? rh5k::platform::GetPrivateProfileInt("Debug", "PageMargin",
                                                                  kDefaultPageMargin, pdev->iniPath)
                                     : kDefaultPageMargin;
  pdev->DrvBlank = rh5k::platform::GetPrivateProfileInt("Debug", "DrvBlank", 0, pdev->iniPath);

  std::string printerName;
  if (const auto packed = hDriver ? rh5k::foundation::spool::GetPrinter2(hDriver) : std::nullopt) {
    // info points into the buffer that packed owns, so the name is copied out inside this block.
    const PRINTER_INFO_2A& info = *packed->As<PRINTER_INFO_2A>();
    printerName = rh5k::foundation::spool::Text(info.pPrinterName);
    pdev->bidiQueue = (info.Attributes & rh5k::output::kQueueAttribBidi) != 0;
  } else {
    printerName = Utf8Of(pwszDeviceName);
  }
  pdev->printerName = printerName;

  if (!Enable_FillDevData(*pdev, DevModeBytes(pdm), printerName)) {
    LOG_Print(kLogLevelError, "Enable_FillDevData Fail!");
    Enable_FreeCachedMem(pdev);
    return nullptr;
  }
  if (pdevcaps && cjCaps) {
    GDIINFO gdi;
    Enable_FillDevCaps(*pdev, gdi);
    // Copies no more than the engine's buffer holds, so a caller with a shorter GDIINFO gets just
    // its leading part.
    std::memcpy(pdevcaps, &gdi, std::min<std::size_t>(cjCaps, sizeof(gdi)));
  }
  if (pdi && cjDevInfo) {
    DEVINFO devinfo;
    if (!Enable_FillDevInfo(*pdev, devinfo)) {
      LOG_Print(kLogLevelError, "Enable_FillDevInfo Fail!");
      Enable_FreeCachedMem(pdev);
      return nullptr;
    }
    std::memcpy(pdi, &devinfo, std::min<std::size_t>(cjDevInfo, sizeof(devinfo)));
  }
  if (phsurfPatterns) std::fill_n(phsurfPatterns, cPat, nullptr);

  // Needs the drawing format, scale and paper geometry that Enable_FillDevData has stored.
  Enable_CalBandSzInfo(*pdev);
  pdev->CurrentID = rh5k::platform::GetTickCount();
  return pdev;
}

extern "C" void DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev) {
  LOG_FUNCTION();
  PDEV* pdev = AsPdev(dhpdev);
  if (!Enable_bValidatePDEV(pdev)) return;
  pdev->hdev = hdev;
}

extern "C" void DrvDisablePDEV(DHPDEV dhpdev) {
  LOG_FUNCTION();
  PDEV* pdev = AsPdev(dhpdev);
  if (!Enable_bValidatePDEV(pdev)) {
    LOG_Print(kLogLevelError, "Enable_bValidatePDEV fail!");
    return;
  }
  LOG_Print(1, "release instance %u", pdev->CurrentID);
  // The workers must stop before the memory goes back, or they could still be using a released
  // instance.
  Page_StopWorkers(*pdev);
  Enable_FreeCachedMem(pdev);
}
