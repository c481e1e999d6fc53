// Brush objects: the host's Brush, realisation storage for drivers, and the
// call to the driver's DrvRealizeBrush with the engine's 8x8 cell.
#include "hosts/engine/eng_brush.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "foundation/no_throw.h"
#include "hosts/engine/brush.h"
#include "hosts/engine/eng.h"
#include "hosts/engine/eng_handles.h"
#include "hosts/engine/eng_pixels.h"

namespace rh5k::engine::detail {

namespace {

// Largest realisation a driver may ask for; far above a 96 x 96 cell.
constexpr ULONG kMaxRbrushBytes = ULONG{1} << 20;
constexpr ULONG kRgbMask = 0xFFFFFF;

// The standard hatch cells: 0 bits are the hatch lines.
constexpr BYTE kHatchRows[HS_DDI_MAX][kBrushCell] = {
    {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF},  // horizontal
    {0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7},  // vertical
    {0x7F, 0xBF, 0xDF, 0xEF, 0xF7, 0xFB, 0xFD, 0xFE},  // forward diagonal
    {0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xDF, 0xBF, 0x7F},  // backward diagonal
    {0xF7, 0xF7, 0xF7, 0xF7, 0x00, 0xF7, 0xF7, 0xF7},  // cross
    {0x7E, 0xBD, 0xDB, 0xE7, 0xE7, 0xDB, 0xBD, 0x7E},  // diagonal cross
};

// Hatch and pattern brushes are both drawn from rows and colours; they differ only in the iHatch
// value Realize passes to the driver.
enum class BrushKind { kSolid, kHatch, kPattern };

// The state behind one BRUSHOBJ. Kind, colours and rows are set before the brush is registered and
// stay fixed; target, rbrush and realizeTried change later and need the mutex.
struct EngBrush {
  BRUSHOBJ bo;  // what the driver gets
  // Recursive: the driver allocates its realisation from inside the
  // realisation call.
  std::recursive_mutex mutex;
  BrushKind kind = BrushKind::kSolid;
  ULONG rgb = 0;  // solid colour
  ULONG hatch = 0;
  BYTE rows[kBrushCell] = {};
  ULONG colours[2] = {};  // 0x00RRGGBB of 0 bits and 1 bits
  // Not owned: it is looked up again through FindSurfaceObject at each use.
  SURFOBJ* target = nullptr;
  std::unique_ptr<std::max_align_t[]> rbrush;
  bool realizeTried = false;
};

HandleRegistry<BRUSHOBJ, EngBrush>& Brushes() {
  static HandleRegistry<BRUSHOBJ, EngBrush> registry;
  return registry;
}

std::shared_ptr<EngBrush> FindBrush(const BRUSHOBJ* pbo) { return Brushes().Find(pbo); }

BRUSHOBJ* AddBrush(std::shared_ptr<EngBrush> brush) {
  if (!brush) return nullptr;
  // Taken before the move below empties the pointer. The address of bo is the key under which the
  // registry finds the brush again.
  BRUSHOBJ* handle = &brush->bo;
  return Brushes().Add(handle, std::move(brush)) ? handle : nullptr;
}

void RemoveBrush(BRUSHOBJ* pbo) { Brushes().Remove(pbo); }

std::shared_ptr<EngBrush> NewBrush(BrushKind kind) {
  auto brush = std::shared_ptr<EngBrush>(new (std::nothrow) EngBrush);
  if (brush) brush->kind = kind;
  return brush;
}

// Puts the brush back to "not asked yet", so the next BRUSHOBJ_pvGetRbrush calls the driver again.
// The caller holds the lock.
void Forget(EngBrush& b) {
  b.rbrush.reset();
  b.bo.pvRbrush = nullptr;
  b.realizeTried = false;
}

// Asks the target's driver for a realisation, under the brush's lock.
void Realize(EngBrush& b) {
  // Set before the driver runs, so a failed attempt is not repeated until Bind names another
  // surface, and a driver that calls BRUSHOBJ_pvGetRbrush from inside its realisation does not
  // recurse.
  b.realizeTried = true;
  if (b.kind == BrushKind::kSolid || !b.target) return;
  const std::shared_ptr<EngSurface> surface = FindSurfaceObject(b.target);
  if (!surface) return;
  const std::shared_ptr<EngDevice> device = DeviceOf(*surface);
  const PFN_DrvRealizeBrush realize = device ? device->realizeBrush.load() : nullptr;
  if (!realize) return;

  // The cell and the translation below live only for this call, so a driver must copy what it
  // wants to keep into its realisation.
  EngSurfaceOwner cell(EngCreateBitmap(SIZEL{kBrushCell, kBrushCell}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr));
  if (!cell) return;
  for (int y = 0; y < kBrushCell; ++y) {
    auto* row = static_cast<std::uint8_t*>(cell.obj()->pvScan0) + std::ptrdiff_t(cell.obj()->lDelta) * y;
    // One byte is a whole row of eight 1-bit pixels. Rows are stepped by lDelta because the
    // bitmap's stride may be wider than that byte.
    row[0] = b.rows[y];
  }
  XLATEOBJ xlate;
  xlate.flXlate = XO_TABLE;
  xlate.iSrcType = static_cast<USHORT>(PAL_INDEXED);
  xlate.iDstType = static_cast<USHORT>(PAL_RGB);
  xlate.cEntries = 2;
  // Bit value 0 or 1 indexes this table directly, giving the colour as 0x00RRGGBB.
  xlate.pulXlate = b.colours;
  const ULONG iHatch = b.kind == BrushKind::kHatch ? b.hatch : RB_DITHERCOLOR;
  // Success takes both a TRUE answer and storage obtained through BRUSHOBJ_pvAllocRbrush.
  // Otherwise half-filled storage is dropped and the driver gets null.
  if (realize(&b.bo, b.target, cell.obj(), nullptr, &xlate, iHatch) && b.rbrush) {
    b.bo.pvRbrush = b.rbrush.get();
  } else {
    b.rbrush.reset();
    b.bo.pvRbrush = nullptr;
  }
}

// The halftone cell a solid colour is drawn with on dst; null for none.
std::shared_ptr<const EngHalftonePattern> HalftoneFor(const EngSurface& dst, const SURFOBJ* bound) {
  if (std::shared_ptr<const EngHalftonePattern> own = PatternOf(dst)) return own;
  if (!bound) return nullptr;
  const std::shared_ptr<EngSurface> surface = FindSurfaceObject(bound);
  return surface ? PatternOf(*surface) : nullptr;
}

}  // namespace

bool PatternOfBrush(const BRUSHOBJ* pbo, const EngSurface& dst, BrushPattern& out) {
  if (!pbo) return false;
  const ULONG format = dst.bits.format;
  if (pbo->iSolidColor != kNoSolidColor) {
    // The plain device value is set first, so each early return below leaves a complete solid
    // result. This path also serves brushes the engine did not create.
    out.kind = BrushPattern::Kind::kSolid;
    out.value = pbo->iSolidColor;
    if (format != BMF_1BPP) return true;
    const std::shared_ptr<EngBrush> b = FindBrush(pbo);
    if (!b) return true;
    std::lock_guard lock(b->mutex);
    if (b->kind != BrushKind::kSolid || b->rgb == kRgbBlack || b->rgb == kRgbWhite) return true;
    std::shared_ptr<const EngHalftonePattern> cell = HalftoneFor(dst, b->target);
    if (!cell) return true;
    out.kind = BrushPattern::Kind::kHalftone;
    out.grey = GreyOf(b->rgb);
    out.halftone = std::move(cell);
    return true;
  }
  const std::shared_ptr<EngBrush> b = FindBrush(pbo);
  if (!b) return false;
  std::lock_guard lock(b->mutex);
  // A solid brush comes this far only when its iSolidColor equals the "no solid colour" marker; it
  // has no cell to draw.
  if (b->kind == BrushKind::kSolid) return false;
  out.kind = BrushPattern::Kind::kCell;
  std::memcpy(out.rows, b->rows, sizeof out.rows);
  // Converted at each draw, since the same brush may be used on surfaces of different formats.
  out.values[0] = ValueOf(format, b->colours[0]);
  out.values[1] = ValueOf(format, b->colours[1]);
  return true;
}

}  // namespace rh5k::engine::detail

