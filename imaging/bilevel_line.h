// Internal: one grey line to one 1-bit line (first pixel in the most
// significant bit, 1 where the grey value reaches its threshold, bits past
// the width 0). Sixteen pixels a step with SSE2 where the thresholds repeat
// in whole steps, eight a step otherwise.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rh5k::imaging {

// Byte with its bit order reversed: a SIMD mask has the first pixel in the
// lowest bit, a 1-bit line in the highest.
inline constexpr std::array<std::uint8_t, 256> kBitReversed = [] {
  std::array<std::uint8_t, 256> table{};
  for (unsigned v = 0; v < 256; ++v) {
    unsigned r = 0;
    for (unsigned b = 0; b < 8; ++b) r |= ((v >> b) & 1u) << (7 - b);
    table[v] = static_cast<std::uint8_t>(r);
  }
  return table;
}();

inline constexpr size_t kSimdPixels = 16;

namespace detail {

// Pixels from x (a multiple of 8) to the width, eight at a time.
inline void ThresholdTail(const std::uint8_t* grey, size_t x, size_t width,
                          const std::uint8_t* thresholds, size_t period, size_t phase,
                          std::uint8_t* out) {
  for (; x < width; x += 8) {
    unsigned byte = 0;
    for (size_t b = 0; b < 8 && x + b < width; ++b) {
      if (grey[x + b] >= thresholds[phase]) byte |= 0x80u >> b;
      if (++phase == period) phase = 0;
    }
    out[x / 8] = static_cast<std::uint8_t>(byte);
  }
}

#if defined(__SSE2__)
inline void StoreMask(__m128i white, std::uint8_t* out) {
  const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(white));
  out[0] = kBitReversed[mask & 0xFFu];
  out[1] = kBitReversed[mask >> 8];
}

// grey >= threshold, unsigned: the larger of the two is the grey value.
inline __m128i AtLeast(__m128i grey, __m128i threshold) {
  return _mm_cmpeq_epi8(_mm_max_epu8(grey, threshold), grey);
}
#endif

}  // namespace detail

// Pixel x is set when grey[x] >= thresholds[x mod period]. `out` receives
// (width + 7) / 8 bytes and must not overlap `grey`.
inline void ThresholdRow(const std::uint8_t* grey, size_t width, const std::uint8_t* thresholds,
                         size_t period, std::uint8_t* out) {
  size_t x = 0;
  size_t phase = 0;
#if defined(__SSE2__)
  if (period % kSimdPixels == 0) {
    for (; x + kSimdPixels <= width; x += kSimdPixels) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(grey + x));
      const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(thresholds + phase));
      detail::StoreMask(detail::AtLeast(v, t), out + x / 8);
      phase += kSimdPixels;
      if (phase == period) phase = 0;
    }
  }
#endif
  detail::ThresholdTail(grey, x, width, thresholds, period, phase, out);
}

// Pixel x is set when grey[x] >= level. Same layout as ThresholdRow.
inline void ThresholdLevel(const std::uint8_t* grey, size_t width, std::uint8_t level,
                           std::uint8_t* out) {
  size_t x = 0;
#if defined(__SSE2__)
  const __m128i t = _mm_set1_epi8(static_cast<char>(level));
  for (; x + kSimdPixels <= width; x += kSimdPixels) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(grey + x));
    detail::StoreMask(detail::AtLeast(v, t), out + x / 8);
  }
#endif
  detail::ThresholdTail(grey, x, width, &level, 1, 0, out);
}

}  // namespace rh5k::imaging
