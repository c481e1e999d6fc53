// Binding to the engine: version checks, the function table, the user-mode
// answer, and the process-wide facts the driver keeps from its load.

#include <array>
#include <atomic>
#include <cstring>
#include <type_traits>

#include "foundation/log.h"
#include "foundation/paths.h"
#include "render/driver_state.h"
#include "render/entry_points.h"
#include "render/instance_cache.h"
#include "settings/metric.h"

namespace {

constexpr ULONG kMinEngineVersion = DDI_DRIVER_VERSION_NT5;
constexpr ULONG kDriverVersion = DDI_DRIVER_VERSION_NT5;
constexpr ULONG kMinEnableDataSize = 16;
constexpr DWORD kUserModeAnswer = 1;
constexpr DWORD kUserModeAnswerSize = sizeof(DWORD);
constexpr ULONG kErrorBadDriverLevel = 119;
constexpr DWORD kOsVersionFloor = 128;

// The engine calls the table's entries through these types.
static_assert(std::is_same_v<decltype(&DrvEnableDriver), PFN_DrvEnableDriver>);
static_assert(std::is_same_v<decltype(&DrvQueryDriverInfo), PFN_DrvQueryDriverInfo>);
static_assert(std::is_same_v<decltype(&DrvDisableDriver), PFN_DrvDisableDriver>);
static_assert(std::is_same_v<decltype(&DrvEnablePDEV), PFN_DrvEnablePDEV>);
static_assert(std::is_same_v<decltype(&DrvCompletePDEV), PFN_DrvCompletePDEV>);
static_assert(std::is_same_v<decltype(&DrvDisablePDEV), PFN_DrvDisablePDEV>);
static_assert(std::is_same_v<decltype(&DrvEnableSurface), PFN_DrvEnableSurface>);
static_assert(std::is_same_v<decltype(&DrvDisableSurface), PFN_DrvDisableSurface>);
static_assert(std::is_same_v<decltype(&DrvResetPDEV), PFN_DrvResetPDEV>);
static_assert(std::is_same_v<decltype(&DrvStartDoc), PFN_DrvStartDoc>);
static_assert(std::is_same_v<decltype(&DrvEndDoc), PFN_DrvEndDoc>);
static_assert(std::is_same_v<decltype(&DrvStartPage), PFN_DrvStartPage>);
static_assert(std::is_same_v<decltype(&DrvSendPage), PFN_DrvSendPage>);
static_assert(std::is_same_v<decltype(&DrvStartBanding), PFN_DrvStartBanding>);
static_assert(std::is_same_v<decltype(&DrvNextBand), PFN_DrvNextBand>);
static_assert(std::is_same_v<decltype(&DrvCopyBits), PFN_DrvCopyBits>);
static_assert(std::is_same_v<decltype(&DrvBitBlt), PFN_DrvBitBlt>);
static_assert(std::is_same_v<decltype(&DrvStretchBlt), PFN_DrvStretchBlt>);
static_assert(std::is_same_v<decltype(&DrvEscape), PFN_DrvEscape>);
static_assert(std::is_same_v<decltype(&DrvRealizeBrush), PFN_DrvRealizeBrush>);
static_assert(std::is_same_v<decltype(&DrvDitherColor), PFN_DrvDitherColor>);
static_assert(std::is_same_v<decltype(&DrvStrokePath), PFN_DrvStrokePath>);
static_assert(std::is_same_v<decltype(&DrvFillPath), PFN_DrvFillPath>);
static_assert(std::is_same_v<decltype(&DrvStrokeAndFillPath), PFN_DrvStrokeAndFillPath>);
static_assert(std::is_same_v<decltype(&DrvPaint), PFN_DrvPaint>);
static_assert(std::is_same_v<decltype(&DrvTextOut), PFN_DrvTextOut>);
static_assert(std::is_same_v<decltype(&DrvLineTo), PFN_DrvLineTo>);
static_assert(std::is_same_v<decltype(&DrvGetGlyphMode), PFN_DrvGetGlyphMode>);
static_assert(std::is_same_v<decltype(&DrvGradientFill), PFN_DrvGradientFill>);
static_assert(std::is_same_v<decltype(&DrvPlgBlt), PFN_DrvPlgBlt>);
static_assert(std::is_same_v<decltype(&DrvAlphaBlend), PFN_DrvAlphaBlend>);
static_assert(std::is_same_v<decltype(&DrvTransparentBlt), PFN_DrvTransparentBlt>);
static_assert(std::is_same_v<decltype(&DrvQueryPerBandInfo), PFN_DrvQueryPerBandInfo>);

template <typename F>
DRVFN Entry(ULONG index, F* fn) {
  return DRVFN{index, reinterpret_cast<void (*)()>(fn)};
}

const std::array<DRVFN, 31> kFunctionTable = {{
    Entry(INDEX_DrvEnablePDEV, &DrvEnablePDEV),
    Entry(INDEX_DrvCompletePDEV, &DrvCompletePDEV),
    Entry(INDEX_DrvDisablePDEV, &DrvDisablePDEV),
    Entry(INDEX_DrvEnableSurface, &DrvEnableSurface),
    Entry(INDEX_DrvDisableSurface, &DrvDisableSurface),
    Entry(INDEX_DrvResetPDEV, &DrvResetPDEV),
    Entry(INDEX_DrvDisableDriver, &DrvDisableDriver),
    Entry(INDEX_DrvRealizeBrush, &DrvRealizeBrush),
    Entry(INDEX_DrvDitherColor, &DrvDitherColor),
    Entry(INDEX_DrvStrokePath, &DrvStrokePath),
    Entry(INDEX_DrvFillPath, &DrvFillPath),
    Entry(INDEX_DrvStrokeAndFillPath, &DrvStrokeAndFillPath),
    Entry(INDEX_DrvPaint, &DrvPaint),
    Entry(INDEX_DrvBitBlt, &DrvBitBlt),
    Entry(INDEX_DrvCopyBits, &DrvCopyBits),
    Entry(INDEX_DrvStretchBlt, &DrvStretchBlt),
    Entry(INDEX_DrvTextOut, &DrvTextOut),
    Entry(INDEX_DrvEscape, &DrvEscape),
    Entry(INDEX_DrvLineTo, &DrvLineTo),
    Entry(INDEX_DrvSendPage, &DrvSendPage),
    Entry(INDEX_DrvStartPage, &DrvStartPage),
    Entry(INDEX_DrvEndDoc, &DrvEndDoc),
    Entry(INDEX_DrvStartDoc, &DrvStartDoc),
    Entry(INDEX_DrvGetGlyphMode, &DrvGetGlyphMode),
    Entry(INDEX_DrvStartBanding, &DrvStartBanding),
    Entry(INDEX_DrvNextBand, &DrvNextBand),
    Entry(INDEX_DrvGradientFill, &DrvGradientFill),
    Entry(INDEX_DrvPlgBlt, &DrvPlgBlt),
    Entry(INDEX_DrvAlphaBlend, &DrvAlphaBlend),
    Entry(INDEX_DrvTransparentBlt, &DrvTransparentBlt),
    Entry(INDEX_DrvQueryPerBandInfo, &DrvQueryPerBandInfo),
}};

std::atomic<DWORD>& OsVersionSlot() {
  static std::atomic<DWORD> code{MISC_GetOSVersion() & 0xFFFF};
  return code;
}

}  // namespace

