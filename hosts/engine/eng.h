// The host's side of the graphics engine: the engine devices it creates for
// each driver instance, and the abort switch the engine reports to drivers.
// The driver's side (Eng* services) is declared in platform/ddi.h and
// implemented next to this file.
#pragma once
#include <atomic>

#include "platform/ddi.h"
#include "platform/ddi_owners.h"

namespace rh5k::engine {

// An engine device before the driver instance exists (the hdev passed to
// DrvEnablePDEV); null when memory is lacking.
HDEV CreateDevice();
// After DrvEnablePDEV: the instance and the capabilities it reported, which
// the engine's halftoning uses (pattern cell, thresholds, gamma) for every
// surface associated with the device. The pattern is copied.
void SetDeviceInstance(HDEV hdev, DHPDEV dhpdev, const GDIINFO& gdi, const DEVINFO& dev);
// The capabilities stored for the device; null for an unknown device.
const GDIINFO* DeviceCaps(HDEV hdev);
void DeleteDevice(HDEV hdev);

// The driver's DrvRealizeBrush for the device (null: none): the engine asks
// it for a brush realisation when a driver calls BRUSHOBJ_pvGetRbrush.
void SetDeviceRealizeBrush(HDEV hdev, PFN_DrvRealizeBrush realize);

// EngCheckAbort answers TRUE for surfaces of this device once set.
void SetAbort(HDEV hdev, bool abort);
// Process-wide abort (an interrupt from the user): every device reports it.
void SetAbortAll(bool abort);

// The hooks a driver asked for when it associated the surface; 0 for an
// unknown or unassociated surface.
FLONG SurfaceHooks(HSURF hsurf);

// Owns an engine device.
class Device {
 public:
  Device() : hdev_(CreateDevice()) {}
  ~Device() {
    if (hdev_) DeleteDevice(hdev_);
  }
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  HDEV get() const { return hdev_; }

 private:
  HDEV hdev_;
};

// Owns a surface (bitmap or device surface) and unlocks/deletes it.
using Surface = EngSurfaceOwner;

}  // namespace rh5k::engine
