// The engine's objects behind the handles it gives drivers (internal): surfaces,
// devices and palettes, kept in one registry so that every handle a driver
// passes back is checked before it is used.
//
// A handle is the address of an object the registry owns. Lookups hand out
// shared ownership, so a surface deleted on one thread stays alive until a
// drawing call on another thread has finished with it.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/page_buffer.h"
#include "platform/ddi.h"

// Limits on what a bitmap may ask for: each side, and (below) the bytes of its bits
// (cjBits is 32 bits wide; lDelta a signed 32-bit stride).
inline constexpr LONG kEngMaxBitmapSide = LONG{1} << 20;
inline constexpr std::uint64_t kEngMaxBitmapBytes = std::uint64_t{1} << 31;
// Largest halftone cell side taken from a driver; a larger one is ignored.
inline constexpr ULONG kEngMaxHalftoneSide = 256;

// Bitmap geometry as the engine created it. Drawing reads only this copy, so
// a driver that writes into its SURFOBJ cannot steer a write out of bounds.
struct EngBits {
  std::uint8_t* scan0 = nullptr;  // null for a device surface
  std::ptrdiff_t delta = 0;
  LONG width = 0;
  LONG height = 0;
  ULONG format = 0;

  std::uint8_t* Row(LONG y) const { return scan0 + delta * y; }
};

struct EngSurface {
  SURFOBJ so;          // what EngLockSurface hands out
  EngBits bits;        // immutable after creation
  PageBuffer owned;    // the bits when the engine allocated them
  FLONG hooks = 0;     // guarded by the registry's mutex, as are the fields below
  HDEV device = nullptr;
  int locks = 0;
  bool deleted = false;  // handle gone; the object waits for its last unlock
};

// A driver's halftone cell: thresholds, cx x cy, row by row.
struct EngHalftonePattern {
  ULONG cx = 0;
  ULONG cy = 0;
  std::vector<BYTE> thresholds;
};

struct EngDevice {
  DHPDEV dhpdev = nullptr;
  GDIINFO gdi;     // pattern pointers aimed at the copies below
  DEVINFO devinfo;
  std::vector<BYTE> patA, patB, patC;
  std::shared_ptr<const EngHalftonePattern> pattern;  // null: plain threshold
  std::atomic<bool> abort{false};
  std::atomic<PFN_DrvRealizeBrush> realizeBrush{nullptr};
};

struct EngPalette {
  ULONG mode = 0;
  std::vector<ULONG> colors;
  FLONG flRed = 0, flGreen = 0, flBlue = 0;
};

namespace rh5k::engine::detail {

// Error numbers of the engine services beyond the platform's own.
inline constexpr ULONG kErrorNotSupported = 50;

// Lookups; null (and the engine's last error kErrorInvalidHandle) for a handle
// the registry does not know or a surface already deleted.
std::shared_ptr<EngSurface> FindSurface(HSURF hsurf);
std::shared_ptr<EngSurface> FindSurfaceObject(const SURFOBJ* pso);
std::shared_ptr<EngDevice> FindDevice(HDEV hdev);

// Registration of a new object; the handle (its address), null when memory is lacking.
HSURF AddSurface(std::shared_ptr<EngSurface> surface);
HDEV AddDevice(std::shared_ptr<EngDevice> device);
HPALETTE AddPalette(std::shared_ptr<EngPalette> palette);

// The registry's own steps, each under its lock.
BOOL RemoveSurface(HSURF hsurf);
SURFOBJ* LockSurface(HSURF hsurf);
void UnlockSurface(SURFOBJ* pso);
BOOL AssociateSurface(HSURF hsurf, HDEV hdev, FLONG hooks);
BOOL MarkBanding(HSURF hsurf);
FLONG HooksOf(HSURF hsurf);
BOOL RemovePalette(HPALETTE hpal);
void SetInstance(HDEV hdev, DHPDEV dhpdev, const GDIINFO& gdi, const DEVINFO& dev);
const GDIINFO* CapsOf(HDEV hdev);
void RemoveDevice(HDEV hdev);

// The halftone cell of the device a surface is associated with; null when
// there is none (unassociated surface, device without a pattern).
std::shared_ptr<const EngHalftonePattern> PatternOf(const EngSurface& surface);
// The device a surface is associated with, null when none.
std::shared_ptr<EngDevice> DeviceOf(const EngSurface& surface);

// Marks a surface as drawn on (SURFOBJ::iUniq).
void Touch(EngSurface& surface);

// Sets the engine's last error and returns FALSE.
BOOL Fail(ULONG error);

}  // namespace rh5k::engine::detail
