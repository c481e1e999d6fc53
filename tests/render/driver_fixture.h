// Drives the rendering driver in-process the way the graphics engine does:
// a print queue in the test's root, device instances with their surfaces,
// pages drawn band by band through DrvCopyBits, and the job's stream read
// back with the independent decoder.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/paths.h"
#include "tools/decode/stream_reader.h"
#include "hosts/engine/eng.h"
#include "pipeline/band.h"
#include "platform/profile.h"
#include "platform/spooler.h"
#include "render/entry_points.h"
#include "platform/folders.h"
#include "render/enable.h"
#include "render/pdev.h"
#include "settings/record.h"
#include "settings/utf.h"
#include "support/test_root.h"

namespace rh5k::render::test {

inline constexpr const char* kPrinterName = "Tanu4k Test";

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (previous_)
      setenv(name_, previous_->c_str(), 1);
    else
      unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

// A settings record with the defaults of a metric country, in one colour
// and drawn in 1 bit (the defaults print two colours in quality mode, which
// draws in 24 bits).
inline ENVIRONMENT DefaultRecord(std::int16_t paper = kPaperA4) {
  ENVIRONMENT env;
  SetDefaultDevMode(env, kPrinterName, true);
  env.Set(rh5k::settings::fld::dmPaperSize, paper);
  env.AddFields(DM_PAPERSIZE);
  env.Set(rh5k::settings::fld::QualityMode, 0);
  env.Set(rh5k::settings::fld::TwinColorEnable, 0);
  return env;
}

// The default record printing on both sides, bound on the long edge.
inline ENVIRONMENT TwoSidedRecord(std::int16_t paper) {
  ENVIRONMENT record = DefaultRecord(paper);
  record.Set(rh5k::settings::fld::dmDuplex, DMDUP_VERTICAL);
  record.AddFields(DM_DUPLEX);
  record.Set(rh5k::settings::fld::DuplexEnable, 1);
  record.Set(rh5k::settings::fld::Duplex, kDuplexLongEdge);
  return record;
}

// What a page looks like as drawn: 1 = white for 1-bit drawing, a grey
// level (0 or 255 here) for 24-bit drawing.
using PagePattern = std::function<bool(std::uint32_t x, std::uint32_t y)>;  // true: black
// A colour page for 24-bit drawing: 0x00RRGGBB.
using PageColours = std::function<std::uint32_t(std::uint32_t x, std::uint32_t y)>;
inline constexpr std::uint32_t kRgbBlack = 0x000000;
inline constexpr std::uint32_t kRgbWhite = 0xFFFFFF;
inline constexpr std::uint32_t kRgbRed = 0xFF0000;

// One enabled instance with its locked device surface.
class Instance {
 public:
  Instance(const ENVIRONMENT& record, rh5k::platform::spool::PrinterHandle* printer) {
    const std::u16string name = rh5k::settings::utf::Utf8ToUtf16(kPrinterName);
    pdev_ = DrvEnablePDEV(record.bytes().data(), nullptr, 0, nullptr, sizeof(GDIINFO),
                          reinterpret_cast<ULONG*>(&gdi_), sizeof(DEVINFO), &devinfo_,
                          device_.get(), name.c_str(), printer);
    if (!pdev_) return;
    engine::SetDeviceInstance(device_.get(), pdev_, gdi_, devinfo_);
    DrvCompletePDEV(pdev_, device_.get());
    hsurf_ = DrvEnableSurface(pdev_);
    if (hsurf_) so_ = EngLockSurface(hsurf_);
  }
  ~Instance() {
    if (so_) EngUnlockSurface(so_);
    if (hsurf_) DrvDisableSurface(pdev_);
    if (pdev_) DrvDisablePDEV(pdev_);
  }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  bool ok() const { return so_ != nullptr; }
  PDEV& pdev() const { return *AsPdev(pdev_); }
  DHPDEV dhpdev() const { return pdev_; }
  SURFOBJ* surface() const { return so_; }
  HDEV hdev() const { return device_.get(); }
  const GDIINFO& caps() const { return gdi_; }
  bool banding() const { return (so_->fjBitmap & BMF_BANDING) != 0; }

  // Draws one page band by band from the pattern, in the band surface's
  // format (1-bit or 24-bit black and white). False when the driver refuses.
  bool PrintPage(const PagePattern& black) {
    return PrintColourPage([&black](std::uint32_t x, std::uint32_t y) {
      return black(x, y) ? kRgbBlack : kRgbWhite;
    });
  }
  bool PrintColourPage(const PageColours& colours) {
    if (!DrvStartPage(so_)) return false;
    POINTL origin{};
    if (!banding()) {
      if (!DrawBand(origin, colours)) return false;
      return DrvSendPage(so_) != FALSE;
    }
    if (!DrvStartBanding(so_, &origin)) return false;
    while (origin.x >= 0 && origin.y >= 0) {
      if (!DrawBand(origin, colours)) return false;
      if (!DrvNextBand(so_, &origin)) return false;
    }
    return true;
  }

  // The page size the driver announced.
  std::uint32_t width() const { return gdi_.ulHorzRes; }
  std::uint32_t height() const { return gdi_.ulVertRes; }

