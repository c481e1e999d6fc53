#include "imaging/filter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/log.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// One source line with its edge pixels repeated on both sides, so every
// pixel has a left and a right neighbour.
// Returns whether all its pixels are the same (blank paper, mostly).
bool FrameLine(const std::uint8_t* source, size_t width, std::uint8_t* framed) {
  framed[0] = source[0];
  std::memcpy(framed + 1, source, width);
  framed[width + 1] = source[width - 1];
  return std::memcmp(source, source + 1, width - 1) == 0;
}

template <bool kDivide>
void FilterLine(const std::uint8_t* above, const std::uint8_t* centre, const std::uint8_t* below,
                size_t width, const FilterKernel3x3& kernel, int divisor, std::uint8_t* out) {
  const int k0 = kernel[0], k1 = kernel[1], k2 = kernel[2];
  const int k3 = kernel[3], k4 = kernel[4], k5 = kernel[5];
  const int k6 = kernel[6], k7 = kernel[7], k8 = kernel[8];
  for (size_t x = 0; x < width; ++x) {
    // Framed lines: index x is the left neighbour of pixel x.
    int sum = k0 * above[x] + k1 * above[x + 1] + k2 * above[x + 2] +  //
              k3 * centre[x] + k4 * centre[x + 1] + k5 * centre[x + 2] +  //
              k6 * below[x] + k7 * below[x + 1] + k8 * below[x + 2];
    if constexpr (kDivide) sum /= divisor;
    out[x] = static_cast<std::uint8_t>(std::clamp(sum, 0, 255));
  }
}

#if defined(__SSE2__)
constexpr size_t kStepPixels = 8;

// Eight pixels of a framed line from `at`, widened to 16 bits.
inline __m128i Widen8(const std::uint8_t* at) {
  return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)),
                           _mm_setzero_si128());
}

// Kernel entries (first, second) for one multiply-add of interleaved taps.
inline __m128i TapPair(int first, int second) {
  return _mm_set1_epi32(static_cast<int>((static_cast<unsigned>(second) << 16) |
                                         (static_cast<unsigned>(first) & 0xFFFFu)));
}

// Unit divisor, eight pixels a step: taps go through multiply-adds in pairs
// into 32-bit sums, and saturating packs clamp them to 0..255. Returns the
// pixels done.
size_t FilterLineUnitSimd(const std::uint8_t* above, const std::uint8_t* centre,
                          const std::uint8_t* below, size_t width, const FilterKernel3x3& kernel,
                          std::uint8_t* out) {
  const std::array<const std::uint8_t*, 9> taps = {above,  above + 1,  above + 2,  //
                                                   centre, centre + 1, centre + 2,  //
                                                   below,  below + 1,  below + 2};
  __m128i weights[5];
  for (size_t p = 0; p < 4; ++p) weights[p] = TapPair(kernel[2 * p], kernel[2 * p + 1]);
  weights[4] = TapPair(kernel[8], 0);
  size_t x = 0;
  for (; x + kStepPixels <= width; x += kStepPixels) {
    __m128i low = _mm_setzero_si128();
    __m128i high = _mm_setzero_si128();
    for (size_t p = 0; p < 5; ++p) {
      const __m128i first = Widen8(taps[2 * p] + x);
      const __m128i second = p < 4 ? Widen8(taps[2 * p + 1] + x) : _mm_setzero_si128();
      low = _mm_add_epi32(low, _mm_madd_epi16(_mm_unpacklo_epi16(first, second), weights[p]));
      high = _mm_add_epi32(high, _mm_madd_epi16(_mm_unpackhi_epi16(first, second), weights[p]));
    }
    const __m128i clamped = _mm_packus_epi16(_mm_packs_epi32(low, high), _mm_setzero_si128());
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), clamped);
  }
  return x;
}
#endif

void FilterAnyLine(const std::uint8_t* above, const std::uint8_t* centre, const std::uint8_t* below,
                   size_t width, const FilterKernel3x3& kernel, int divisor, std::uint8_t* out) {
  if (divisor != 1) {
    FilterLine<true>(above, centre, below, width, kernel, divisor, out);
    return;
  }
  size_t done = 0;
#if defined(__SSE2__)
  done = FilterLineUnitSimd(above, centre, below, width, kernel, out);
#endif
  FilterLine<false>(above + done, centre + done, below + done, width - done, kernel, divisor,
                    out + done);
}

}  // namespace

int iBitmap_ApplyFilter3x3(iBitmap& /*bitmap*/, std::span<std::uint8_t> image, int width,
                           int lines, const FilterKernel3x3& kernel) {
  LOG_FUNCTION();
  if (width < 1 || lines < 1 ||
      image.size() < static_cast<size_t>(width) * static_cast<size_t>(lines)) {
    LOG_Print(kLogLevelError, "image %d x %d error!", width, lines);
    return 0;
  }
  std::int8_t kernelSum = 0;
  for (const std::int8_t k : kernel) kernelSum = static_cast<std::int8_t>(kernelSum + k);
  const int divisor = std::max<int>(kernelSum, 1);
  LOG_Print(1, "001");

  // Three framed lines rotate: the original of the line above, of the line
  // itself and of the line below, since the image is overwritten as we go.
  const size_t lineWidth = static_cast<size_t>(width);
  const size_t framedWidth = lineWidth + 2;
  std::vector<std::uint8_t> window;
  try {
    window.resize(3 * framedWidth);
  } catch (const std::bad_alloc&) {
    LOG_Print(kLogLevelError, "s_imgbuf alloc Fail!");
    return 0;
  }
  LOG_Print(1, "002");
  std::uint8_t* above = window.data();
  std::uint8_t* centre = above + framedWidth;
  std::uint8_t* below = centre + framedWidth;
  std::uint8_t* const base = image.data();
  const size_t count = static_cast<size_t>(lines);
  // The first line stands in for the missing line above it.
  bool centreUniform = FrameLine(base, lineWidth, centre);
  bool aboveUniform = centreUniform;
  std::memcpy(above, centre, framedWidth);
  LOG_Print(1, "003");

  for (size_t y = 0; y < count; ++y) {
    // The last line stands in for the missing line below it.
    bool belowUniform = centreUniform;
    if (y + 1 < count)
      belowUniform = FrameLine(base + (y + 1) * lineWidth, lineWidth, below);
    else
      std::memcpy(below, centre, framedWidth);
    std::uint8_t* out = base + y * lineWidth;
    if (aboveUniform && centreUniform && belowUniform && above[0] == centre[0] && centre[0] == below[0]) {
      // Every pixel sees the same neighbours: the first one's result is all of them.
      FilterLine<true>(above, centre, below, 1, kernel, divisor, out);
      std::memset(out + 1, out[0], lineWidth - 1);
    } else {
      FilterAnyLine(above, centre, below, lineWidth, kernel, divisor, out);
    }
    std::swap(above, centre);
    std::swap(centre, below);
    aboveUniform = centreUniform;
    centreUniform = belowUniform;
  }
  LOG_Print(1, "004");
  LOG_Print(1, "out");
  return lines;
}
