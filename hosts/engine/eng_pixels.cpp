/*
 * Reads, writes, converts and fills pixels of 1 to 32 bits, singly or as runs within one row.
 * Translator::Init must succeed first: it finds out whether values can be copied as they are and
 * otherwise builds a lookup table for indexed sources. ConvertRun then takes the fastest route
 * that fits, with ReadPixel and WritePixel as the general one. An index without a table entry goes
 * through a 24-bit RGB value, unpacked by RgbOf and packed by ValueOf. The run functions check no
 * bounds, so callers must clip beforehand.
 */
#include "hosts/engine/eng_pixels.h"

#include <cstring>
#include <new>

#include "foundation/bits.h"

namespace rh5k::engine::detail {

namespace {

// Far outside 32-bit coordinates, yet small enough that widths and offsets stay within 64 bits.
constexpr std::int64_t kWholePlane = std::int64_t{1} << 40;
constexpr BYTE kHighBit = 0x80;
constexpr BYTE kNibble = 0x0F;
constexpr ULONG kGreyPerNibble = 17;  // 15 * 17 = 255
constexpr ULONG kMonoWhiteFrom = 128;
constexpr ULONG kRgbMask = 0xFFFFFF;
constexpr ULONG k555Mask = 0x7FFF;
constexpr ULONG k5BitMask = 0x1F;

// Repeating the top three bits at the bottom stretches 0..31 over 0..255: 31 becomes 248 | 7 =
// 255, 16 becomes 132.
ULONG Expand5(ULONG v) { return (v << 3) | (v >> 2); }

// For indexed formats the mask plus one is also the number of values, which Init uses as its table
// size.
ULONG MaskOf(ULONG format) {
  switch (format) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return kNibble;
    case BMF_8BPP: return 0xFF;
    case BMF_16BPP: return k555Mask;
    default: return kRgbMask;
  }
}

}  // namespace

// Only the bounds: a complex clip's separate rectangles are not seen here. The unlimited box must
// still be cut to the surface, as DrawLimit does.
Box ClipBox(const CLIPOBJ* pco) {
  if (!pco || pco->iDComplexity == DC_TRIVIAL) return {-kWholePlane, -kWholePlane, kWholePlane, kWholePlane};
  return BoxOf(pco->rclBounds);
}

bool IsIndexed(ULONG format) { return format == BMF_1BPP || format == BMF_4BPP || format == BMF_8BPP; }

ULONG ReadPixel(const std::uint8_t* row, std::int64_t x, ULONG format) {
  switch (format) {
    // The leftmost pixel sits in the highest bit: x = 10 is bit 5 of byte 1.
    case BMF_1BPP: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case BMF_4BPP: return (x & 1) ? row[x >> 1] & kNibble : row[x >> 1] >> 4;
    case BMF_8BPP: return row[x];
    case BMF_16BPP: return ULONG(row[2 * x]) | ULONG(row[2 * x + 1]) << 8;
    case BMF_24BPP: {
      const std::uint8_t* p = row + 3 * x;
      return ULONG(p[0]) | ULONG(p[1]) << 8 | ULONG(p[2]) << 16;
    }
    case BMF_32BPP: {
      const std::uint8_t* p = row + 4 * x;
      return ULONG(p[0]) | ULONG(p[1]) << 8 | ULONG(p[2]) << 16;
    }
    default: return 0;
  }
}

void WritePixel(std::uint8_t* row, std::int64_t x, ULONG format, ULONG value) {
  switch (format) {
    case BMF_1BPP: {
      const BYTE bit = kHighBit >> (x & 7);
      row[x >> 3] = (value & 1) ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit);
      return;
    }
    case BMF_4BPP: {
      BYTE& b = row[x >> 1];
      b = (x & 1) ? BYTE((b & 0xF0) | (value & kNibble)) : BYTE((b & kNibble) | (value & kNibble) << 4);
      return;
    }
    case BMF_8BPP: row[x] = BYTE(value); return;
    case BMF_16BPP:
      row[2 * x] = BYTE(value);
      row[2 * x + 1] = BYTE(value >> 8);
      return;
    case BMF_24BPP: {
      std::uint8_t* p = row + 3 * x;
      p[0] = BYTE(value);
      p[1] = BYTE(value >> 8);
      p[2] = BYTE(value >> 16);
      return;
    }
    case BMF_32BPP: {
      std::uint8_t* p = row + 4 * x;
      p[0] = BYTE(value);
      p[1] = BYTE(value >> 8);
      p[2] = BYTE(value >> 16);
      // The fourth byte carries no colour here; ReadPixel skips it.
      p[3] = 0;
      return;
    }
    default: return;
  }
}

