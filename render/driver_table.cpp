// Binding to the engine: version checks, the function table, the user-mode
// answer, and the process-wide facts the driver keeps from its load.

#include <algorithm>
#include <array>
#include <cstddef>
#include <atomic>
#include <cstring>
#include <type_traits>

#include "foundation/log.h"
#include "foundation/no_throw.h"
#include "foundation/paths.h"
#include "render/driver_state.h"
#include "render/entry_points.h"
#include "render/instance_cache.h"
#include "settings/metric.h"

namespace {

constexpr ULONG kMinEngineVersion = DDI_DRIVER_VERSION_NT5;
constexpr ULONG kDriverVersion = DDI_DRIVER_VERSION_NT5;
// Matches two ULONGs and a pointer in a 64-bit build, the three DRVENABLEDATA members that
// EnableDriver writes.
constexpr ULONG kMinEnableDataSize = 16;
constexpr DWORD kUserModeAnswer = 1;
constexpr DWORD kUserModeAnswerSize = sizeof(DWORD);
constexpr ULONG kErrorBadDriverLevel = 119;
// Lies below kOsVersionNt5, so a version code raised to this floor is treated as an old Windows.
constexpr DWORD kOsVersionFloor = 128;

// The engine calls the table's entries through these types.
static_assert(std::is_same_v<decltype(&DrvEnableDriver), PFN_DrvEnableDriver>);
// These checks matter because Entry casts away the function type: without them a changed parameter
// list would still compile and fail only when the engine makes the call.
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

// Erases the signature, as DRVFN stores every entry as a plain function pointer. The index alone
// tells the engine which entry it is.
template <typename F>
DRVFN Entry(ULONG index, F* fn) {
  return DRVFN{index, reinterpret_cast<void (*)()>(fn)};
}

// A name usable as a template argument.
template <size_t N>
struct EntryName {
  // Implicit on purpose, so that a string literal can be given directly as a template argument. N
  // counts the terminating zero, which makes chars usable as a C string.
  constexpr EntryName(const char (&text)[N]) { std::copy_n(text, N, chars); }  // NOLINT
  // Has to stay public: a class type can be a template argument only if its members are.
  char chars[N];
};

// The engine calls the table's entries from C: each runs through NoThrow and
// answers an escaping exception with the entry's failure value.
template <EntryName Name, auto Fn, auto Failure>
struct Guarded;

// Matching on the function pointer recovers its return and parameter types, so Call gets the same
// signature as the wrapped entry and the type checks above hold for it too.
template <EntryName Name, class R, class... Args, R (*Fn)(Args...), auto Failure>
struct Guarded<Name, Fn, Failure> {
  // The failure value is converted to the entry's return type. For a void entry there is nothing
  // to return and the value is ignored.
  static R Call(Args... args) noexcept {
    if constexpr (std::is_void_v<R>)
      NoThrowVoid(Name.chars, [&] { Fn(args...); });
    else
      return NoThrow(Name.chars, static_cast<R>(Failure), [&] { return Fn(args...); });
  }
};

// Failure values: FALSE for BOOL entries, no handle for the enabling ones, 0
// bytes for an escape, and the answers the driver always gives for the two
// queries.
constexpr std::nullptr_t kNoHandle = nullptr;
// Also fills the failure place of the void entries, where it is never used.
constexpr int kNoResult = 0;

// Index, function and logged name all come from one token, so they cannot drift apart when an
// entry is added.
#define RH5K_GUARDED(name, failure) Entry(INDEX_##name, &Guarded<#name, &name, failure>::Call)

// The order is free because each element carries its index. The size must match the list: too many
// entries fail to compile, but too few would leave blank elements that EnableDriver still counts.
// DrvEnableDriver and DrvQueryDriverInfo are not listed and guard themselves below.
const std::array<DRVFN, 31> kFunctionTable = {{
    RH5K_GUARDED(DrvEnablePDEV, kNoHandle),
    RH5K_GUARDED(DrvCompletePDEV, kNoResult),
    RH5K_GUARDED(DrvDisablePDEV, kNoResult),
    RH5K_GUARDED(DrvEnableSurface, kNoHandle),
    RH5K_GUARDED(DrvDisableSurface, kNoResult),
    RH5K_GUARDED(DrvResetPDEV, FALSE),
    RH5K_GUARDED(DrvDisableDriver, kNoResult),
    RH5K_GUARDED(DrvRealizeBrush, FALSE),
    RH5K_GUARDED(DrvDitherColor, DCR_HALFTONE),
    RH5K_GUARDED(DrvStrokePath, FALSE),
    RH5K_GUARDED(DrvFillPath, FALSE),
    RH5K_GUARDED(DrvStrokeAndFillPath, FALSE),
    RH5K_GUARDED(DrvPaint, FALSE),
    RH5K_GUARDED(DrvBitBlt, FALSE),
    RH5K_GUARDED(DrvCopyBits, FALSE),
    RH5K_GUARDED(DrvStretchBlt, FALSE),
    RH5K_GUARDED(DrvTextOut, FALSE),
    RH5K_GUARDED(DrvEscape, kNoResult),
    RH5K_GUARDED(DrvLineTo, FALSE),
    RH5K_GUARDED(DrvSendPage, FALSE),
    RH5K_GUARDED(DrvStartPage, FALSE),
    RH5K_GUARDED(DrvEndDoc, FALSE),
    RH5K_GUARDED(DrvStartDoc, FALSE),
    RH5K_GUARDED(DrvGetGlyphMode, FO_GLYPHBITS),
    RH5K_GUARDED(DrvStartBanding, FALSE),
    RH5K_GUARDED(DrvNextBand, FALSE),
    RH5K_GUARDED(DrvGradientFill, FALSE),
    RH5K_GUARDED(DrvPlgBlt, FALSE),
    RH5K_GUARDED(DrvAlphaBlend, FALSE),
    RH5K_GUARDED(DrvTransparentBlt, FALSE),
    RH5K_GUARDED(DrvQueryPerBandInfo, FALSE),
}};

#undef RH5K_GUARDED

// The version is queried on first use and then kept, so callers do not depend on the order in
// which static objects are initialized. It is atomic because EnableDriver may raise the value
// while another thread reads it.
std::atomic<DWORD>& OsVersionSlot() {
  static std::atomic<DWORD> code{MISC_GetOSVersion() & 0xFFFF};
  return code;
}

}  // namespace

