/*
 * Resamples an image bilinearly block by block, keeping its place between calls in bitmap.scale.
 * The first block of a series makes SetUp compute the weights and line numbers for the whole
 * image. Each call then works out how many target rows its lines complete, finds their source
 * lines through SourceLines in the carry or the block, and blends them row by row. Only afterwards
 * does Carry replace the held lines and do the counters move on, because the rows are read through
 * the old values. Blocks must come in image order, and a series must be ended before one with
 * another geometry can start.
 */
#include "imaging/scale.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "foundation/log.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "imaging/scale_state.h"

namespace {

using rh5k::imaging::ScaleState;

// Extra target rows planned beyond source height x factor.
constexpr int kExtraRows = 150;
// Added before truncation so that values a hair below a whole number reach it.
constexpr float kBias = 0.9f;
// Upper limit before the cast to a byte. White plus kBias is 255.9, and a float that reached 256
// could not be converted to a byte with a defined result.
constexpr float kMaxValue = 255.0f;

std::int64_t Floor(float value) { return static_cast<std::int64_t>(std::floor(value)); }

// Whole bytes a pixel: 24 bits give 3. Below 8 bits the result is 1, so such pixels have to arrive
// one to a byte, not packed.
size_t PixelBytes(int bitDepth) { return bitDepth >= 8 ? static_cast<size_t>(bitDepth / 8) : 1; }

// Fills the column and row tables once, so that later blocks only look them up. At xRate 0.5 the
// origin is 0.5: column 0 falls on x = 0.5 and column 1 on x = 2.5, so they blend source pixels 0
// and 1, then 2 and 3, half of each. A std::bad_alloc from here leaves no state stored, as the
// assignment in the caller never happens.
std::unique_ptr<ScaleState> SetUp(int srcWidth, int srcHeight, int lines, int trgWidth,
                                  float xRate, float yRate, int bitDepth) {
  auto state = std::make_unique<ScaleState>();
  state->srcWidth = srcWidth;
  state->srcHeight = srcHeight;
  state->trgWidth = trgWidth;
  state->bitDepth = bitDepth;
  state->pixelBytes = PixelBytes(bitDepth);
  state->xRate = xRate;
  state->yRate = yRate;
  const size_t pixelBytes = state->pixelBytes;

  // Shrinking centres each target pixel among the source pixels it covers.
  const float xOrigin = xRate <= 1.0f ? 1.0f - xRate : 0.0f;
  const float lastColumn = static_cast<float>(srcWidth - 1);
  // Byte offset of the last source pixel, the limit for rightOffset. In a source one pixel wide it
  // is 0, so left and right are the same pixel.
  const auto lastOffset = static_cast<std::uint32_t>(pixelBytes * static_cast<size_t>(srcWidth - 1));
  const auto columns = static_cast<size_t>(trgWidth);
  state->fx.resize(columns);
  state->fxComplement.resize(columns);
  state->leftOffset.resize(columns);
  state->rightOffset.resize(columns);
  for (size_t i = 0; i < columns; ++i) {
    const float x = std::min(static_cast<float>(i) / xRate + xOrigin, lastColumn);
    const float whole = std::floor(x);
    state->fx[i] = x - whole;
    state->fxComplement[i] = 1.0f - state->fx[i];
    state->leftOffset[i] = static_cast<std::uint32_t>(pixelBytes * static_cast<size_t>(whole));
    // At the last column the right pixel has weight 0; it stays on the line.
    state->rightOffset[i] =
        std::min(state->leftOffset[i] + static_cast<std::uint32_t>(pixelBytes), lastOffset);
  }

  const float yOrigin = yRate <= 1.0f ? 1.0f - yRate : 0.0f;
  const auto rows = static_cast<size_t>(
      std::max<std::int64_t>(static_cast<std::int64_t>(static_cast<float>(srcHeight) * yRate +
                                                       static_cast<float>(kExtraRows)),
                             0));
  // When the first call brings the whole source there is no following block, so the lower line can
  // be held to the last line here. Otherwise the table keeps the true number and SourceLines::Line
  // picks a substitute if that line is not at hand.
  const bool wholeSource = lines == srcHeight;
  state->fy.resize(rows);
  state->fyComplement.resize(rows);
  state->upperLine.resize(rows);
  state->lowerLine.resize(rows);
  for (size_t j = 0; j < rows; ++j) {
    const float y = static_cast<float>(j) / yRate + yOrigin;
    const float whole = std::floor(y);
    state->fy[j] = y - whole;
    state->fyComplement[j] = 1.0f - state->fy[j];
    state->upperLine[j] = static_cast<std::int64_t>(whole);
    state->lowerLine[j] = state->upperLine[j] + 1;
    if (wholeSource && state->lowerLine[j] > srcHeight - 1) state->lowerLine[j] = srcHeight - 1;
  }

  // Allocated for the full cap at once: Carry moves lines within this buffer and never grows it,
  // which is why it has to limit keep to kScaleCarryLines.
  state->carry.resize(static_cast<size_t>(kScaleCarryLines) * pixelBytes *
                      static_cast<size_t>(srcWidth));
  return state;
}

// Where the source lines of one call are: the carried lines, the last one
// just before the block, then the block.
struct SourceLines {
  const ScaleState& state;
  std::span<const std::uint8_t> block;
  size_t stride;
  std::int64_t lines;
  std::int64_t held;

