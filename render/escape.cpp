// DrvEscape: the escapes an application or the interface library sends the
// driver directly (escape support query, copy count, raw data, and the
// private device-context hand-over).
#include <algorithm>
#include <concepts>
#include <cstring>
#include <span>

#include "foundation/bytes.h"
#include "foundation/log.h"
#include "render/brush_class.h"
#include "render/entry_points.h"
#include "render/pdev.h"

namespace {

// Answers escapes by finding the instance behind the surface and dispatching on the escape code.
// The support query only reads its input, the copy count and the device context are stored in the
// instance, and raw data goes straight to the printer handle. Each input is checked for length
// before it is read, and failures return 0, in several cases with the engine's last error set.
constexpr ULONG kEscapeSaveHdc = 6001;  // private: the interface library's device context
constexpr ULONG kEscapeCodeBytes = 4;
constexpr ULONG kCopyCountBytes = 4;
// Also keeps the count well inside the 16-bit field it is stored in.
constexpr ULONG kMaxCopies = 99;
constexpr ULONG kPassthroughLengthBytes = 2;
constexpr ULONG kHdcBytes = 8;
constexpr ULONG kErrorInvalidFunction = 1;

// The little-endian number of `bytes` bytes at the start of the input.
template <std::unsigned_integral T>
T ReadIn(const void* pvIn, ULONG bytes) {
  return rh5k::foundation::le::Read<T>(std::span(static_cast<const std::uint8_t*>(pvIn), bytes), 0);
}

ULONG QueryEscSupport(ULONG cjIn, const void* pvIn) {
  // The input must be exactly one 4-byte code; a longer buffer is answered with FALSE too.
  if (cjIn != kEscapeCodeBytes || !pvIn) return FALSE;
  const ULONG code = ReadIn<std::uint32_t>(pvIn, kEscapeCodeBytes);
  // The private code 6001 is handled by DrvEscape but not reported here.
  return code == QUERYESCSUPPORT || code == SETCOPYCOUNT || code == PASSTHROUGH ? TRUE : FALSE;
}

ULONG SetCopyCount(PDEV& pdev, ULONG cjIn, const void* pvIn, ULONG cjOut, void* pvOut) {
  if (cjIn < kCopyCountBytes || !pvIn) {
    EngSetLastError(rh5k::platform::kErrorInvalidParameter);
    return FALSE;
  }
  const ULONG count = ReadIn<std::uint32_t>(pvIn, kCopyCountBytes);
  // Zero leaves the current count alone and still succeeds; 150 is stored as 99.
  if (count != 0) pdev.cCopies = static_cast<std::int16_t>(std::min(count, kMaxCopies));
  if (pvOut) {
    // Reports the count in force after the clamp, so a request for 150 reads back 99.
    const std::uint32_t used = static_cast<std::uint32_t>(pdev.cCopies);
    std::uint8_t bytes[kCopyCountBytes];
    rh5k::foundation::le::Write<std::uint32_t>(bytes, 0, used);
    // A short output buffer gets only the low bytes, since the number is written little-endian.
    std::memcpy(pvOut, bytes, std::min(cjOut, kCopyCountBytes));
  }
  return TRUE;
}

// The input is a 2-byte length followed by that many data bytes. The result is the number of data
// bytes sent, without the prefix, or 0 on failure.
ULONG Passthrough(PDEV& pdev, SURFOBJ* pso, ULONG cjIn, void* pvIn) {
  if (EngCheckAbort(pso)) {
    LOG_Print(kLogLevelError, "(PASSTHROUGH): Job Canceled");
    return 0;
  }
  if (cjIn <= kPassthroughLengthBytes || !pvIn) {
    LOG_Print(kLogLevelError, "(PASSTHROUGH): cjIn <= 2 or pvIn=NULL, nothing to output");
    EngSetLastError(rh5k::platform::kErrorInvalidParameter);
    return 0;
  }
  const ULONG count = ReadIn<std::uint16_t>(pvIn, kPassthroughLengthBytes);
  // The stated length must fit in what follows the prefix: with cjIn 10, at most 8 is accepted.
  if (count == 0 || count > cjIn - kPassthroughLengthBytes) {
    LOG_Print(kLogLevelError, "(PASSTHROUGH): cjIn to small OR wCount is zero/too big");
    EngSetLastError(rh5k::platform::kErrorInvalidData);
    return 0;
  }
  DWORD written = 0;
  const BOOL ok = EngWritePrinter(pdev.hPrinter, static_cast<std::uint8_t*>(pvIn) + kPassthroughLengthBytes,
                                  count, &written);
  // A partial write counts as failure, even though some bytes may already have gone out.
  if (!ok || written != count) {
    LOG_Print(kLogLevelError, "(PASSTHROUGH): WritePrinter() FAILED, cbWritten=%ld bytes",
              static_cast<long>(written));
    return 0;
  }
  return count;
}

}  // namespace

extern "C" ULONG DrvEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut,
                           PVOID pvOut) {
  LOG_FUNCTION();
  PDEV* pdev = Hook_Instance(pso);
  if (!pdev) return FALSE;
  switch (iEsc) {
    case QUERYESCSUPPORT:
      return QueryEscSupport(cjIn, pvIn);
    case SETCOPYCOUNT:
      return SetCopyCount(*pdev, cjIn, pvIn, cjOut, pvOut);
    case PASSTHROUGH:
      return Passthrough(*pdev, pso, cjIn, pvIn);
    case kEscapeSaveHdc:
      // A short or missing input leaves the stored handle as it was.
      if (cjIn >= kHdcBytes && pvIn) {
        pdev->hdcOverlay = ReadIn<std::uint64_t>(pvIn, kHdcBytes);
        LOG_Print(1, "save HDC for overlay or watermark");
      }
      return 0;
    default:
      LOG_Print(kLogLevelError, "Unsupported Escape Code : %d", static_cast<int>(iEsc));
      EngSetLastError(kErrorInvalidFunction);
      return 0;
  }
}