DWORD Drv_OsVersionCode() { return OsVersionSlot().load(); }

// Compares the code kept in the slot, including a raised one: 128 and 256 both count as old, 257
// does not.
bool Drv_IsOldWindows() { return Drv_OsVersionCode() <= kOsVersionNt5; }

namespace {

// Both argument checks come before the first write, so a refused call leaves pded untouched and
// reports its reason through EngSetLastError.
BOOL EnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded) {
  if (iEngineVersion < kMinEngineVersion) {
    LOG_Print(kLogLevelError, "EngineVersion(%08x) < Request(%08x)", iEngineVersion,
              kMinEngineVersion);
    EngSetLastError(kErrorBadDriverLevel);
    return FALSE;
  }
  if (cj < kMinEnableDataSize || !pded) {
    LOG_Print(kLogLevelError, "cb=%u, should be %u", cj, kMinEnableDataSize);
    EngSetLastError(rh5k::platform::kErrorInvalidParameter);
    return FALSE;
  }
  pded->iDriverVersion = kDriverVersion;
  pded->c = static_cast<ULONG>(kFunctionTable.size());
  // The engine gets a pointer to the table, not a copy, which works because the table has static
  // storage.
  pded->pdrvfn = kFunctionTable.data();

  IsMetricCountry();  // asked once here and kept for every instance
  // Runs before the load succeeds, so instances created afterwards see the corrected code. A code
  // of 0 becomes 128 and selects the old-system rules instead of stopping the load.
  if (OsVersionSlot().load() < kOsVersionFloor) {
    OsVersionSlot().store(kOsVersionFloor);
    LOG_Print(kLogLevelError, "Get OS version maybe Fail!");
  }
  // A failure here is only logged; the driver still loads.
  if (!Enable_InitCachedMem()) LOG_Print(kLogLevelError, "Enable_InitCachedMem Fail");
  return TRUE;
}

// Answers a single question, whether the driver runs in user mode, with a DWORD of 1. Any other
// mode is refused as an invalid parameter.
BOOL QueryDriverInfo(DWORD dwMode, PVOID pBuffer, DWORD cbBuf, DWORD* pcbNeeded) {
  if (dwMode != DRVQUERY_USERMODE) {
    LOG_Print(kLogLevelError, "%s:: Unknown dwMode in DrvQueryDriverInfo: %u", "DrvQueryDriverInfo", dwMode);
    EngSetLastError(rh5k::platform::kErrorInvalidParameter);
    return FALSE;
  }
  // Set before the buffer is examined, so a caller can pass a null buffer, get FALSE and learn
  // that 4 bytes are needed.
  if (pcbNeeded) *pcbNeeded = kUserModeAnswerSize;
  if (!pBuffer || cbBuf < kUserModeAnswerSize) {
    EngSetLastError(rh5k::platform::kErrorInsufficientBuffer);
    return FALSE;
  }
  // Copied bytewise because the caller's buffer is untyped and need not be aligned for a DWORD.
  std::memcpy(pBuffer, &kUserModeAnswer, kUserModeAnswerSize);
  return TRUE;
}

}  // namespace

// Reached without the table, so it brings its own guard: an exception becomes FALSE. BOOL{FALSE}
// gives the failure value the same type as the result of the lambda.
extern "C" BOOL DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded) {
  return NoThrow("DrvEnableDriver", BOOL{FALSE}, [&] {
    LogScope logScope("DrvEnableDriver");
    return EnableDriver(iEngineVersion, cj, pded);
  });
}

// Guarded here in the same way, since it has no table entry to do it.
extern "C" BOOL DrvQueryDriverInfo(DWORD dwMode, PVOID pBuffer, DWORD cbBuf, DWORD* pcbNeeded) {
  return NoThrow("DrvQueryDriverInfo", BOOL{FALSE}, [&] {
    LogScope logScope("DrvQueryDriverInfo");
    return QueryDriverInfo(dwMode, pBuffer, cbBuf, pcbNeeded);
  });
}

// The table wraps this entry as well; the guard here also covers a caller that uses the function
// directly.
extern "C" void DrvDisableDriver() {
  NoThrowVoid("DrvDisableDriver", [] {
    LogScope logScope("DrvDisableDriver");
    Enable_FreeCacheBlock();
  });
}