// Indexed values are taken as grey levels, since no palette is at hand: 4-bit 10 gives 170 in each
// component.
ULONG RgbOf(ULONG format, ULONG value) {
  auto grey = [](ULONG g) { return g << 16 | g << 8 | g; };
  switch (format) {
    case BMF_1BPP: return (value & 1) ? kRgbWhite : kRgbBlack;
    case BMF_4BPP: return grey((value & kNibble) * kGreyPerNibble);
    case BMF_8BPP: return grey(value & 0xFF);
    case BMF_16BPP:
      return Expand5((value >> 10) & k5BitMask) << 16 | Expand5((value >> 5) & k5BitMask) << 8 |
             Expand5(value & k5BitMask);
    default: return value & kRgbMask;
  }
}

ULONG ValueOf(ULONG format, ULONG rgb) {
  switch (format) {
    case BMF_1BPP: return GreyOf(rgb) >= kMonoWhiteFrom ? 1 : 0;
    // Rounds to the nearest of 16 levels: grey 100 gives 108 / 17 = 6, which RgbOf turns into 102.
    case BMF_4BPP: return (GreyOf(rgb) + kGreyPerNibble / 2) / kGreyPerNibble;
    case BMF_8BPP: return GreyOf(rgb);
    case BMF_16BPP:
      return ((rgb >> 19) & k5BitMask) << 10 | ((rgb >> 11) & k5BitMask) << 5 | ((rgb >> 3) & k5BitMask);
    default: return rgb & kRgbMask;
  }
}

bool Translator::Init(ULONG srcFormat, ULONG dstFormat, const XLATEOBJ* pxlo) {
  src_ = srcFormat;
  dst_ = dstFormat;
  lut_.clear();
  const bool table = pxlo && (pxlo->flXlate & XO_TABLE) && IsIndexed(srcFormat);
  if (table && (!pxlo->pulXlate || pxlo->cEntries == 0)) return false;
  // A table may renumber the values, so equal formats count as identical only without one.
  identity_ = !table && srcFormat == dstFormat;
  if (!IsIndexed(srcFormat) || identity_) return true;
  const ULONG count = MaskOf(srcFormat) + 1;
  lut_.resize(count);
  for (ULONG v = 0; v < count; ++v) {
    // Indexes beyond a short table keep the colour of their own value.
    lut_[v] = table && v < pxlo->cEntries ? pxlo->pulXlate[v] & MaskOf(dstFormat)
                                          : ValueOf(dstFormat, RgbOf(srcFormat, v));
  }
  return true;
}

namespace {

// Bit by bit within each destination byte: any phase between source and destination.
void CopyBitsAnyPhase(const std::uint8_t* src, std::int64_t sx, std::uint8_t* dst, std::int64_t dx,
                      std::int64_t n) {
  while (n > 0) {
    const int dbit = int(dx & 7);
    const int sbit = int(sx & 7);
    // One destination byte per pass. For sx = 5, dx = 2, n = 8 the first pass takes 6 bits under
    // mask 0x3F, reading two source bytes; the second takes 2 under 0xC0.
    const int take = int(std::min<std::int64_t>(kBitsPerByte - dbit, n));
    // The next take source bits, left-aligned in a byte; the byte after is
    // read only when the run reaches into it.
    unsigned window = unsigned(src[sx >> 3]) << 8;
    if (sbit + take > kBitsPerByte) window |= src[(sx >> 3) + 1];
    const BYTE bits = BYTE((window << sbit) >> 8);
    const BYTE mask = BYTE((0xFFu << (kBitsPerByte - take)) & 0xFF) >> dbit;
    BYTE& d = dst[dx >> 3];
    d = BYTE((d & ~mask) | ((bits >> dbit) & mask));
    sx += take;
    dx += take;
    n -= take;
  }
}

}  // namespace

void CopyBitRun(const std::uint8_t* src, std::int64_t sx, std::uint8_t* dst, std::int64_t dx,
                std::int64_t n) {
  if (((sx ^ dx) & 7) != 0) return CopyBitsAnyPhase(src, sx, dst, dx, n);
  // Same bit phase: after a partial first byte, whole bytes move as they are.
  const std::int64_t lead = std::min<std::int64_t>((kBitsPerByte - (dx & 7)) & 7, n);
  // For dx = 13 and n = 30 this copies 3 bits up to the byte edge, leaving 3 whole bytes and a
  // tail of 3 bits. An aligned dx gives a lead of 0.
  CopyBitsAnyPhase(src, sx, dst, dx, lead);
  sx += lead;
  dx += lead;
  n -= lead;
  const std::int64_t whole = n / kBitsPerByte;
  std::memmove(dst + (dx >> 3), src + (sx >> 3), std::size_t(whole));
  const std::int64_t done = whole * kBitsPerByte;
  CopyBitsAnyPhase(src, sx + done, dst, dx + done, n - done);
}