namespace rh5k::engine {

using detail::BrushKind;
using detail::EngBrush;

void SetDeviceRealizeBrush(HDEV hdev, PFN_DrvRealizeBrush realize) {
  // Brushes that have already tried keep their result; the new function is asked only at their
  // next realisation.
  if (std::shared_ptr<EngDevice> d = detail::FindDevice(hdev)) d->realizeBrush = realize;
}

Brush Brush::Solid(ULONG rgb, ULONG format) {
  std::shared_ptr<EngBrush> b = detail::NewBrush(BrushKind::kSolid);
  if (!b || BitsPerPixelOfFormat(format) == 0) return Brush();
  b->rgb = rgb & detail::kRgbMask;
  // Fixed in the format given here. PatternOfBrush hands it on unconverted, so the format has to
  // be that of the surface drawn on.
  b->bo.iSolidColor = detail::ValueOf(format, b->rgb);
  return Brush(detail::AddBrush(std::move(b)));
}

Brush Brush::Hatch(ULONG style, ULONG rgb, ULONG background) {
  std::shared_ptr<EngBrush> b = detail::NewBrush(BrushKind::kHatch);
  if (!b || style >= HS_DDI_MAX) return Brush();
  b->hatch = style;
  std::memcpy(b->rows, detail::kHatchRows[style], sizeof b->rows);
  // The hatch cells mark their lines with 0 bits, so the line colour goes first. In the horizontal
  // style, row 4 is 0x00 and comes out entirely in rgb, the other rows in background.
  b->colours[0] = rgb & detail::kRgbMask;
  b->colours[1] = background & detail::kRgbMask;
  b->bo.iSolidColor = detail::kNoSolidColor;
  return Brush(detail::AddBrush(std::move(b)));
}

Brush Brush::Pattern(const std::array<BYTE, 8>& rows, ULONG colour0, ULONG colour1) {
  std::shared_ptr<EngBrush> b = detail::NewBrush(BrushKind::kPattern);
  if (!b) return Brush();
  std::memcpy(b->rows, rows.data(), sizeof b->rows);
  b->colours[0] = colour0 & detail::kRgbMask;
  b->colours[1] = colour1 & detail::kRgbMask;
  b->bo.iSolidColor = detail::kNoSolidColor;
  return Brush(detail::AddBrush(std::move(b)));
}

Brush& Brush::operator=(Brush&& other) noexcept {
  if (this != &other) {
    // Unregisters the brush held so far, which would otherwise stay in the registry with no owner.
    reset();
    pbo_ = other.pbo_;
    other.pbo_ = nullptr;
  }
  return *this;
}

void Brush::Bind(SURFOBJ* target) {
  const std::shared_ptr<EngBrush> b = detail::FindBrush(pbo_);
  if (!b) return;
  std::lock_guard lock(b->mutex);
  // Binding the same surface again keeps the realisation, so a host may call Bind before each
  // drawing call at no cost.
  if (b->target == target) return;
  b->target = target;
  detail::Forget(*b);
}

void Brush::reset() {
  // Ends the registry's share only; a call that already found the brush holds its own shared
  // pointer and can finish.
  if (pbo_) detail::RemoveBrush(pbo_);
  pbo_ = nullptr;
}

}  // namespace rh5k::engine

