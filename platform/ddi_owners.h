// Owners of engine objects for whoever creates them, driver or host:
// bitmaps and device surfaces (kept locked while they live) and palettes.
#pragma once
#include <utility>

#include "platform/ddi.h"

// A bitmap or device surface and its locked SURFOBJ.
class EngSurfaceOwner {
 public:
  EngSurfaceOwner() = default;
  explicit EngSurfaceOwner(HSURF hsurf) { Adopt(hsurf); }
  ~EngSurfaceOwner() { reset(); }
  EngSurfaceOwner(const EngSurfaceOwner&) = delete;
  EngSurfaceOwner& operator=(const EngSurfaceOwner&) = delete;
  EngSurfaceOwner(EngSurfaceOwner&& other) noexcept
      : hsurf_(std::exchange(other.hsurf_, nullptr)), so_(std::exchange(other.so_, nullptr)) {}
  EngSurfaceOwner& operator=(EngSurfaceOwner&& other) noexcept {
    if (this != &other) {
      reset();
      hsurf_ = std::exchange(other.hsurf_, nullptr);
      so_ = std::exchange(other.so_, nullptr);
    }
    return *this;
  }

  // Takes a created surface; false (and nothing kept but the deletion) when
  // it cannot be locked.
  bool Adopt(HSURF hsurf) {
    reset();
    hsurf_ = hsurf;
    if (!hsurf_) return false;
    so_ = EngLockSurface(hsurf_);
    return so_ != nullptr;
  }
  void reset() {
    if (so_) EngUnlockSurface(so_);
    if (hsurf_) EngDeleteSurface(hsurf_);
    so_ = nullptr;
    hsurf_ = nullptr;
  }
  HSURF handle() const { return hsurf_; }
  SURFOBJ* obj() const { return so_; }
  explicit operator bool() const { return so_ != nullptr; }

 private:
  HSURF hsurf_ = nullptr;
  SURFOBJ* so_ = nullptr;
};

using EngBitmap = EngSurfaceOwner;
using EngDeviceSurface = EngSurfaceOwner;

class EngPaletteHandle {
 public:
  EngPaletteHandle() = default;
  ~EngPaletteHandle() { reset(); }
  EngPaletteHandle(const EngPaletteHandle&) = delete;
  EngPaletteHandle& operator=(const EngPaletteHandle&) = delete;
  void reset(HPALETTE hpal = nullptr) {
    if (hpal_) EngDeletePalette(hpal_);
    hpal_ = hpal;
  }
  HPALETTE get() const { return hpal_; }

 private:
  HPALETTE hpal_ = nullptr;
};
