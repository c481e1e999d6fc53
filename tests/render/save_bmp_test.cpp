// [Debug] SaveBmp: debug copies of the page images as BMP files in the job's
// page-file directory, the raw page first as it is taken from the drawing.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver_fixture.h"
#include "imaging/bmp_read.h"
#include "support/log_capture.h"

namespace rh5k::render::test {
namespace {

using SaveBmpTest = DriverTest;

// Black in the top left corner, white elsewhere.
bool Corner(std::uint32_t x, std::uint32_t y) { return x < 96 && y < 40; }

std::vector<std::string> Dumps(const std::string& dir) {
  std::vector<std::string> files;
  if (!std::filesystem::is_directory(dir)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("p") && name.ends_with(".bmp")) files.push_back(entry.path().string());
  }
  return files;
}

// True when the BMP shows the drawn page: the corner black (colour 0 of a
// black-and-white table), the rest white.
bool ShowsTheDrawnPage(const BmpImage& image, std::uint32_t width, std::uint32_t height) {
  if (image.headers.bitCount != 1 || static_cast<std::uint32_t>(image.headers.width) != width ||
      static_cast<std::uint32_t>(image.headers.height) != height)
    return false;
  for (std::uint32_t y = 0; y < height; y += 7)
    for (std::uint32_t x = 0; x < width; x += 5) {
      const auto line = image.Line(height - 1 - y);
      const bool black = BmpGetPixel(line, 1, x) == 0;
      if (black != Corner(x, y)) return false;
    }
  return true;
}

TEST_F(SaveBmpTest, LevelOneDumpsTheRawPage) {
  rh5k::test::LogCapture log;
  SetDebug("SaveBmp", "1");
  Instance inst(DefaultRecord(kPaperA6), &printer_);
  ASSERT_TRUE(inst.ok());
  ASSERT_EQ(inst.pdev().SaveBmp, 1u);
  ASSERT_TRUE(inst.pdev().is1Bit());
  StartJob(inst);
  const std::string dir = inst.pdev().SavePath;
  ASSERT_TRUE(inst.PrintPage(Corner));
  ASSERT_TRUE(DrvEndDoc(inst.surface(), 0));
  rh5k::platform::spool::EndDocPrinter(printer_);

  bool raw = false;
  for (const std::string& file : Dumps(dir)) {
    BmpImage image;
    ASSERT_EQ(ReadBmpFile(file, image), 1) << file;
    raw = raw || ShowsTheDrawnPage(image, inst.width(), inst.height());
  }
  EXPECT_TRUE(raw) << Dumps(dir).size() << " dumps in " << dir;
}

TEST_F(SaveBmpTest, NoDumpsWithoutTheKey) {
  rh5k::test::LogCapture log;
  Instance inst(DefaultRecord(kPaperA6), &printer_);
  ASSERT_TRUE(inst.ok());
  StartJob(inst);
  const std::string dir = inst.pdev().SavePath;
  ASSERT_TRUE(inst.PrintPage(Corner));
  ASSERT_TRUE(DrvEndDoc(inst.surface(), 0));
  rh5k::platform::spool::EndDocPrinter(printer_);
  EXPECT_TRUE(Dumps(dir).empty());
}

}  // namespace
}  // namespace rh5k::render::test
