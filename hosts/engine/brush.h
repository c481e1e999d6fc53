// Brushes for the host: engine brush objects handed to drivers as BRUSHOBJ.
//
// A brush learns the surface it will draw on through Bind(); only then can a
// driver's DrvRealizeBrush (registered with SetDeviceRealizeBrush for the
// surface's device) be asked for a realisation, on the first
// BRUSHOBJ_pvGetRbrush. Binding another surface drops the realisation.
#pragma once
#include <array>

#include "platform/ddi.h"

namespace rh5k::engine {

class Brush {
 public:
  // A solid colour (0x00RRGGBB) in the device value of a bitmap format. On
  // 1-bit surfaces a colour other than black and white is drawn halftoned
  // with the cell of the device (the surface's, else the bound surface's).
  static Brush Solid(ULONG rgb, ULONG format);
  // Hatch style HS_HORIZONTAL..HS_DIAGCROSS in colour on background.
  static Brush Hatch(ULONG style, ULONG rgb, ULONG background);
  // An 8x8 pattern: rows top first, most significant bit leftmost, drawn in
  // colour0 where a bit is 0 and colour1 where it is 1.
  static Brush Pattern(const std::array<BYTE, 8>& rows, ULONG colour0, ULONG colour1);

  Brush() = default;
  ~Brush() { reset(); }
  Brush(Brush&& other) noexcept : pbo_(other.pbo_) { other.pbo_ = nullptr; }
  Brush& operator=(Brush&& other) noexcept;
  Brush(const Brush&) = delete;
  Brush& operator=(const Brush&) = delete;

  // Null when the brush could not be made (memory, a style out of range).
  BRUSHOBJ* obj() const { return pbo_; }
  explicit operator bool() const { return pbo_ != nullptr; }
  // The surface the brush draws on next (may be null).
  void Bind(SURFOBJ* target);
  void reset();

 private:
  explicit Brush(BRUSHOBJ* pbo) : pbo_(pbo) {}
  BRUSHOBJ* pbo_ = nullptr;
};

}  // namespace rh5k::engine
