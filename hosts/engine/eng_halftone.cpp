// Halftoning a stretched source into a 1-bit bitmap. One grey row per source
// row, one threshold row per pattern row, then a compare that packs eight
// pixels a byte; colour rows copied one to one (a drawn page) are converted
// and packed sixteen pixels at a time.
#include <cstddef>

#include "foundation/bgr_simd.h"
#include "foundation/bits.h"
#include "hosts/engine/eng_stretch.h"

namespace rh5k::engine::detail {

namespace {

constexpr BYTE kPlainThreshold = 128;
constexpr ULONG kGreyPerNibble = 17;

std::int64_t Mod(std::int64_t v, std::int64_t m) {
  const std::int64_t r = v % m;
  return r < 0 ? r + m : r;
}

// Grey levels of the mapped pixels of one source row; offsets are bit
// indexes for 1 and 4 bits, byte offsets otherwise.
void GreyRow(const std::uint8_t* row, ULONG format, const std::vector<std::size_t>& offsets, BYTE* out) {
  const std::size_t n = offsets.size();
  const std::size_t* off = offsets.data();
  switch (format) {
    case BMF_1BPP:
      for (std::size_t i = 0; i < n; ++i) out[i] = ((row[off[i] >> 3] >> (7 - (off[i] & 7))) & 1) ? 0xFF : 0x00;
      return;
    case BMF_4BPP:
      for (std::size_t i = 0; i < n; ++i) {
        const BYTE b = row[off[i] >> 1];
        out[i] = BYTE(((off[i] & 1) ? (b & 0x0F) : (b >> 4)) * kGreyPerNibble);
      }
      return;
    case BMF_8BPP:
      for (std::size_t i = 0; i < n; ++i) out[i] = row[off[i]];
      return;
    case BMF_16BPP:
      for (std::size_t i = 0; i < n; ++i) {
        const ULONG rgb = RgbOf(BMF_16BPP, ULONG(row[off[i]]) | ULONG(row[off[i] + 1]) << 8);
        out[i] = GreyOf(rgb);
      }
      return;
    default:  // 24 and 32 bits: blue, green, red in memory
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* p = row + off[i];
        out[i] = GreyOfComponents(p[2], p[1], p[0]);
      }
      return;
  }
}

#ifdef RH5K_HAVE_BGR_SIMD

// GreyOfComponents four pixels at a time: the weighted sum (at most 255,000)
// in 32-bit lanes, divided by 1000 as floor((sum + 0.5) x 0.001) in single
// precision. The half keeps every quotient at least 0.0005 from a whole
// number, far more than the product's rounding can move it.
__attribute__((target("ssse3"), always_inline)) inline __m128i Grey4(__m128i red16, __m128i green16, __m128i blue16) {
  const __m128i rg = _mm_madd_epi16(_mm_unpacklo_epi16(red16, green16), _mm_set1_epi32(299 | (587 << 16)));
  const __m128i b = _mm_madd_epi16(_mm_unpacklo_epi16(blue16, _mm_setzero_si128()), _mm_set1_epi32(114));
  const __m128 sum = _mm_cvtepi32_ps(_mm_add_epi32(rg, b));
  return _mm_cvttps_epi32(_mm_mul_ps(_mm_add_ps(sum, _mm_set1_ps(0.5f)), _mm_set1_ps(0.001f)));
}

struct EngineGrey8 {
  __attribute__((target("ssse3"), always_inline)) __m128i operator()(__m128i blue16, __m128i green16,
                                                                      __m128i red16) const {
    return _mm_packs_epi32(Grey4(red16, green16, blue16),
                           Grey4(_mm_unpackhi_epi64(red16, red16), _mm_unpackhi_epi64(green16, green16),
                                 _mm_unpackhi_epi64(blue16, blue16)));
  }
};

// Sixteen pixels of a 1-bit row from a byte boundary on: white (1) where
// grey > threshold, the first pixel in the high bit.
__attribute__((target("ssse3"))) std::size_t PackBytesSsse3(std::uint8_t* out, std::size_t n, const BYTE* grey,
                                                           const BYTE* thr) {
  const __m128i sign = _mm_set1_epi8(static_cast<char>(0x80));
  // Each group of eight lanes reversed, so that movemask puts the first pixel in bit 7.
  const __m128i reverse = _mm_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i g = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(grey + i)), sign);
    const __m128i t = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(thr + i)), sign);
    const int bits = _mm_movemask_epi8(_mm_shuffle_epi8(_mm_cmpgt_epi8(g, t), reverse));
    out[i / 8] = static_cast<std::uint8_t>(bits);
    out[i / 8 + 1] = static_cast<std::uint8_t>(bits >> 8);
  }
  return i;
}
#endif

