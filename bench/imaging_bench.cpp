// Throughput of the per-page imaging conversions on a full A4 page at 600 dpi
// (4960 x 7008 pixels). Bytes processed are grey page bytes (35 MB a page),
// except for the grey conversion, which counts the 24-bit source (104 MB).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/filter.h"
#include "imaging/gray.h"
#include "imaging/halftone.h"
#include "imaging/halftone_tables.h"
#include "imaging/lineart.h"
#include "imaging/scale.h"

namespace {

constexpr int kPageWidth = 4960;
constexpr int kPageHeight = 7008;
constexpr size_t kPagePixels = static_cast<size_t>(kPageWidth) * kPageHeight;
constexpr int kDpi = 600;
constexpr int kDensity = 4;

// A page with gradients and edges, so no branch is always taken.
std::vector<std::uint8_t> GreyPage() {
  std::vector<std::uint8_t> page(kPagePixels);
  for (size_t y = 0; y < kPageHeight; ++y)
    for (size_t x = 0; x < kPageWidth; ++x)
      page[y * kPageWidth + x] = static_cast<std::uint8_t>((x / 3 + y / 5) ^ ((x / 64) * 37));
  return page;
}

// Times an in-place conversion on a fresh copy of the grey page each round;
// the copy itself is not timed.
template <typename Convert>
void RunInPlace(benchmark::State& state, Convert convert) {
  const auto original = GreyPage();
  auto page = original;
  iBitmap bitmap;
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(page.data(), original.data(), page.size());
    state.ResumeTiming();
    convert(bitmap, page);
    benchmark::DoNotOptimize(page.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kPagePixels));
}

void BM_GrayToHalftone(benchmark::State& state) {
  RunInPlace(state, [](iBitmap& bitmap, std::vector<std::uint8_t>& page) {
    iBitmap_GrayToHalftone(bitmap, page, kDpi, kDensity, kHalftoneTable600, kHalftoneTable600Side,
                           kHalftoneTable600Side, 0, kPageWidth, kPageHeight);
  });
}
BENCHMARK(BM_GrayToHalftone)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImageToGray24(benchmark::State& state) {
  std::vector<std::uint8_t> source(kPagePixels * 3);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
  std::vector<std::uint8_t> grey(kPagePixels);
  iBitmap bitmap;
  for (auto _ : state) {
    iBitmap_ImageToGray(bitmap, source, grey, {}, kPageWidth, kPageHeight, kPageWidth * 3, kPageWidth,
                        24);
    benchmark::DoNotOptimize(grey.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(source.size()));
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ImageToGray24)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GrayToLineart(benchmark::State& state) {
  RunInPlace(state, [](iBitmap& bitmap, std::vector<std::uint8_t>& page) {
    iBitmap_GrayToLineart(bitmap, page, kPageWidth / 8, kPageWidth, kPageHeight);
  });
}
BENCHMARK(BM_GrayToLineart)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ApplyFilter3x3(benchmark::State& state) {
  RunInPlace(state, [](iBitmap& bitmap, std::vector<std::uint8_t>& page) {
    iBitmap_ApplyFilter3x3(bitmap, page, kPageWidth, kPageHeight, kQualityEdgeKernel);
  });
}
BENCHMARK(BM_ApplyFilter3x3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Scaling a grey page by a per-mille factor, the page in one call.
void BM_ScaleProcess(benchmark::State& state) {
  const float rate = static_cast<float>(state.range(0)) / 1000.0f;
  const auto page = GreyPage();
  const int trgWidth = static_cast<int>(kPageWidth * rate);
  std::vector<std::uint8_t> target(static_cast<size_t>(trgWidth) *
                                   static_cast<size_t>(kPageHeight * rate + 2));
  iBitmap bitmap;
  for (auto _ : state) {
    iBitmap_ScaleProcess(bitmap, page, kPageWidth, kPageHeight, kPageWidth, kPageHeight, target,
                         trgWidth, trgWidth, rate, rate, 8);
    iBitmap_ScaleProcess(bitmap);
    benchmark::DoNotOptimize(target.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kPagePixels));
}
BENCHMARK(BM_ScaleProcess)->Arg(500)->Arg(900)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