 private:
  bool DrawBand(POINTL origin, const PageColours& colours) {
    const LONG w = std::min<LONG>(so_->sizlBitmap.cx, static_cast<LONG>(width()) - origin.x);
    const LONG h = std::min<LONG>(so_->sizlBitmap.cy, static_cast<LONG>(height()) - origin.y);
    if (w <= 0 || h <= 0) return true;
    const bool oneBit = so_->iBitmapFormat == BMF_1BPP;
    engine::Surface src(EngCreateBitmap(SIZEL{w, h}, 0, oneBit ? BMF_1BPP : BMF_24BPP, BMF_TOPDOWN,
                                     nullptr));
    if (!src) return false;
    for (LONG y = 0; y < h; ++y) {
      auto* row = static_cast<std::uint8_t*>(src.obj()->pvScan0) + std::ptrdiff_t{src.obj()->lDelta} * y;
      for (LONG x = 0; x < w; ++x) {
        const std::uint32_t rgb = colours(static_cast<std::uint32_t>(x + origin.x),
                                          static_cast<std::uint32_t>(y + origin.y));
        if (oneBit) {
          const std::uint8_t mask = static_cast<std::uint8_t>(0x80 >> (x & 7));
          row[x >> 3] = rgb == kRgbBlack ? static_cast<std::uint8_t>(row[x >> 3] & ~mask)
                                         : static_cast<std::uint8_t>(row[x >> 3] | mask);
        } else {
          row[3 * x] = static_cast<std::uint8_t>(rgb);
          row[3 * x + 1] = static_cast<std::uint8_t>(rgb >> 8);
          row[3 * x + 2] = static_cast<std::uint8_t>(rgb >> 16);
        }
      }
    }
    RECTL dest{0, 0, w, h};
    POINTL from{0, 0};
    return DrvCopyBits(so_, src.obj(), nullptr, nullptr, &dest, &from) != FALSE;
  }

  engine::Device device_;
  DHPDEV pdev_ = nullptr;
  HSURF hsurf_ = nullptr;
  SURFOBJ* so_ = nullptr;
  GDIINFO gdi_{};
  DEVINFO devinfo_{};
};

// A decoded page: bits 1 = black, lines of (width + 7) / 8 bytes.
struct DecodedPage {
  decode::PageReport report;
  std::vector<std::uint8_t> bits;
  bool Black(std::uint32_t x, std::uint32_t y) const {
    const std::uint32_t lineBytes = (report.width + 7) / 8;
    return (bits[std::size_t{y} * lineBytes + x / 8] >> (7 - x % 8)) & 1;
  }
};

struct DecodedStream {
  decode::StreamReport report;
  std::vector<DecodedPage> pages;
};

inline DecodedStream DecodeJob(DWORD jobId) {
  std::ifstream in(rh5k::platform::spool::JobDataPath(jobId), std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                        std::istreambuf_iterator<char>()};
  DecodedStream out;
  out.report = decode::ReadStream(bytes, {}, [&](const decode::JobReport&,
                                                 const decode::PageReport& page,
                                                 std::span<const std::uint8_t> bits) {
    out.pages.push_back({page, {bits.begin(), bits.end()}});
  });
  return out;
}

// The number of pixels where the decoded page differs from the pattern; the
// first difference is described in where.
inline std::size_t CountDifferences(const DecodedPage& page, const PagePattern& black,
                                    std::string* where = nullptr) {
  std::size_t differences = 0;
  for (std::uint32_t y = 0; y < page.report.height; ++y)
    for (std::uint32_t x = 0; x < page.report.width; ++x)
      if (page.Black(x, y) != black(x, y)) {
        if (differences++ == 0 && where)
          *where = "first at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
      }
  return differences;
}

// The driver enabled, a print queue, and the shared settings file.
class DriverTest : public rh5k::test::RootTest {
 protected:
  void SetUp() override {
    Band_SetPassPause(0);
    // An existing shared settings file spares the wait for a missing one.
    MISC_CreateUniFile(rh5k::platform::KnownFolder(rh5k::platform::Folder::CommonDocuments) + "/Tanu4k.ini");
    DRVENABLEDATA ded;
    ASSERT_TRUE(DrvEnableDriver(DDI_DRIVER_VERSION_NT5, sizeof(ded), &ded));
    rh5k::platform::spool::AddPlainPort("FILE:");
    rh5k::platform::spool::PrinterInfo2 info;
    info.printerName = kPrinterName;
    info.portName = "FILE:";
    info.driverName = "rh5k";
    ASSERT_TRUE(rh5k::platform::spool::AddPrinter(info));
    ASSERT_TRUE(rh5k::platform::spool::OpenPrinter(kPrinterName, printer_));
    ini_ = MISC_SharedSettingsPath();
  }
  void TearDown() override { DrvDisableDriver(); }

  void SetDebug(const char* key, const std::string& value) {
    rh5k::platform::WritePrivateProfileString("Debug", key, value, ini_);
  }

  // Opens a spooler job and starts the document on the instance.
  DWORD StartJob(Instance& inst, const std::string& docName = "Report.pdf") {
    rh5k::platform::spool::DocInfo1 doc;
    doc.docName = docName;
    const DWORD jobId = rh5k::platform::spool::StartDocPrinter(printer_, doc);
    EXPECT_NE(jobId, 0u);
    const std::u16string name = rh5k::settings::utf::Utf8ToUtf16(docName);
    EXPECT_TRUE(DrvStartDoc(inst.surface(), name.c_str(), jobId));
    return jobId;
  }

  rh5k::platform::spool::PrinterHandle printer_;
  std::string ini_;
};

// Distinct pages: stripes whose place depends on the page number, plus a
// checker block, so a page out of order or shifted shows.
inline PagePattern NumberedPage(int number) {
  return [number](std::uint32_t x, std::uint32_t y) {
    if ((y / 64) % 8 == static_cast<std::uint32_t>(number % 8)) return true;
    if (y < 256 && x < 256 * static_cast<std::uint32_t>(number + 1)) return ((x / 8) + (y / 8)) % 2 == 0;
    return x % 97 == 0;
  };
}

}  // namespace rh5k::render::test
