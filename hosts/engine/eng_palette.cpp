// Palettes: kept for the driver that created them; the engine's own colour
// conversions take their colours from the translation object of each call.
#include "foundation/no_throw.h"
#include "hosts/engine/eng_objects.h"

extern "C" {

HPALETTE EngCreatePalette(ULONG iMode, ULONG cColors, const ULONG* pulColors, FLONG flRed,
                          FLONG flGreen, FLONG flBlue) {
  return NoThrow<HPALETTE>("EngCreatePalette", nullptr, [&]() -> HPALETTE {
    constexpr ULONG kMaxPaletteColors = 256;
    const bool indexed = iMode == PAL_INDEXED;
    const bool known = indexed || iMode == PAL_BITFIELDS || iMode == PAL_RGB || iMode == PAL_BGR;
    if (!known || (indexed && (cColors == 0 || cColors > kMaxPaletteColors))) {
      rh5k::engine::detail::Fail(rh5k::platform::kErrorInvalidParameter);
      return nullptr;
    }
    auto palette = std::make_shared<EngPalette>();
    palette->mode = iMode;
    // Without colours an indexed palette starts all black, as the engine's does.
    if (indexed) palette->colors.assign(cColors, 0);
    if (indexed && pulColors) palette->colors.assign(pulColors, pulColors + cColors);
    palette->flRed = flRed;
    palette->flGreen = flGreen;
    palette->flBlue = flBlue;
    return rh5k::engine::detail::AddPalette(std::move(palette));
  });
}

BOOL EngDeletePalette(HPALETTE hpal) {
  return NoThrow("EngDeletePalette", FALSE, [&]() -> BOOL {
    return rh5k::engine::detail::RemovePalette(hpal);
  });
}

}  // extern "C"
