// Surfaces: engine bitmaps, device surfaces, locking, association with a
// device and the banding mark.
#include <cstring>

#include "foundation/bits.h"
#include "foundation/no_throw.h"
#include "hosts/engine/eng.h"
#include "hosts/engine/eng_objects.h"

namespace {

using rh5k::engine::detail::Fail;

// Creates surfaces and passes the other surface calls on to the engine's object functions. Both
// create calls validate the format and size, fill an EngSurface and give it to AddSurface, which
// yields the handle. That handle is what locking, association, the banding mark and deletion take,
// while unlocking takes the SURFOBJ pointer that locking returned. A bitmap has pixel memory
// behind it; a device surface has only a size, a format and the driver's own handle.
constexpr std::uint64_t kRowAlignBytes = 4;  // the engine's own strides are DWORD-aligned

// Zero and negative sides are refused too, so the later casts to unsigned cannot wrap.
bool ValidSize(SIZEL sizl) {
  return sizl.cx > 0 && sizl.cy > 0 && sizl.cx <= kEngMaxBitmapSide && sizl.cy <= kEngMaxBitmapSide;
}

std::shared_ptr<EngSurface> NewSurface() {
  auto surface = std::make_shared<EngSurface>();
  surface->so.iType = STYPE_BITMAP;
  return surface;
}

}  // namespace

extern "C" {

HBITMAP EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits) {
  return NoThrow<HBITMAP>("EngCreateBitmap", nullptr, [&]() -> HBITMAP {
    const ULONG bpp = BitsPerPixelOfFormat(iFormat);
    if (bpp == 0 || !ValidSize(sizl) || lWidth < 0) {
      Fail(rh5k::platform::kErrorInvalidParameter);
      return nullptr;
    }
    // 64-bit arithmetic, so neither the row size nor stride times height can overflow before the
    // limit is checked.
    const std::uint64_t rowBits = std::uint64_t(sizl.cx) * bpp;
    const std::uint64_t minStride = (rowBits + kBitsPerByte - 1) / kBitsPerByte;
    // Rounds up to whole DWORDs: 33 pixels at 1 bpp need 5 bytes, but the default stride is (33 +
    // 31) / 32 * 4 = 8.
    const std::uint64_t defaultStride =
        (rowBits + kBitsPerByte * kRowAlignBytes - 1) / (kBitsPerByte * kRowAlignBytes) * kRowAlignBytes;
    // lWidth is a stride in bytes; a caller's value need not be DWORD-aligned, but it must hold a
    // full row.
    const std::uint64_t stride = lWidth == 0 ? defaultStride : std::uint64_t(lWidth);
    const std::uint64_t bytes = stride * std::uint64_t(sizl.cy);
    if (stride < minStride || bytes >= kEngMaxBitmapBytes) {
      Fail(rh5k::platform::kErrorInvalidParameter);
      return nullptr;
    }
    std::shared_ptr<EngSurface> s = NewSurface();
    auto* base = static_cast<std::uint8_t*>(pvBits);
    // A caller's buffer is used in place, neither copied nor cleared, and must outlive the
    // surface's use of it. Only memory allocated here belongs to the surface.
    if (!base) {
      if (!s->owned.Allocate(bytes)) {
        Fail(rh5k::platform::kErrorNotEnoughMemory);
        return nullptr;
      }
      base = s->owned.data();
      if (!(fl & BMF_NOZEROINIT)) std::memset(base, 0, bytes);
    }
    // Always top-down: row 0 is the first row in memory.
    s->bits = EngBits{base, static_cast<std::ptrdiff_t>(stride), sizl.cx, sizl.cy, iFormat};
    // The SURFOBJ repeats what bits holds, so the two must agree on address, stride, size and
    // format.
    SURFOBJ& so = s->so;
    so.sizlBitmap = sizl;
    so.cjBits = static_cast<ULONG>(bytes);
    so.pvBits = base;
    so.pvScan0 = base;
    so.lDelta = static_cast<LONG>(stride);
    so.iBitmapFormat = iFormat;
    so.iType = STYPE_BITMAP;
    so.fjBitmap = BMF_TOPDOWN;
    return rh5k::engine::detail::AddSurface(std::move(s));
  });
}

HSURF EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat) {
  return NoThrow<HSURF>("EngCreateDeviceSurface", nullptr, [&]() -> HSURF {
    if (BitsPerPixelOfFormat(iFormatCompat) == 0 || !ValidSize(sizl)) {
      Fail(rh5k::platform::kErrorInvalidParameter);
      return nullptr;
    }
    std::shared_ptr<EngSurface> s = NewSurface();
    // The null scan0 marks a surface without engine-readable pixels; EngStretchBlt, for one,
    // refuses it.
    s->bits = EngBits{nullptr, 0, sizl.cx, sizl.cy, iFormatCompat};
    SURFOBJ& so = s->so;
    so.dhsurf = dhsurf;
    so.sizlBitmap = sizl;
    so.iBitmapFormat = iFormatCompat;
    // Replaces the bitmap type that NewSurface sets by default.
    so.iType = STYPE_DEVICE;
    return rh5k::engine::detail::AddSurface(std::move(s));
  });
}

BOOL EngDeleteSurface(HSURF hsurf) {
  return NoThrow("EngDeleteSurface", FALSE, [&]() -> BOOL {
    return rh5k::engine::detail::RemoveSurface(hsurf);
  });
}

SURFOBJ* EngLockSurface(HSURF hsurf) {
  return NoThrow<SURFOBJ*>("EngLockSurface", nullptr, [&]() -> SURFOBJ* {
    return rh5k::engine::detail::LockSurface(hsurf);
  });
}

void EngUnlockSurface(SURFOBJ* pso) {
  NoThrowVoid("EngUnlockSurface", [&] {
    rh5k::engine::detail::UnlockSurface(pso);
  });
}

BOOL EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks) {
  return NoThrow("EngAssociateSurface", FALSE, [&]() -> BOOL {
    return rh5k::engine::detail::AssociateSurface(hsurf, hdev, flHooks);
  });
}

BOOL EngMarkBandingSurface(HSURF hsurf) {
  return NoThrow("EngMarkBandingSurface", FALSE, [&]() -> BOOL {
    return rh5k::engine::detail::MarkBanding(hsurf);
  });
}

}  // extern "C"
