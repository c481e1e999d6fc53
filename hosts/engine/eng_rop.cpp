// The raster-operation core: operands are laid out as byte runs at the
// destination's own bit positions, combined 64 bits at a time, and only the
// destination's pixels are written back.
#include "hosts/engine/eng_rop.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/bits.h"

namespace rh5k::engine::detail {

namespace {

constexpr MIX kMixCodeMask = 0xFF;
constexpr MIX kFirstMix = 1;
constexpr MIX kLastMix = 16;
constexpr std::size_t kAlphaByte = 3;  // of a 32-bit pixel, kept 0 as WritePixel does

std::int64_t Mod(std::int64_t v, std::int64_t m) {
  const std::int64_t r = v % m;
  return r < 0 ? r + m : r;
}

// Bit i of the operation is the result for P = bit 2, S = bit 1, D = bit 0 of i.
template <typename Word>
Word Evaluate(ULONG rop3, Word p, Word s, Word d) {
  Word r = 0;
  for (unsigned i = 0; i < 8; ++i) {
    if (!((rop3 >> i) & 1)) continue;
    r |= ((i & 4) ? p : Word(~p)) & ((i & 2) ? s : Word(~s)) & ((i & 1) ? d : Word(~d));
  }
  return r;
}

void Combine(ULONG rop3, std::uint8_t* d, const std::uint8_t* s, const std::uint8_t* p, std::size_t n) {
  std::size_t i = 0;
  for (; i + sizeof(std::uint64_t) <= n; i += sizeof(std::uint64_t)) {
    std::uint64_t wd, ws, wp;
    std::memcpy(&wd, d + i, sizeof wd);
    std::memcpy(&ws, s + i, sizeof ws);
    std::memcpy(&wp, p + i, sizeof wp);
    wd = Evaluate<std::uint64_t>(rop3, wp, ws, wd);
    std::memcpy(d + i, &wd, sizeof wd);
  }
  for (; i < n; ++i) d[i] = Evaluate<std::uint8_t>(rop3, p[i], s[i], d[i]);
}

}  // namespace

bool Rop3OfMix(MIX mix, ULONG& rop3) {
  const MIX code = mix & kMixCodeMask;
  if (code < kFirstMix || code > kLastMix) return false;
  // The R2 code less one is the truth table of pen and destination, bit
  // (P << 1 | D); the ternary table repeats it for both source values.
  const ULONG rop2 = code - kFirstMix;
  rop3 = 0;
  for (unsigned i = 0; i < 8; ++i)
    if ((rop2 >> (((i >> 2) << 1) | (i & 1))) & 1) rop3 |= 1u << i;
  return true;
}

RopPainter::RopPainter(const EngBits& dst, ULONG rop3, const BrushPattern* pattern, POINTL brushOrg,
                       const RopSource* source)
    : dst_(dst),
      rop3_(rop3 & kRop3Mask),
      pattern_(pattern),
      org_(brushOrg),
      source_(source),
      bpp_(BitsPerPixelOfFormat(dst.format)) {}

const std::uint8_t* RopPainter::HalftoneRow(std::int64_t y) {
  const EngHalftonePattern& cell = *pattern_->halftone;
  if (halftoneRows_.empty()) halftoneRows_.resize(cell.cy);
  const std::size_t py = std::size_t(Mod(y - org_.y, cell.cy));
  std::vector<std::uint8_t>& bits = halftoneRows_[py];
  if (bits.empty()) {
    bits.assign(cell.cx, 0);  // cx bytes: eight periods
    const BYTE* thresholds = cell.thresholds.data() + py * cell.cx;
    for (std::size_t i = 0; i < std::size_t{cell.cx} * kBitsPerByte; ++i)
      if (pattern_->grey > thresholds[i % cell.cx]) bits[i >> 3] |= std::uint8_t(0x80 >> (i & 7));
  }
  return bits.data();
}

void RopPainter::PatternRow(std::int64_t y, std::int64_t x0, std::int64_t x1, std::int64_t dx, std::size_t n) {
  const BrushPattern& pat = *pattern_;
  const ULONG format = dst_.format;
  if (pat.kind == BrushPattern::Kind::kHalftone && format == BMF_1BPP) {
    // The cell's column 0 lies on the brush origin; buffer bit 0 is pixel x0 - dx.
    const std::uint8_t* bits = HalftoneRow(y);
    const std::int64_t period = std::int64_t{pat.halftone->cx} * kBitsPerByte;
    const std::int64_t total = std::int64_t(n) * kBitsPerByte;
    std::int64_t from = Mod(x0 - dx - org_.x, period);
    for (std::int64_t to = 0; to < total; from = 0) {
      const std::int64_t take = std::min(total - to, period - from);
      CopyBitRun(bits, from, p_.data(), to, take);
      to += take;
    }
    return;
  }
  if (pat.kind != BrushPattern::Kind::kCell) {
    if (format == BMF_1BPP) std::memset(p_.data(), (pat.value & 1) ? 0xFF : 0x00, n);
    else FillRun(p_.data(), format, dx, dx + (x1 - x0), pat.value);
    return;
  }
  const BYTE bits = pat.rows[Mod(y - org_.y, kBrushCell)];
  if (format == BMF_1BPP) {
    // The cell's row in device bits, turned so that buffer bit 0 (pixel
    // x0 - dx, a multiple of 8) gets its column.
    unsigned row = 0;
    for (int c = 0; c < kBrushCell; ++c) row = (row << 1) | (pat.values[(bits >> (7 - c)) & 1] & 1);
    const int turn = int(Mod(x0 - dx - org_.x, kBrushCell));
    const BYTE turned = BYTE(((row << turn) | (row >> (kBitsPerByte - turn))) & 0xFF);
    std::memset(p_.data(), turned, n);
    return;
  }
  std::int64_t column = Mod(x0 - org_.x, kBrushCell);
  for (std::int64_t x = x0; x < x1; ++x) {
    WritePixel(p_.data(), dx + (x - x0), format, pat.values[(bits >> (7 - column)) & 1]);
    if (++column == kBrushCell) column = 0;
  }
}

void RopPainter::Run(std::int64_t y, std::int64_t x0, std::int64_t x1) {
  if (x1 <= x0) return;
  const ULONG format = dst_.format;
  std::uint8_t* line = dst_.Row(LONG(y));
  if (rop3_ == kRop3Nop) return;
  if (rop3_ == kRop3Blackness || rop3_ == kRop3Whiteness)
    return FillRun(line, format, x0, x1, ValueOf(format, rop3_ == kRop3Whiteness ? kRgbWhite : kRgbBlack));
  if (rop3_ == kRop3PatCopy && pattern_->solid()) return FillRun(line, format, x0, x1, pattern_->value);
  if (rop3_ == kRop3SrcCopy) {
    return ConvertRun(source_->bits.Row(LONG(y - source_->offY)), source_->bits.format, x0 - source_->offX,
                      line, format, x0, x1 - x0, source_->xlate);
  }

  const std::int64_t bitStart = x0 * bpp_;
  const std::int64_t bitEnd = x1 * bpp_;
  const std::int64_t byteFirst = bitStart / kBitsPerByte;
  const std::size_t n = std::size_t((bitEnd - 1) / kBitsPerByte - byteFirst + 1);
  // Pixel x lies at buffer pixel x - (x0 - dx): the buffers start on the
  // destination's first byte.
  const std::int64_t dx = x0 - byteFirst * kBitsPerByte / bpp_;
  if (p_.size() < n) p_.resize(n);
  if (s_.size() < n) s_.resize(n);
  if (UsesPattern(rop3_)) PatternRow(y, x0, x1, dx, n);
  if (UsesSource(rop3_)) {
    ConvertRun(source_->bits.Row(LONG(y - source_->offY)), source_->bits.format, x0 - source_->offX, s_.data(),
               format, dx, x1 - x0, source_->xlate);
  }
  std::uint8_t* d = line + byteFirst;
  const std::uint8_t first = d[0];
  const std::uint8_t last = d[n - 1];
  Combine(rop3_, d, s_.data(), p_.data(), n);
  if (bpp_ < kBitsPerByte) {
    // Bits of neighbouring pixels in the edge bytes stay as they were.
    const std::uint8_t headMask = std::uint8_t(0xFF >> (bitStart % kBitsPerByte));
    const std::uint8_t tailMask = std::uint8_t(0xFF << (kBitsPerByte - 1 - (bitEnd - 1) % kBitsPerByte));
    if (n == 1) {
      const std::uint8_t mask = headMask & tailMask;
      d[0] = std::uint8_t((first & ~mask) | (d[0] & mask));
    } else {
      d[0] = std::uint8_t((first & ~headMask) | (d[0] & headMask));
      d[n - 1] = std::uint8_t((last & ~tailMask) | (d[n - 1] & tailMask));
    }
  } else if (format == BMF_32BPP) {
    for (std::size_t i = kAlphaByte; i < n; i += sizeof(std::uint32_t)) d[i] = 0;
  }
}

bool Detach(RopSource& source, const Box& destArea, std::vector<std::uint8_t>& storage) {
  const std::int64_t top = destArea.top - source.offY;
  const std::int64_t rows = destArea.Height();
  const std::size_t stride = std::size_t(source.bits.delta < 0 ? -source.bits.delta : source.bits.delta);
  try {
    storage.resize(stride * std::size_t(rows));
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (std::int64_t i = 0; i < rows; ++i) {
    const std::uint8_t* from = source.bits.Row(LONG(top + i));
    std::memcpy(storage.data() + stride * std::size_t(i), from, stride);
  }
  source.bits.scan0 = storage.data();
  source.bits.delta = std::ptrdiff_t(stride);
  source.bits.height = LONG(rows);
  // Destination row y now reads copy row y - offY - top.
  source.offY += top;
  return true;
}

}  // namespace rh5k::engine::detail
