// A reset between pages that changes only the page's scale: the watermark
// covers one scaled page, so its bitmap is made again for the new scale.
#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "driver_fixture.h"
#include "imaging/bmp_format.h"
#include "pipeline/watermark.h"
#include "render/watermark_file.h"

namespace rh5k::render::test {
namespace {

using WatermarkResetTest = DriverTest;

std::uint32_t BitmapWidth(const WatermarkImage& image) {
  const auto& f = image.file;
  return f.size() < kBmpHeadersBytes ? 0
                                     : f[18] | (f[19] << 8) | (f[20] << 16) | (std::uint32_t{f[21]} << 24);
}

// An A4 document fitted to another paper.
ENVIRONMENT FittedRecord(std::int16_t toPaper) {
  ENVIRONMENT env = DefaultRecord(kPaperA4);
  env.Set(rh5k::settings::fld::ScaleOption, kScaleOptionFitToPage);
  env.Set(rh5k::settings::fld::ScaleToPage, toPaper);
  return env;
}

TEST_F(WatermarkResetTest, ScaleOnlyResetMakesTheBitmapForTheNewScale) {
  // A black 40 x 20 picture as the overlay.
  const std::string picture = root_.file("stamp.bmp");
  iBitmap bitmap;
  ASSERT_EQ(iBitmap_CreateBMP(bitmap, picture, 8, 600, 40, 20), 1);
  const auto withWatermark = [&picture](Instance& inst) {
    inst.pdev().flags |= kPdevImageWatermark;
    inst.pdev().WM.szString = picture;
    inst.pdev().WM.wFontSize = 2;  // fitted into the page
  };

  auto first = std::make_unique<Instance>(FittedRecord(kPaperA5), &printer_);
  ASSERT_TRUE(first->ok());
  withWatermark(*first);
  StartJob(*first);
  ASSERT_TRUE(first->PrintPage([](std::uint32_t, std::uint32_t) { return false; }));
  ASSERT_TRUE(first->pdev().wmImage);
  const std::uint32_t oldWidth = BitmapWidth(*first->pdev().wmImage);

  auto second = std::make_unique<Instance>(FittedRecord(kPaperLetter), &printer_);
  ASSERT_TRUE(second->ok());
  ASSERT_NE(second->pdev().imgScale, first->pdev().imgScale);
  withWatermark(*second);
  ASSERT_TRUE(DrvResetPDEV(first->dhpdev(), second->dhpdev()));
  first.reset();

  // What a job started with the new settings makes.
  Instance fresh(FittedRecord(kPaperLetter), &printer_);
  ASSERT_TRUE(fresh.ok());
  withWatermark(fresh);
  ASSERT_TRUE(WM_CreateWMFile(fresh.pdev()));
  ASSERT_TRUE(fresh.pdev().wmImage);
  const std::uint32_t newWidth = BitmapWidth(*fresh.pdev().wmImage);
  ASSERT_NE(newWidth, oldWidth);

  ASSERT_TRUE(second->pdev().wmImage);
  EXPECT_EQ(BitmapWidth(*second->pdev().wmImage), newWidth);

  ASSERT_TRUE(second->PrintPage([](std::uint32_t, std::uint32_t) { return false; }));
  EXPECT_TRUE(DrvEndDoc(second->surface(), 0));
  rh5k::platform::spool::EndDocPrinter(printer_);
}

}  // namespace
}  // namespace rh5k::render::test
