// The registry of engine objects: every handle a driver holds maps to an object
// here, and nothing is used before its handle has been found.
#include <algorithm>
#include <mutex>
#include <new>
#include <unordered_map>

#include "hosts/engine/eng_objects.h"

namespace rh5k::engine::detail {

namespace {

// Keeps the engine's surfaces, devices and palettes alive and finds them by address, under one
// lock for the whole process. Lookups hand out shared pointers, so an object that has been found
// outlives its removal for as long as the caller holds it. A surface sits in two maps: removal
// takes its handle away at once, while its SURFOBJ entry stays until the last unlock. Changes to a
// device are carried over to its surfaces by walking the SURFOBJ map.
class Registry {
 public:
  // Not recursive: code that holds it must use LiveSurface and LiveDevice, since FindSurface and
  // its like would lock again.
  std::mutex mutex;
  // The handle is the object's address and is only compared here, so a stale handle can be looked
  // up without being dereferenced.
  std::unordered_map<const EngSurface*, std::shared_ptr<EngSurface>> surfaces;
  // SURFOBJ address -> surface, for every surface still alive (a deleted one
  // stays here until its last unlock).
  std::unordered_map<const SURFOBJ*, std::shared_ptr<EngSurface>> objects;
  std::unordered_map<const EngDevice*, std::shared_ptr<EngDevice>> devices;
  std::unordered_map<const EngPalette*, std::shared_ptr<EngPalette>> palettes;
};

// The static is built on the first call, and the language makes that initialisation thread-safe.
Registry& Objects() {
  static Registry registry;
  return registry;
}

// Lookups under the caller's lock.
std::shared_ptr<EngSurface> LiveSurface(Registry& r, HSURF hsurf) {
  const auto it = r.surfaces.find(hsurf);
  return it == r.surfaces.end() ? nullptr : it->second;
}

// Sets no error when the device is not found; that is left to the caller.
std::shared_ptr<EngDevice> LiveDevice(Registry& r, HDEV hdev) {
  const auto it = r.devices.find(hdev);
  return it == r.devices.end() ? nullptr : it->second;
}

// Copies the caller's table and points the field at the copy, so it no longer depends on the
// caller's memory. A null or empty table leaves the field null. The field holds only until the
// vector is next changed.
void CopyPattern(const BYTE* from, std::size_t count, std::vector<BYTE>& to, const BYTE*& field) {
  to.clear();
  if (from && count) to.assign(from, from + count);
  field = to.empty() ? nullptr : to.data();
}

}  // namespace

BOOL Fail(ULONG error) {
  EngSetLastError(error);
  return FALSE;
}

// iUniq changes with the contents, so that anything cached from the surface can be recognised as
// stale.
void Touch(EngSurface& surface) { ++surface.so.iUniq; }

std::shared_ptr<EngSurface> FindSurface(HSURF hsurf) {
  Registry& r = Objects();
  std::lock_guard lock(r.mutex);
  std::shared_ptr<EngSurface> s = LiveSurface(r, hsurf);
  if (!s) EngSetLastError(rh5k::platform::kErrorInvalidHandle);
  return s;
}

std::shared_ptr<EngSurface> FindSurfaceObject(const SURFOBJ* pso) {
  Registry& r = Objects();
  std::lock_guard lock(r.mutex);
  const auto it = r.objects.find(pso);
  // A surface deleted while locked is still in this map but no longer counts as found.
  if (it == r.objects.end() || it->second->deleted) {
    EngSetLastError(rh5k::platform::kErrorInvalidHandle);
    return nullptr;
  }
  return it->second;
}

std::shared_ptr<EngDevice> FindDevice(HDEV hdev) {
  Registry& r = Objects();
  std::lock_guard lock(r.mutex);
  std::shared_ptr<EngDevice> d = LiveDevice(r, hdev);
  if (!d) EngSetLastError(rh5k::platform::kErrorInvalidHandle);
  return d;
}

HSURF AddSurface(std::shared_ptr<EngSurface> surface) {
  Registry& r = Objects();
  std::lock_guard lock(r.mutex);
  // The raw address must be taken before the shared pointer is moved into the map.
  EngSurface* handle = surface.get();
  handle->so.hsurf = handle;
  r.objects.emplace(&handle->so, surface);
  r.surfaces.emplace(handle, std::move(surface));
  return handle;
}

HDEV AddDevice(std::shared_ptr<EngDevice> device) {
  Registry& r = Objects();
  std::lock_guard lock(r.mutex);
  EngDevice* handle = device.get();
  r.devices.emplace(handle, std::move(device));
  return handle;
}

HPALETTE AddPalette(std::shared_ptr<EngPalette> palette) {
  Registry& r = Objects();
  std::lock_guard lock(r.mutex);
  EngPalette* handle = palette.get();
  r.palettes.emplace(handle, std::move(palette));
  return handle;
}

BOOL RemoveSurface(HSURF hsurf) {
  Registry& r = Objects();
  // Declared before the lock, hence destroyed after it: a destructor run here does not hold up the
  // registry.
  std::shared_ptr<EngSurface> doomed;  // released after the lock
  std::lock_guard lock(r.mutex);
  const auto it = r.surfaces.find(hsurf);
  if (it == r.surfaces.end()) return Fail(rh5k::platform::kErrorInvalidHandle);
  doomed = std::move(it->second);
  r.surfaces.erase(it);
  doomed->deleted = true;
  // A locked surface keeps its SURFOBJ until the holder unlocks it.
  if (doomed->locks == 0) r.objects.erase(&doomed->so);
  return TRUE;
}

// Each successful lock needs its own UnlockSurface. The SURFOBJ stays valid in between, even if
// the surface is removed, because the objects map keeps it alive.
SURFOBJ* LockSurface(HSURF hsurf) {
  Registry& r = Objects();
  std::lock_guard lock(r.mutex);
  std::shared_ptr<EngSurface> s = LiveSurface(r, hsurf);
  if (!s) {
    EngSetLastError(rh5k::platform::kErrorInvalidHandle);
    return nullptr;
  }
  ++s->locks;
  return &s->so;
}

void UnlockSurface(SURFOBJ* pso) {
  Registry& r = Objects();
  std::shared_ptr<EngSurface> doomed;
  std::lock_guard lock(r.mutex);
  const auto it = r.objects.find(pso);
  // An unlock without a matching lock is refused, so the count cannot drop below zero.
  if (it == r.objects.end() || it->second->locks == 0) {
    EngSetLastError(rh5k::platform::kErrorInvalidHandle);
    return;
  }
  // A surface locked twice and then removed survives the first unlock (2 to 1) and leaves the map
  // on the second (1 to 0).
  if (--it->second->locks == 0 && it->second->deleted) {
    doomed = std::move(it->second);
    r.objects.erase(it);
  }
}

BOOL AssociateSurface(HSURF hsurf, HDEV hdev, FLONG hooks) {
  Registry& r = Objects();
  std::lock_guard lock(r.mutex);
  std::shared_ptr<EngSurface> s = LiveSurface(r, hsurf);
  std::shared_ptr<EngDevice> d = LiveDevice(r, hdev);
  // Both handles are checked before any field is written, so a failure leaves the surface
  // unchanged.
  if (!s || !d) return Fail(rh5k::platform::kErrorInvalidHandle);
  s->device = hdev;
  s->hooks = hooks;
  s->so.hdev = hdev;
  s->so.dhpdev = d->dhpdev;
  return TRUE;
}

BOOL MarkBanding(HSURF hsurf) {
  Registry& r = Objects();
  std::lock_guard lock(r.mutex);
  std::shared_ptr<EngSurface> s = LiveSurface(r, hsurf);
  if (!s) return Fail(rh5k::platform::kErrorInvalidHandle);
  s->so.fjBitmap |= BMF_BANDING;
  return TRUE;
}

// Gives 0 for an unknown handle as well as for a surface without a device, and sets no error.
FLONG HooksOf(HSURF hsurf) {
  Registry& r = Objects();
  std::lock_guard lock(r.mutex);
  std::shared_ptr<EngSurface> s = LiveSurface(r, hsurf);
  return s && s->device ? s->hooks : 0;
}

BOOL RemovePalette(HPALETTE hpal) {
  Registry& r = Objects();
  std::shared_ptr<EngPalette> doomed;
  std::lock_guard lock(r.mutex);
  const auto it = r.palettes.find(hpal);
  if (it == r.palettes.end()) return Fail(rh5k::platform::kErrorInvalidHandle);
  doomed = std::move(it->second);
  r.palettes.erase(it);
  return TRUE;
}

void SetInstance(HDEV hdev, DHPDEV dhpdev, const GDIINFO& gdi, const DEVINFO& dev) {
  Registry& r = Objects();
  std::lock_guard lock(r.mutex);
  std::shared_ptr<EngDevice> d = LiveDevice(r, hdev);
  if (!d) {
    EngSetLastError(rh5k::platform::kErrorInvalidHandle);
    return;
  }
  d->dhpdev = dhpdev;
  // This also copies the caller's pattern pointers; the CopyPattern calls below replace them with
  // pointers to the device's own tables.
  d->gdi = gdi;
  d->devinfo = dev;
  const bool sized = gdi.cxHTPat > 0 && gdi.cyHTPat > 0 && gdi.cxHTPat <= kEngMaxHalftoneSide &&
                     gdi.cyHTPat <= kEngMaxHalftoneSide;
  // An 8 by 8 cell gives 64 bytes per table. A zero or oversized side gives 0, which empties all
  // three tables.
  const std::size_t cells = sized ? std::size_t{gdi.cxHTPat} * gdi.cyHTPat : 0;
  CopyPattern(gdi.pHTPatA, cells, d->patA, d->gdi.pHTPatA);
  CopyPattern(gdi.pHTPatB, cells, d->patB, d->gdi.pHTPatB);
  CopyPattern(gdi.pHTPatC, cells, d->patC, d->gdi.pHTPatC);
  if (!d->patA.empty()) {
    // A new object is made each time rather than the old one changed, so a drawing call that
    // already holds a pattern finishes with it intact.
    auto pattern = std::make_shared<EngHalftonePattern>();
    pattern->cx = gdi.cxHTPat;
    pattern->cy = gdi.cyHTPat;
    pattern->thresholds = d->patA;
    d->pattern = std::move(pattern);
  } else {
    d->pattern = nullptr;
  }
  // Surfaces associated before the instance existed learn it now.
  for (auto& [so, s] : r.objects) {
    if (s->device == hdev) s->so.dhpdev = dhpdev;
  }
}

// The pointer leads into the device object itself, so it must not be used once the device is gone;
// a later SetInstance changes what it shows.
const GDIINFO* CapsOf(HDEV hdev) {
  Registry& r = Objects();
  std::lock_guard lock(r.mutex);
  std::shared_ptr<EngDevice> d = LiveDevice(r, hdev);
  return d ? &d->gdi : nullptr;
}

void RemoveDevice(HDEV hdev) {
  Registry& r = Objects();
  std::shared_ptr<EngDevice> doomed;
  std::lock_guard lock(r.mutex);
  const auto it = r.devices.find(hdev);
  if (it == r.devices.end()) {
    EngSetLastError(rh5k::platform::kErrorInvalidHandle);
    return;
  }
  doomed = std::move(it->second);
  r.devices.erase(it);
  // Walks the SURFOBJ map, not the handle map, to reach removed surfaces that are still locked.
  // The surfaces live on without a device.
  for (auto& [so, s] : r.objects) {
    if (s->device != hdev) continue;
    s->device = nullptr;
    s->hooks = 0;
    s->so.hdev = nullptr;
    s->so.dhpdev = nullptr;
  }
}

// Null without an error when the surface has no device or the device no pattern; a Dither then
// uses its fixed threshold.
std::shared_ptr<const EngHalftonePattern> PatternOf(const EngSurface& surface) {
  Registry& r = Objects();
  std::lock_guard lock(r.mutex);
  std::shared_ptr<EngDevice> d = LiveDevice(r, surface.device);
  return d ? d->pattern : nullptr;
}

std::shared_ptr<EngDevice> DeviceOf(const EngSurface& surface) {
  Registry& r = Objects();
  std::lock_guard lock(r.mutex);
  return LiveDevice(r, surface.device);
}

}  // namespace rh5k::engine::detail