// Grey levels of n neighbouring pixels of a 24-bit row from pixel `first` on.
void GreyRun24(const std::uint8_t* row, std::size_t first, std::size_t n, BYTE* out) {
  std::size_t i = 0;
  const std::uint8_t* pixels = row + first * 3;
#ifdef RH5K_HAVE_BGR_SIMD
  if (rh5k::foundation::simd::HasSsse3()) i = rh5k::foundation::simd::GreyLevels(pixels, n, out, EngineGrey8{});
#endif
  for (; i < n; ++i) out[i] = GreyOfComponents(pixels[3 * i + 2], pixels[3 * i + 1], pixels[3 * i]);
}

// True when destination pixel i takes source pixel source[0] + i throughout.
bool OneToOne(const AxisMap& xs) {
  for (std::size_t i = 1; i < xs.source.size(); ++i)
    if (xs.source[i] != xs.source[i - 1] + 1) return false;
  return !xs.source.empty();
}

std::vector<std::size_t> SourceOffsets(const AxisMap& xs, ULONG format) {
  const std::size_t perPixel = format == BMF_1BPP || format == BMF_4BPP ? 1 : BitsPerPixelOfFormat(format) / kBitsPerByte;
  std::vector<std::size_t> offsets(xs.source.size());
  for (std::size_t i = 0; i < offsets.size(); ++i) offsets[i] = std::size_t(xs.source[i]) * perPixel;
  return offsets;
}

void SetBit(std::uint8_t* row, std::int64_t x, bool white) {
  const BYTE bit = BYTE(0x80 >> (x & 7));
  row[x >> 3] = white ? BYTE(row[x >> 3] | bit) : BYTE(row[x >> 3] & ~bit);
}

// Writes pixels [first, last) of a 1-bit row: white where grey > threshold.
void PackRow(std::uint8_t* row, std::int64_t first, std::int64_t last, const BYTE* grey, const BYTE* thr) {
  std::int64_t x = first;
  std::size_t i = 0;
  for (; x < last && (x & 7); ++x, ++i) SetBit(row, x, grey[i] > thr[i]);
#ifdef RH5K_HAVE_BGR_SIMD
  if (rh5k::foundation::simd::HasSsse3()) {
    const std::size_t done = PackBytesSsse3(row + (x >> 3), std::size_t(last - x), grey + i, thr + i);
    x += std::int64_t(done);
    i += done;
  }
#endif
  for (; last - x >= kBitsPerByte; x += kBitsPerByte, i += kBitsPerByte) {
    unsigned byte = 0;
    for (int k = 0; k < kBitsPerByte; ++k) byte = (byte << 1) | unsigned(grey[i + k] > thr[i + k]);
    row[x >> 3] = BYTE(byte);
  }
  for (; x < last; ++x, ++i) SetBit(row, x, grey[i] > thr[i]);
}

}  // namespace

void HalftoneInto(const EngBits& dst, const EngBits& src, const AxisMap& xs, const AxisMap& ys,
                  const EngHalftonePattern* pattern, POINTL org) {
  static const EngHalftonePattern kPlain{1, 1, {kPlainThreshold}};
  const EngHalftonePattern& pat = pattern ? *pattern : kPlain;
  const std::size_t n = std::size_t(xs.last - xs.first);
  const std::vector<std::size_t> offsets = SourceOffsets(xs, src.format);
  const bool run24 = src.format == BMF_24BPP && OneToOne(xs);
  std::vector<BYTE> grey(n);
  // Threshold rows along the destination row, made when a pattern row is first needed.
  std::vector<std::vector<BYTE>> thresholdRows(pat.cy);
  std::int64_t lastSource = -1;
  for (std::int64_t y = ys.first; y < ys.last; ++y) {
    const LONG sy = ys.source[std::size_t(y - ys.first)];
    if (sy != lastSource) {
      if (run24)
        GreyRun24(src.Row(sy), std::size_t(xs.source.front()), n, grey.data());
      else
        GreyRow(src.Row(sy), src.format, offsets, grey.data());
      lastSource = sy;
    }
    const std::size_t py = std::size_t(Mod(y - org.y, pat.cy));
    std::vector<BYTE>& thr = thresholdRows[py];
    if (thr.empty()) {
      thr.resize(n);
      const BYTE* cells = pat.thresholds.data() + py * pat.cx;
      std::size_t px = std::size_t(Mod(xs.first - org.x, pat.cx));
      for (std::size_t i = 0; i < n; ++i) {
        thr[i] = cells[px];
        if (++px == pat.cx) px = 0;
      }
    }
    PackRow(dst.Row(LONG(y)), xs.first, xs.last, grey.data(), thr.data());
  }
}

}  // namespace rh5k::engine::detail
