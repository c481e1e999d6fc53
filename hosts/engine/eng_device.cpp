// Engine devices, the abort switches and the host's view of a surface's hooks.
#include <atomic>

#include "foundation/no_throw.h"
#include "hosts/engine/eng.h"
#include "hosts/engine/eng_objects.h"

namespace rh5k::engine {

namespace {
// A switch separate from each device's own flag: clearing one leaves the other set. It is atomic
// so that it can be changed while another thread polls EngCheckAbort.
std::atomic<bool> gAbortAll{false};
}  // namespace

HDEV CreateDevice() { return detail::AddDevice(std::make_shared<EngDevice>()); }

void SetDeviceInstance(HDEV hdev, DHPDEV dhpdev, const GDIINFO& gdi, const DEVINFO& dev) {
  detail::SetInstance(hdev, dhpdev, gdi, dev);
}

const GDIINFO* DeviceCaps(HDEV hdev) { return detail::CapsOf(hdev); }

void DeleteDevice(HDEV hdev) { detail::RemoveDevice(hdev); }

void SetAbort(HDEV hdev, bool abort) {
  // An unknown handle is ignored. The shared pointer keeps the device alive for the write.
  if (std::shared_ptr<EngDevice> d = detail::FindDevice(hdev)) d->abort = abort;
}

void SetAbortAll(bool abort) { gAbortAll = abort; }

FLONG SurfaceHooks(HSURF hsurf) { return detail::HooksOf(hsurf); }

}  // namespace rh5k::engine

extern "C" BOOL EngCheckAbort(SURFOBJ* pso) {
  return NoThrow("EngCheckAbort", FALSE, [&]() -> BOOL {
    // Tested before the lookup, so the global switch answers TRUE even for a surface that is not
    // found.
    if (rh5k::engine::gAbortAll) return TRUE;
    std::shared_ptr<EngSurface> s = rh5k::engine::detail::FindSurfaceObject(pso);
    if (!s) return FALSE;
    std::shared_ptr<EngDevice> d = rh5k::engine::detail::DeviceOf(*s);
    return d && d->abort ? TRUE : FALSE;
  });
}