  size_t RowBytes() const { return state.pixelBytes * static_cast<size_t>(state.srcWidth); }
  const std::uint8_t* Carried(std::int64_t index) const {
    index = std::clamp<std::int64_t>(index, 0, state.carried - 1);
    return state.carry.data() + static_cast<size_t>(index) * RowBytes();
  }
  const std::uint8_t* InBlock(std::int64_t index) const {
    return block.data() + static_cast<size_t>(index) * stride;
  }
  // Line `relative` to the block's first line.
  const std::uint8_t* Line(std::int64_t relative) const {
    // Lines before the block come from the carry. With nothing carried, the block's first line
    // stands in.
    if (relative < 0) {
      if (state.carried > 0) return Carried(held + relative);
      return InBlock(0);
    }
    if (relative < lines) return InBlock(relative);
    // The line after the block, when the caller's span holds it.
    if (static_cast<size_t>(relative) * stride + RowBytes() <= block.size()) return InBlock(relative);
    // Past the end of the span the nearest earlier line is repeated: the block's last one, or the
    // last carried one when the call brought no lines.
    if (lines > 0) return InBlock(lines - 1);
    return Carried(state.carried - 1);
  }
};

// Target columns from `first` on.
template <size_t kPixelBytes>
void ScaleRow(const ScaleState& s, size_t pixelBytes, const std::uint8_t* upper,
              const std::uint8_t* lower, float fy, float fy1, std::uint8_t* out, size_t first = 0) {
  // A kPixelBytes of 0 selects the size given at run time; the other instances have a constant
  // inner loop count.
  const size_t bytes = kPixelBytes ? kPixelBytes : pixelBytes;
  const auto columns = static_cast<size_t>(s.trgWidth);
  const float* fxs = s.fx.data();
  const float* fx1s = s.fxComplement.data();
  const std::uint32_t* lefts = s.leftOffset.data();
  const std::uint32_t* rights = s.rightOffset.data();
  if (fy == 0.0f) {
    // On a source line the lower line's terms are exactly 0; leaving them
    // out changes no result.
    for (size_t i = first; i < columns; ++i) {
      const float fx = fxs[i], fx1 = fx1s[i];
      const std::uint8_t* ul = upper + lefts[i];
      const std::uint8_t* ur = upper + rights[i];
      for (size_t b = 0; b < bytes; ++b) {
        const float value = static_cast<float>(ur[b]) * fx * fy1 +
                            static_cast<float>(ul[b]) * fx1 * fy1 + kBias;
        out[i * bytes + b] = static_cast<std::uint8_t>(std::min(value, kMaxValue));
      }
    }
    return;
  }
  for (size_t i = first; i < columns; ++i) {
    const float fx = fxs[i], fx1 = fx1s[i];
    const std::uint8_t* ul = upper + lefts[i];
    const std::uint8_t* ur = upper + rights[i];
    const std::uint8_t* ll = lower + lefts[i];
    const std::uint8_t* lr = lower + rights[i];
    for (size_t b = 0; b < bytes; ++b) {
      // Each weight is the product of a column and a row share, and the four add up to about 1.
      // With fx = fy = 0.5, upper pixels 100 and 200 and lower pixels 100 and 200 give 150, plus
      // the bias 150.9, stored as 150. Keep the order of the terms equal to that in
      // ScaleRowGreySimd, since float sums depend on it.
      const float value =
          static_cast<float>(lr[b]) * fx * fy + static_cast<float>(ur[b]) * fx * fy1 +
          static_cast<float>(ul[b]) * fx1 * fy1 + static_cast<float>(ll[b]) * fx1 * fy + kBias;
      out[i * bytes + b] = static_cast<std::uint8_t>(std::min(value, kMaxValue));
    }
  }
}

#if defined(__SSE2__)
// One-byte pixels, four target pixels a step, with the same float operations
// in the same order as ScaleRow, so the results are identical.
size_t ScaleRowGreySimd(const ScaleState& s, const std::uint8_t* upper, const std::uint8_t* lower,
                        float fy, float fy1, std::uint8_t* out) {
  constexpr size_t kStep = 4;
  const auto columns = static_cast<size_t>(s.trgWidth);
  const std::uint32_t* lefts = s.leftOffset.data();
  const std::uint32_t* rights = s.rightOffset.data();
  const __m128 vfy = _mm_set1_ps(fy);
  const __m128 vfy1 = _mm_set1_ps(fy1);
  const __m128 bias = _mm_set1_ps(kBias);
  const __m128 maxValue = _mm_set1_ps(kMaxValue);
  const auto gather = [](const std::uint8_t* line, const std::uint32_t* at) {
    return _mm_cvtepi32_ps(_mm_setr_epi32(line[at[0]], line[at[1]], line[at[2]], line[at[3]]));
  };
  size_t i = 0;
  // Stops before a step that would pass the last column and returns the number of columns done.
  // For 10 columns that is 8, and ScaleRow finishes columns 8 and 9.
  for (; i + kStep <= columns; i += kStep) {
    const __m128 fx = _mm_loadu_ps(s.fx.data() + i);
    const __m128 fx1 = _mm_loadu_ps(s.fxComplement.data() + i);
    const __m128 ul = gather(upper, lefts + i);
    const __m128 ur = gather(upper, rights + i);
    const __m128 ll = gather(lower, lefts + i);
    const __m128 lr = gather(lower, rights + i);
    __m128 value = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(lr, fx), vfy), _mm_mul_ps(_mm_mul_ps(ur, fx), vfy1));
    value = _mm_add_ps(value, _mm_mul_ps(_mm_mul_ps(ul, fx1), vfy1));
    value = _mm_add_ps(value, _mm_mul_ps(_mm_mul_ps(ll, fx1), vfy));
    value = _mm_min_ps(_mm_add_ps(value, bias), maxValue);
    const __m128i whole = _mm_cvttps_epi32(value);
    // The values already lie between 0 and 255, so the saturating packs only narrow them; the low
    // four bytes then hold the four pixels in order.
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(whole, whole), whole);
    const auto four = static_cast<std::uint32_t>(_mm_cvtsi128_si32(bytes));
    std::memcpy(out + i, &four, sizeof four);
  }
  return i;
}
#endif