extern "C" {

// Called by the driver from within its DrvRealizeBrush, on the thread that already holds the lock.
// A second call frees the block of the first.
PVOID BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj) {
  return NoThrow<PVOID>("BRUSHOBJ_pvAllocRbrush", nullptr, [&]() -> PVOID {
    using namespace rh5k::engine::detail;
    const std::shared_ptr<EngBrush> b = FindBrush(pbo);
    if (!b) {
      Fail(rh5k::platform::kErrorInvalidHandle);
      return nullptr;
    }
    if (cj == 0 || cj > kMaxRbrushBytes) {
      Fail(rh5k::platform::kErrorInvalidParameter);
      return nullptr;
    }
    std::lock_guard lock(b->mutex);
    // Rounded up to whole max_align_t units, so the driver may place any ordinary type at the
    // start. With 16-byte units, 20 bytes become 35 / 16 = 2 units, or 32 bytes.
    const std::size_t words = (std::size_t{cj} + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
    // Zeroed, so nothing of an earlier realisation shows through.
    b->rbrush.reset(new (std::nothrow) std::max_align_t[words]());
    if (!b->rbrush) {
      Fail(rh5k::platform::kErrorNotEnoughMemory);
      return nullptr;
    }
    b->bo.pvRbrush = nullptr;  // set once the driver reports success
    return b->rbrush.get();
  });
}

PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo) {
  return NoThrow<PVOID>("BRUSHOBJ_pvGetRbrush", nullptr, [&]() -> PVOID {
    using namespace rh5k::engine::detail;
    if (!pbo) return nullptr;
    const std::shared_ptr<EngBrush> b = FindBrush(pbo);
    // A brush made elsewhere carries whatever realisation it was given.
    if (!b) return pbo->pvRbrush;
    std::lock_guard lock(b->mutex);
    if (!b->realizeTried) Realize(*b);
    return b->bo.pvRbrush;
  });
}

// Swaps red and blue for the driver: 0xFF8000 becomes 0x0080FF. Hatch, pattern and unknown brushes
// yield kNoSolidColor.
ULONG BRUSHOBJ_ulGetBrushColor(BRUSHOBJ* pbo) {
  return NoThrow("BRUSHOBJ_ulGetBrushColor", rh5k::engine::detail::kNoSolidColor, [&]() -> ULONG {
    using namespace rh5k::engine::detail;
    const std::shared_ptr<EngBrush> b = FindBrush(pbo);
    // Read without the lock, because kind and rgb do not change once the brush is registered.
    if (!b || b->kind != BrushKind::kSolid) return kNoSolidColor;
    // 0x00RRGGBB to 0x00BBGGRR.
    return (b->rgb & 0xFF) << 16 | (b->rgb & 0xFF00) | (b->rgb >> 16 & 0xFF);
  });
}

}  // extern "C"
