// JBIG throughput on a dense text page: a full A4 page at 600 dpi (4960 x 7008
// pixels, 4.3 MB uncompressed) covered with 10-point "glyphs" made of strokes.
// Bytes processed are uncompressed page bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "output/jbig.h"
#include "output/stream.h"

namespace {

constexpr std::uint32_t kWidth = 4960;
constexpr std::uint32_t kHeight = 7008;
// Rounded up to whole bytes: (4960 + 7) / 8 = 620.
constexpr std::uint32_t kLineBytes = (kWidth + 7) / 8;
constexpr std::uint32_t kMargin = 300;       // half an inch
constexpr std::uint32_t kCellWidth = 40;     // 10-point text at 600 dpi
constexpr std::uint32_t kCellHeight = 56;
constexpr std::uint32_t kLinePitch = 84;
constexpr std::uint32_t kStroke = 5;

// The leftmost pixel is the top bit of its byte: x = 10 sets 0x20 in byte 1 of the line. Nothing
// checks the range, so callers must stay inside the page.
void Set(std::vector<std::uint8_t>& page, std::uint32_t x, std::uint32_t y) {
  page[std::size_t{y} * kLineBytes + x / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
}

void Bar(std::vector<std::uint8_t>& page, std::uint32_t x0, std::uint32_t y0, std::uint32_t w,
         std::uint32_t h) {
  for (std::uint32_t y = y0; y < y0 + h; ++y)
    for (std::uint32_t x = x0; x < x0 + w; ++x) Set(page, x, y);
}

// Each glyph: a few of eight strokes (stems, bars, a diagonal), chosen at random.
std::vector<std::uint8_t> DenseTextPage() {
  std::vector<std::uint8_t> page(std::size_t{kLineBytes} * kHeight, 0);
  // The fixed seed gives the same page on every run, which keeps the compression ratio and the
  // timings comparable.
  std::mt19937 rng(2024);
  // The loop bounds keep whole cells inside the margins: the last line starts at 6600 and the last
  // cell at 4580, which makes 76 lines of 108 cells.
  for (std::uint32_t top = kMargin; top + kCellHeight < kHeight - kMargin; top += kLinePitch) {
    for (std::uint32_t left = kMargin; left + kCellWidth < kWidth - kMargin; left += kCellWidth) {
      const std::uint32_t g = rng();
      if (g % 6 == 0) continue;  // word gap
      // The glyph box is 30 x 40 pixels, set 4 right and 8 down in its 40 x 56 cell, so
      // neighbouring glyphs never touch.
      const std::uint32_t w = kCellWidth - 10, h = kCellHeight - 16, x = left + 4, y = top + 8;
      if (g & 0x01) Bar(page, x, y, kStroke, h);
      if (g & 0x02) Bar(page, x + w - kStroke, y, kStroke, h);
      if (g & 0x04) Bar(page, x + w / 2 - kStroke / 2, y, kStroke, h);
      if (g & 0x08) Bar(page, x, y, w, kStroke);
      if (g & 0x10) Bar(page, x, y + h / 2, w, kStroke);
      if (g & 0x20) Bar(page, x, y + h - kStroke, w, kStroke);
      if (g & 0x40)
        for (std::uint32_t i = 0; i < h; ++i) Bar(page, x + i * (w - kStroke) / h, y + i, kStroke, 1);
      // With the low seven bits clear none of the strokes above was drawn; this 5 x 10 mark keeps
      // the cell from looking like a word gap.
      if ((g & 0x7F) == 0) Bar(page, x, y + h - 2 * kStroke, kStroke, 2 * kStroke);
    }
  }
  return page;
}

// Built on the first call and shared by both benchmarks, which call it before their timed loops.
const std::vector<std::uint8_t>& Page() {
  static const std::vector<std::uint8_t> page = DenseTextPage();
  return page;
}

void BM_JbigEncodeDenseTextPage(benchmark::State& state) {
  const auto& page = Page();
  // Room for the uncompressed page plus kPageDataGrowth, allocated once so that the loop times the
  // encoder alone.
  std::vector<std::uint8_t> dest(page.size() + rh5k::output::kPageDataGrowth);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const rh5k::output::JbigResult r = rh5k::output::JBIG_EncodePage(kWidth, kHeight, page, dest, rh5k::output::kJbigOrder,
                                                     rh5k::output::kJbigOptions);
    if (r.status != rh5k::output::JbigStatus::kOk) state.SkipWithError("encoding failed");
    bytes = r.bytes;
    benchmark::DoNotOptimize(dest.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
  state.counters["entity_bytes"] = static_cast<double>(bytes);
  // Uncompressed over compressed size, so a higher ratio means a smaller entity; the page is 620 x
  // 7008 = 4344960 bytes.
  state.counters["ratio"] = static_cast<double>(page.size()) / static_cast<double>(bytes);
}
BENCHMARK(BM_JbigEncodeDenseTextPage)->Unit(benchmark::kMillisecond);

// The whole page record in mode 3: black dots, checksum, JBIG, header.
void BM_PageRecordMode3(benchmark::State& state) {
  const auto& page = Page();
  rh5k::output::PrntPageInfo info;
  info.width = kWidth;
  info.height = kHeight;
  info.widthBytes = kLineBytes;
  info.compressMode = rh5k::output::kCompressJbigStripeSum;
  std::vector<std::uint8_t> record;
  for (auto _ : state) {
    // Clearing keeps the vector's capacity, so later rounds can reuse the memory the first one
    // allocated.
    record.clear();
    if (!rh5k::output::Prnt_WriteOneBandData(info, page, record)) state.SkipWithError("page failed");
    benchmark::DoNotOptimize(record.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_PageRecordMode3)->Unit(benchmark::kMillisecond);

}  // namespace