void ScaleRowAnyDepth(const ScaleState& s, const std::uint8_t* upper, const std::uint8_t* lower,
                      float fy, float fy1, std::uint8_t* out) {
  switch (s.pixelBytes) {
    case 1: {
      size_t done = 0;
#if defined(__SSE2__)
      done = ScaleRowGreySimd(s, upper, lower, fy, fy1, out);
#endif
      ScaleRow<1>(s, 1, upper, lower, fy, fy1, out, done);
      break;
    }
    case 3: ScaleRow<3>(s, 3, upper, lower, fy, fy1, out); break;
    case 4: ScaleRow<4>(s, 4, upper, lower, fy, fy1, out); break;
    default: ScaleRow<0>(s, s.pixelBytes, upper, lower, fy, fy1, out); break;
  }
}

// Keeps the last `keep` lines of carried-then-block as the new carry.
void Carry(ScaleState& s, const SourceLines& src, std::int64_t keep) {
  const size_t rowBytes = src.RowBytes();
  keep = std::min({keep, s.carried + src.lines, static_cast<std::int64_t>(kScaleCarryLines)});
  if (keep <= 0) {
    s.carried = 0;
    return;
  }
  const std::int64_t fromCarry = std::max<std::int64_t>(keep - src.lines, 0);
  if (fromCarry > 0 && fromCarry < s.carried) {
    std::memmove(s.carry.data(), s.carry.data() + static_cast<size_t>(s.carried - fromCarry) * rowBytes,
                 static_cast<size_t>(fromCarry) * rowBytes);
  }
  const std::int64_t fromBlock = keep - fromCarry;
  for (std::int64_t k = 0; k < fromBlock; ++k) {
    std::memcpy(s.carry.data() + static_cast<size_t>(fromCarry + k) * rowBytes,
                src.InBlock(src.lines - fromBlock + k), rowBytes);
  }
  s.carried = keep;
}

}  // namespace