DWORD Drv_OsVersionCode() { return OsVersionSlot().load(); }

bool Drv_IsOldWindows() { return Drv_OsVersionCode() <= kOsVersionNt5; }

extern "C" BOOL DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded) {
  LOG_FUNCTION();
  if (iEngineVersion < kMinEngineVersion) {
    LOG_Print(kLogLevelError, "EngineVersion(%08x) < Request(%08x)", iEngineVersion,
              kMinEngineVersion);
    EngSetLastError(kErrorBadDriverLevel);
    return FALSE;
  }
  if (cj < kMinEnableDataSize || !pded) {
    LOG_Print(kLogLevelError, "cb=%u, should be %u", cj, kMinEnableDataSize);
    EngSetLastError(plat::kErrorInvalidParameter);
    return FALSE;
  }
  pded->iDriverVersion = kDriverVersion;
  pded->c = static_cast<ULONG>(kFunctionTable.size());
  pded->pdrvfn = kFunctionTable.data();

  IsMetricCountry();  // asked once here and kept for every instance
  if (OsVersionSlot().load() < kOsVersionFloor) {
    OsVersionSlot().store(kOsVersionFloor);
    LOG_Print(kLogLevelError, "Get OS version maybe Fail!");
  }
  if (!Enable_InitCachedMem()) LOG_Print(kLogLevelError, "Enable_InitCachedMem Fail");
  return TRUE;
}

extern "C" BOOL DrvQueryDriverInfo(DWORD dwMode, PVOID pBuffer, DWORD cbBuf, DWORD* pcbNeeded) {
  LOG_FUNCTION();
  if (dwMode != DRVQUERY_USERMODE) {
    LOG_Print(kLogLevelError, "%s:: Unknown dwMode in DrvQueryDriverInfo: %u", __func__, dwMode);
    EngSetLastError(plat::kErrorInvalidParameter);
    return FALSE;
  }
  if (pcbNeeded) *pcbNeeded = kUserModeAnswerSize;
  if (!pBuffer || cbBuf < kUserModeAnswerSize) {
    EngSetLastError(plat::kErrorInsufficientBuffer);
    return FALSE;
  }
  std::memcpy(pBuffer, &kUserModeAnswer, kUserModeAnswerSize);
  return TRUE;
}

extern "C" void DrvDisableDriver() {
  LOG_FUNCTION();
  Enable_FreeCacheBlock();
}
