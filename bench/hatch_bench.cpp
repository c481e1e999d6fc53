// Hatch fills of a 600-dpi A4 band: the driver's own pattern fill (PATCOPY
// with a brush it realised) against the engine's generic block transfer
// with the engine's 8x8 brush.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "hosts/engine/brush.h"
#include "hosts/engine/eng.h"
#include "hosts/print/print_job.h"
#include "render/entry_points.h"
#include "settings/record.h"
#include "settings/utf.h"

namespace {

constexpr const char* kPrinter = "hatch bench";

// One enabled driver instance on A4 in one bit, in a data root of its own.
class DriverBand {
 public:
  // Each step needs the one before it, so a failure returns at once and leaves the later handles
  // null. The destructor tests them one by one, and the benchmarks take a null surface() as a
  // setup that failed.
  DriverBand() {
    char pattern[] = "/tmp/rh5k-hatch-bench-XXXXXX";
    if (!::mkdtemp(pattern)) return;
    root_ = pattern;
    ::setenv("RH5K_ROOT", root_.c_str(), 1);
    std::string error;
    if (!rh5k::print::EnsurePrinter(kPrinter, printer_, error)) return;
    ENVIRONMENT env;
    SetDefaultDevMode(env, kPrinter, true);
    env.Set(rh5k::settings::fld::QualityMode, 0);
    env.Set(rh5k::settings::fld::TwinColorEnable, 0);
    const std::u16string name = rh5k::settings::utf::Utf8ToUtf16(kPrinter);
    pdev_ = DrvEnablePDEV(env.bytes().data(), nullptr, 0, nullptr, sizeof(GDIINFO),
                          reinterpret_cast<ULONG*>(&gdi_), sizeof(DEVINFO), &devinfo_,
                          device_.get(), name.c_str(), &printer_);
    if (!pdev_) return;
    // The device learns the driver's instance and its DrvRealizeBrush before the surface exists,
    // so a brush bound to that surface can be realised by the driver.
    rh5k::engine::SetDeviceInstance(device_.get(), pdev_, gdi_, devinfo_);
    rh5k::engine::SetDeviceRealizeBrush(device_.get(), DrvRealizeBrush);
    DrvCompletePDEV(pdev_, device_.get());
    hsurf_ = DrvEnableSurface(pdev_);
    if (hsurf_) so_ = EngLockSurface(hsurf_);
  }
  // Teardown runs backwards: the lock goes before the surface, and the surface before the PDEV it
  // was enabled on. printer_ and device_ outlive this body, since members are destroyed after it.
  // remove_all takes an error_code so that a failed delete is not thrown from a destructor.
  ~DriverBand() {
    if (so_) EngUnlockSurface(so_);
    if (hsurf_) DrvDisableSurface(pdev_);
    if (pdev_) DrvDisablePDEV(pdev_);
    std::error_code ec;
    if (!root_.empty()) std::filesystem::remove_all(root_, ec);
  }
  SURFOBJ* surface() const { return so_; }

 private:
  std::string root_;
  rh5k::platform::spool::PrinterHandle printer_;
  rh5k::engine::Device device_;
  GDIINFO gdi_{};
  DEVINFO devinfo_{};
  DHPDEV pdev_ = nullptr;
  HSURF hsurf_ = nullptr;
  SURFOBJ* so_ = nullptr;
};

void BM_DriverPatternFill(benchmark::State& state) {
  DriverBand band;
  SURFOBJ* so = band.surface();
  if (!so) return state.SkipWithError("the driver instance could not be set up");
  rh5k::engine::Brush brush = rh5k::engine::Brush::Hatch(HS_DIAGCROSS, 0x000000, 0xFFFFFF);
  brush.Bind(so);
  RECTL all{0, 0, so->sizlBitmap.cx, so->sizlBitmap.cy};
  POINTL origin{0, 0};
  for (auto _ : state) {
    // PATCOPY reads only the brush, so source, mask and colour translation stay null; with a null
    // clip the fill covers the whole rectangle.
    if (!DrvBitBlt(so, nullptr, nullptr, nullptr, nullptr, &all, nullptr, nullptr, brush.obj(),
                   &origin, ROP4_PATCOPY))
      return state.SkipWithError("DrvBitBlt failed");
  }
  // At one bit per pixel a width of 4960 counts as 620 bytes a line; a remainder below eight
  // pixels is dropped.
  state.SetBytesProcessed(state.iterations() * int64_t(all.right / 8) * all.bottom);
  state.counters["band_px"] = double(all.right) * all.bottom;
}

// DriverBand serves only for its surface size here, so both benchmarks fill the same number of
// pixels. The brush is not bound to the driver's surface, unlike in BM_DriverPatternFill.
void BM_EnginePatternFill(benchmark::State& state) {
  DriverBand band;
  SURFOBJ* so = band.surface();
  if (!so) return state.SkipWithError("the driver instance could not be set up");
  // A plain bitmap of the band's size: nothing the driver realised.
  rh5k::engine::Surface bitmap(EngCreateBitmap(so->sizlBitmap, 0, BMF_1BPP, BMF_TOPDOWN, nullptr));
  rh5k::engine::Brush brush = rh5k::engine::Brush::Hatch(HS_DIAGCROSS, 0x000000, 0xFFFFFF);
  RECTL all{0, 0, so->sizlBitmap.cx, so->sizlBitmap.cy};
  POINTL origin{0, 0};
  for (auto _ : state) {
    if (!EngBitBlt(bitmap.obj(), nullptr, nullptr, nullptr, nullptr, &all, nullptr, nullptr,
                   brush.obj(), &origin, ROP4_PATCOPY))
      return state.SkipWithError("EngBitBlt failed");
  }
  state.SetBytesProcessed(state.iterations() * int64_t(all.right / 8) * all.bottom);
  state.counters["band_px"] = double(all.right) * all.bottom;
}

BENCHMARK(BM_DriverPatternFill)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EnginePatternFill)->Unit(benchmark::kMicrosecond);

}  // namespace