int iBitmap_ScaleProcess(iBitmap& bitmap) {
  LOG_FUNCTION();
  bitmap.scale.reset();
  return 0;
}

int iBitmap_ScaleProcess(iBitmap& bitmap, std::span<const std::uint8_t> source, int srcWidth,
                         int srcHeight, int srcLineBytes, int lines, std::span<std::uint8_t> target,
                         int trgWidth, int trgLineBytes, float xRate, float yRate, int bitDepth) {
  if (source.empty()) return iBitmap_ScaleProcess(bitmap);
  LOG_FUNCTION();
  LOG_Print(1, "srcWidth = %d", srcWidth);
  LOG_Print(1, "srcHigh = %d", srcHeight);
  LOG_Print(1, "lines = %d", lines);
  LOG_Print(1, "trgWidth = %d", trgWidth);
  LOG_Print(1, "Xrate = %f", static_cast<double>(xRate));
  LOG_Print(1, "Yrate = %f", static_cast<double>(yRate));
  LOG_Print(1, "ThreadHoldBufLines = %d", kScaleCarryLines);

  const size_t pixelBytes = PixelBytes(bitDepth);
  // The last line needs only its pixels, not its padding, so the size test counts one full stride
  // less. Writing the rate tests as !(rate > 0) also turns away NaN.
  if (srcWidth < 1 || srcHeight < 1 || lines < 0 || trgWidth < 1 || bitDepth < 1 ||
      !(xRate > 0.0f) || !(yRate > 0.0f) ||
      static_cast<size_t>(std::max(srcLineBytes, 0)) < pixelBytes * static_cast<size_t>(srcWidth) ||
      static_cast<size_t>(std::max(trgLineBytes, 0)) < pixelBytes * static_cast<size_t>(trgWidth) ||
      (lines > 0 && source.size() < static_cast<size_t>(lines - 1) * static_cast<size_t>(srcLineBytes) +
                                        pixelBytes * static_cast<size_t>(srcWidth))) {
    LOG_Print(kLogLevelError, "scale geometry error!");
    return 0;
  }
  if (!bitmap.scale) {
    try {
      bitmap.scale = SetUp(srcWidth, srcHeight, lines, trgWidth, xRate, yRate, bitDepth);
    } catch (const std::bad_alloc&) {
      LOG_Print(kLogLevelError, "alloc memory fail!");
      return 0;
    }
  } else if (bitmap.scale->srcWidth != srcWidth || bitmap.scale->srcHeight != srcHeight ||
             bitmap.scale->trgWidth != trgWidth || bitmap.scale->bitDepth != bitDepth ||
             bitmap.scale->xRate != xRate || bitmap.scale->yRate != yRate) {
    LOG_Print(kLogLevelError, "scale geometry changed within a series!");
    return 0;
  }
  ScaleState& s = *bitmap.scale;

  // The row origin is left out here. As it is below 1 and not negative, this start is never later
  // than the upper line the next row reads.
  const std::int64_t held =
      s.consumed - Floor(static_cast<float>(s.produced) / s.yRate);
  LOG_Print(1, "threshold = %d", static_cast<int>(held));
  const std::int64_t fed = s.consumed + lines;
  std::int64_t rows;
  // Shrinking takes the difference of two running totals, so fractions are not lost between
  // blocks: at yRate 0.5, two blocks of 5 lines give 2 and then 3 rows. Enlarging subtracts the
  // rows already made; the second term lets held lines yield rows without new input, so with 3
  // lines fed at 1.5, 4 rows made and 1 line held, a call with lines = 0 makes 1 more.
  if (s.yRate <= 1.0f) {
    rows = Floor(static_cast<float>(fed) * s.yRate) - Floor(static_cast<float>(s.consumed) * s.yRate);
  } else {
    rows = std::max(Floor(static_cast<float>(fed) * s.yRate) - s.produced,
                    static_cast<std::int64_t>(static_cast<float>(held) * s.yRate));
  }
  // Rows past the planned table, or with no source line to read, are not made.
  rows = std::clamp<std::int64_t>(rows, 0, static_cast<std::int64_t>(s.fy.size()) - s.produced);
  if (lines == 0 && s.carried == 0) rows = 0;
  LOG_Print(1, "trgHigh = %d", static_cast<int>(rows));

  const size_t outStride = static_cast<size_t>(trgLineBytes);
  const size_t outRow = pixelBytes * static_cast<size_t>(trgWidth);
  // Checked before anything is consumed: on this return the counters and the carry are unchanged,
  // so the block counts as not fed.
  if (rows > 0 && target.size() < static_cast<size_t>(rows - 1) * outStride + outRow) {
    LOG_Print(kLogLevelError, "target buffer of %zu bytes too small for %d lines!", target.size(),
              static_cast<int>(rows));
    return 0;
  }
  LOG_Print(1, "scale start");

  const SourceLines src{s, source, static_cast<size_t>(srcLineBytes), lines, held};
  for (std::int64_t k = 0; k < rows; ++k) {
    const auto j = static_cast<size_t>(s.produced + k);
    const std::uint8_t* upper = src.Line(s.upperLine[j] - s.consumed);
    const std::uint8_t* lower = src.Line(s.lowerLine[j] - s.consumed);
    ScaleRowAnyDepth(s, upper, lower, s.fy[j], s.fyComplement[j],
                     target.data() + static_cast<size_t>(k) * outStride);
  }
  LOG_Print(1, "scale done");

  const std::int64_t remaining = fed - Floor(static_cast<float>(s.produced + rows) / s.yRate);
  if (remaining > 0) LOG_Print(1, "save line = %d", static_cast<int>(remaining));
  Carry(s, src, remaining);
  s.consumed = fed;
  s.produced += rows;
  LOG_Print(1, "return %d line", static_cast<int>(rows));
  return static_cast<int>(rows);
}
