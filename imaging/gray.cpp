/*
 * Turns BMP lines of 1 to 32 bits a pixel into one grey byte a pixel, and searches 24-bit lines
 * for red pixels. The conversion checks sizes once for the whole block, builds a grey lookup table
 * for the 4 and 8 bit depths, then runs one line routine chosen by depth. For 24-bit data, both
 * the conversion and the search use SSSE3 when the processor has it, with scalar code finishing
 * the pixels that do not fill a step. Both paths must give identical results, so a change to the
 * weights, rounding or red test has to reach each of them.
 */
#include "imaging/gray.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "foundation/bits.h"
#include "foundation/log.h"

#include "foundation/bgr_simd.h"

namespace {

constexpr int kPercent = 100;
constexpr int kRounding = 1;
constexpr size_t kColorEntryBytes = 4;  // blue, green, red, reserved
constexpr std::uint8_t kBlack = 0;
constexpr std::uint8_t kWhite = 255;

// Integer weighted mean in hundredths. The rounding term is 1, not half the divisor, so results
// are mostly truncated: full white gives 25,501 / 100 = 255.
inline std::uint8_t Luminance(int red, int green, int blue) {
  return static_cast<std::uint8_t>(
      (kGrayWeightRed * red + kGrayWeightGreen * green + kGrayWeightBlue * blue + kRounding) /
      kPercent);
}

// Grey of every possible index; indexes past the table are black.
std::array<std::uint8_t, 256> PaletteGrays(std::span<const std::uint8_t> colorTable) {
  std::array<std::uint8_t, 256> grays{};
  // A table longer than 256 entries is cut and an incomplete last entry is ignored. A 64-byte
  // table fills indexes 0 to 15 and leaves the rest 0, so any index byte can be looked up without
  // a range check.
  const size_t entries = std::min(colorTable.size() / kColorEntryBytes, grays.size());
  for (size_t i = 0; i < entries; ++i) {
    const std::uint8_t* entry = colorTable.data() + i * kColorEntryBytes;
    grays[i] = Luminance(entry[2], entry[1], entry[0]);
  }
  return grays;
}

// The leftmost pixel is the highest bit: pixel 10 is tested with mask 0x20 in byte 1. Set bits
// become white whatever the colour table says.
void Line1(const std::uint8_t* in, std::uint8_t* out, size_t width) {
  for (size_t x = 0; x < width; ++x)
    out[x] = (in[x / 8] & (0x80u >> (x % 8))) ? kWhite : kBlack;
}

void Line4(const std::uint8_t* in, std::uint8_t* out, size_t width,
           const std::array<std::uint8_t, 256>& grays) {
  for (size_t x = 0; x < width; ++x) {
    const unsigned byte = in[x / 2];
    // The left pixel of each pair is in the high half of the byte.
    out[x] = grays[(x % 2 == 0) ? (byte >> 4) : (byte & 0x0Fu)];
  }
}

void Line8(const std::uint8_t* in, std::uint8_t* out, size_t width,
           const std::array<std::uint8_t, 256>& grays) {
  for (size_t x = 0; x < width; ++x) out[x] = grays[in[x]];
}

// Reads little-endian 5-5-5 pixels and ignores the top bit. The channels stay at 0 to 31, so any
// scaling to the 8-bit range has to come from the separate set of 555 weights.
void Line16(const std::uint8_t* in, std::uint8_t* out, size_t width) {
  constexpr unsigned kFiveBits = 0x1F;
  for (size_t x = 0; x < width; ++x) {
    const unsigned pixel = in[2 * x] | (static_cast<unsigned>(in[2 * x + 1]) << 8);
    const int red = static_cast<int>((pixel >> 10) & kFiveBits);
    const int green = static_cast<int>((pixel >> 5) & kFiveBits);
    const int blue = static_cast<int>(pixel & kFiveBits);
    out[x] = static_cast<std::uint8_t>((kGray555WeightRed * red + kGray555WeightGreen * green +
                                        kGray555WeightBlue * blue + kRounding) /
                                       kPercent);
  }
}

// Serves 24 and 32 bit lines, stored blue first; a fourth byte is skipped. The restrict qualifiers
// require that input and output do not overlap.
template <size_t kPixelBytes>
void LineRgb(const std::uint8_t* __restrict in, std::uint8_t* __restrict out, size_t width) {
  for (size_t x = 0; x < width; ++x) {
    const std::uint8_t* pixel = in + kPixelBytes * x;
    out[x] = Luminance(pixel[2], pixel[1], pixel[0]);
  }
}

#ifdef RH5K_HAVE_BGR_SIMD
// 24-bit lines sixteen pixels a step: the sum is formed in 16-bit lanes (at
// most 25,501) and divided by 100 as floor(sum x 5243 / 2^19), exact for sums
// below 43,690.
using rh5k::foundation::simd::Bgr16;
using rh5k::foundation::simd::HasSsse3;
using rh5k::foundation::simd::kBgrStepPixels;
using rh5k::foundation::simd::LoadBgr16;
constexpr std::uint16_t kDivideBy100Multiplier = 5243;
constexpr int kDivideBy100Shift = 3;  // after the high half of the product: 16 + 3 = 19
// Fails the build if new weights would push the largest sum out of the range where the multiply
// and shift equals a true division.
static_assert(255 * (kGrayWeightRed + kGrayWeightGreen + kGrayWeightBlue) + kRounding < 43'690);

__attribute__((target("ssse3"), always_inline)) inline __m128i GreyOf8(__m128i blue, __m128i green, __m128i red) {
  __m128i sum = _mm_add_epi16(_mm_mullo_epi16(red, _mm_set1_epi16(kGrayWeightRed)),
                              _mm_mullo_epi16(green, _mm_set1_epi16(kGrayWeightGreen)));
  sum = _mm_add_epi16(sum, _mm_mullo_epi16(blue, _mm_set1_epi16(kGrayWeightBlue)));
  sum = _mm_add_epi16(sum, _mm_set1_epi16(kRounding));
  // The unsigned high multiply already drops 16 bits, leaving 3 to shift. For the sum 25,501 the
  // high half is 2040, and 2040 / 8 = 255, as in the scalar code.
  return _mm_srli_epi16(
      _mm_mulhi_epu16(sum, _mm_set1_epi16(static_cast<short>(kDivideBy100Multiplier))),
      kDivideBy100Shift);
}

struct LuminanceGrey8 {
  __attribute__((target("ssse3"), always_inline)) __m128i operator()(__m128i blue, __m128i green,
                                                                      __m128i red) const {
    return GreyOf8(blue, green, red);
  }
};

void LineRgb24Ssse3(const std::uint8_t* in, std::uint8_t* out, size_t width) {
  // The vector part returns how many pixels it finished; the scalar loop takes the rest from
  // there, three input bytes for each output byte.
  const size_t x = rh5k::foundation::simd::GreyLevels(in, width, out, LuminanceGrey8{});
  LineRgb<3>(in + 3 * x, out + x, width - x);
}

// Sixteen pixels a step: a lane is red when red - difference (saturated),
// less blue, less green, and red less minimum all stay above 0.
__attribute__((target("ssse3"))) std::size_t FindRedSsse3(const std::uint8_t* line, std::size_t width,
                                                          std::uint8_t difference, std::uint8_t minimum) {
  const __m128i d = _mm_set1_epi8(static_cast<char>(difference));
  const __m128i m = _mm_set1_epi8(static_cast<char>(minimum));
  const __m128i zero = _mm_setzero_si128();
  size_t x = 0;
  for (; x + kBgrStepPixels <= width; x += kBgrStepPixels) {
    const Bgr16 p = LoadBgr16(line + 3 * x);
    // Saturation stops at 0 instead of wrapping, so a red value below the difference cannot turn
    // into a large one and pass.
    const __m128i e = _mm_subs_epu8(p.red, d);
    const __m128i margin =
        _mm_min_epu8(_mm_min_epu8(_mm_subs_epu8(e, p.blue), _mm_subs_epu8(e, p.green)), _mm_subs_epu8(p.red, m));
    // Testing for zero avoids a signed byte comparison, which would misorder values above 127. A
    // zero margin means at least one of the three conditions failed.
    const int notRed = _mm_movemask_epi8(_mm_cmpeq_epi8(margin, zero));
    // Inverting the mask marks the red lanes, and the lowest set bit is the leftmost one. A mask
    // of 0xFFFB gives lane 2.
    if (notRed != 0xFFFF) return x + static_cast<size_t>(__builtin_ctz(~static_cast<unsigned>(notRed)));
  }
  return x;
}
#endif

// Scalar twin of the vector test, with strict comparisons: for difference 50, red 150 passes
// against blue and green of 99 but not 100, provided red also exceeds the minimum.
bool IsRed(const std::uint8_t* pixel, std::uint8_t difference, std::uint8_t minimum) {
  const int e = pixel[2] > difference ? pixel[2] - difference : 0;
  return e > pixel[0] && e > pixel[1] && pixel[2] > minimum;
}

void Line24(const std::uint8_t* in, std::uint8_t* out, size_t width) {
#ifdef RH5K_HAVE_BGR_SIMD
  if (HasSsse3()) {
    LineRgb24Ssse3(in, out, width);
    return;
  }
#endif
  LineRgb<3>(in, out, width);
}

// Bytes of one unpadded source line; 0 for a depth without pixels.
size_t SourceLineBytes(int bitDepth, size_t width) {
  switch (bitDepth) {
    case 1: return BytesPerLine1bpp(width);
    case 4: return (width + 1) / 2;
    case 8: return width;
    case 16: return 2 * width;
    case 24: return 3 * width;
    case 32: return 4 * width;
    default: return 0;
  }
}

}  // namespace

std::size_t iBitmap_FindRedPixel(const std::uint8_t* line, std::size_t width, std::uint8_t difference,
                                 std::uint8_t minimum) {
  size_t x = 0;
#ifdef RH5K_HAVE_BGR_SIMD
  // The result is either the first red pixel, which the loop below confirms at once, or the start
  // of the unsearched tail.
  if (HasSsse3()) x = FindRedSsse3(line, width, difference, minimum);
#endif
  for (; x < width; ++x)
    if (IsRed(line + 3 * x, difference, minimum)) return x;
  return width;
}

int iBitmap_ImageToGray(iBitmap& /*bitmap*/, std::span<const std::uint8_t> source,
                        std::span<std::uint8_t> target, std::span<const std::uint8_t> colorTable,
                        int width, int lines, int srcLineBytes, int trgLineBytes, int bitDepth) {
  LOG_FUNCTION();
  if (width < 1 || lines < 0 || srcLineBytes < 0 || trgLineBytes < 0) {
    LOG_Print(kLogLevelError, "image %d x %d error!", width, lines);
    return kIBitmapFail;
  }
  const size_t pixels = static_cast<size_t>(width);
  const size_t inLine = SourceLineBytes(bitDepth, pixels);
  // A depth without a line size is logged and reported as success with the target left unwritten,
  // so that return value alone does not prove a conversion took place.
  if (inLine == 0) {
    LOG_Print(1, "bit depth %d not converted", bitDepth);
    return kIBitmapOk;
  }
  // Must come before the subtraction below, which would wrap around for zero lines.
  if (lines == 0) return kIBitmapOk;
  const size_t inStride = static_cast<size_t>(srcLineBytes);
  const size_t outStride = static_cast<size_t>(trgLineBytes);
  const size_t last = static_cast<size_t>(lines) - 1;
  // The last line needs only its pixel bytes, not its padding: three 24-bit lines of 5 pixels at a
  // stride of 16 need 2 x 16 + 15 = 47 bytes. The line routines do no bounds checks of their own
  // and depend on this test.
  if (inStride < inLine || outStride < pixels || source.size() < last * inStride + inLine ||
      target.size() < last * outStride + pixels) {
    LOG_Print(kLogLevelError, "line bytes error!");
    return kIBitmapFail;
  }

  const auto grays = (bitDepth == 4 || bitDepth == 8) ? PaletteGrays(colorTable)
                                                      : std::array<std::uint8_t, 256>{};
  for (size_t k = 0; k <= last; ++k) {
    const std::uint8_t* in = source.data() + k * inStride;
    std::uint8_t* out = target.data() + k * outStride;
    switch (bitDepth) {
      case 1: Line1(in, out, pixels); break;
      case 4: Line4(in, out, pixels, grays); break;
      case 8: Line8(in, out, pixels, grays); break;
      case 16: Line16(in, out, pixels); break;
      case 24: Line24(in, out, pixels); break;
      case 32: LineRgb<4>(in, out, pixels); break;
    }
  }
  return kIBitmapOk;
}