void ConvertRun(const std::uint8_t* src, ULONG srcFormat, std::int64_t sx, std::uint8_t* dst,
                ULONG dstFormat, std::int64_t dx, std::int64_t n, const Translator& xlate) {
  if (xlate.Identity()) {
    if (srcFormat == BMF_1BPP) return CopyBitRun(src, sx, dst, dx, n);
    const ULONG bpp = BitsPerPixelOfFormat(srcFormat);
    // 4-bit pixels share bytes and go on to the pixel loop below.
    if (bpp % kBitsPerByte == 0) {
      const std::int64_t size = bpp / kBitsPerByte;
      std::memmove(dst + dx * size, src + sx * size, std::size_t(n * size));
      return;
    }
  }
  if (dstFormat == BMF_1BPP && (srcFormat == BMF_24BPP || srcFormat == BMF_32BPP)) {
    // Colour pages to 1 bit are common enough for a loop of their own.
    const std::int64_t step = srcFormat == BMF_24BPP ? 3 : 4;
    // Init takes no table for these sources, so the translator is not consulted; the threshold is
    // the one ValueOf uses.
    const std::uint8_t* p = src + sx * step;
    for (std::int64_t x = dx; x < dx + n; ++x, p += step) {
      const BYTE bit = BYTE(kHighBit >> (x & 7));
      BYTE& d = dst[x >> 3];
      d = GreyOfComponents(p[2], p[1], p[0]) >= kMonoWhiteFrom ? BYTE(d | bit) : BYTE(d & ~bit);
    }
    return;
  }
  for (std::int64_t i = 0; i < n; ++i)
    WritePixel(dst, dx + i, dstFormat, xlate(ReadPixel(src, sx + i, srcFormat)));
}

void FillRun(std::uint8_t* row, ULONG format, std::int64_t x0, std::int64_t x1, ULONG value) {
  if (x1 <= x0) return;
  if (format == BMF_1BPP) {
    const BYTE fill = (value & 1) ? 0xFF : 0x00;
    // For x0 = 5 and x1 = 30 this sets 3 bits, then 2 whole bytes at once, then 6 bits under mask
    // 0xFC; x1 itself is left alone.
    for (std::int64_t x = x0; x < x1;) {
      const int bit = int(x & 7);
      if (bit == 0 && x1 - x >= kBitsPerByte) {
        const std::int64_t whole = (x1 - x) / kBitsPerByte;
        std::memset(row + (x >> 3), fill, std::size_t(whole));
        x += whole * kBitsPerByte;
        continue;
      }
      const int take = int(std::min<std::int64_t>(kBitsPerByte - bit, x1 - x));
      const BYTE mask = BYTE((0xFFu << (kBitsPerByte - take)) & 0xFF) >> bit;
      row[x >> 3] = BYTE((row[x >> 3] & ~mask) | (fill & mask));
      x += take;
    }
    return;
  }
  if (format == BMF_8BPP) {
    std::memset(row + x0, int(value & 0xFF), std::size_t(x1 - x0));
    return;
  }
  for (std::int64_t x = x0; x < x1; ++x) WritePixel(row, x, format, value);
}

bool DetachBits(EngBits& bits, std::vector<std::uint8_t>& storage) {
  const std::size_t stride = std::size_t(bits.delta < 0 ? -bits.delta : bits.delta);
  const std::size_t bytes = stride * std::size_t(bits.height);
  try {
    storage.assign(bits.scan0, bits.scan0 + bytes);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // bits now borrows memory from storage, which must outlive it and not be resized.
  bits.scan0 = storage.data();
  bits.delta = std::ptrdiff_t(stride);
  return true;
}

bool Dither::White(std::int64_t x, std::int64_t y, BYTE grey) const {
  constexpr BYTE kPlainThreshold = 128;
  if (!pattern_ || pattern_->cx == 0 || pattern_->cy == 0) return grey > kPlainThreshold;
  // The % operator keeps the sign of its left side: -1 % 8 is -1, lifted to 7 here, so the cell
  // repeats evenly to the left of and above the origin.
  auto mod = [](std::int64_t v, std::int64_t m) {
    const std::int64_t r = v % m;
    return r < 0 ? r + m : r;
  };
  const std::int64_t px = mod(x - org_.x, pattern_->cx);
  const std::int64_t py = mod(y - org_.y, pattern_->cy);
  // Rows of the cell follow each other: with cx = 8, px = 3 and py = 2 read entry 19. thresholds
  // must hold cx * cy entries.
  return grey > pattern_->thresholds[std::size_t(py * pattern_->cx + px)];
}

}  // namespace rh5k::engine::detail
