// Small pages for the pipeline suites: pixel-level builders and readers, and
// a fixture with its own settings file and no pauses between passes.
#pragma once
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pipeline/band.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "settings/paper_geometry.h"
#include "settings/tables.h"
#include "support/test_root.h"

namespace band_test {

using Bytes = std::vector<std::uint8_t>;

inline PageBuffer ToBuffer(const Bytes& bytes) {
  PageBuffer buffer;
  EXPECT_TRUE(buffer.Allocate(bytes.size()));
  if (!bytes.empty()) std::memcpy(buffer.data(), bytes.data(), bytes.size());
  return buffer;
}

// The page bits its geometry covers.
inline Bytes PageBits(const PAGE_JOB& job) {
  const std::size_t n = std::size_t{job.fmWidthBytes} * job.fmHeight;
  if (job.lpRawData.size() < n) return {};
  return Bytes(job.lpRawData.data(), job.lpRawData.data() + n);
}

// A 1-bit image (MSB first) by pixel: ink(x, y) true sets the pixel to `inkBit`.
inline Bytes Bilevel(std::uint32_t width, std::uint32_t height, std::uint32_t lineBytes,
                     const std::function<bool(std::uint32_t, std::uint32_t)>& ink, bool inkBit = false) {
  Bytes bytes(std::size_t{lineBytes} * height, inkBit ? 0x00 : 0xFF);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      if (ink(x, y)) bytes[y * lineBytes + x / 8] ^= static_cast<std::uint8_t>(0x80 >> (x % 8));
  return bytes;
}

inline bool Bit(const Bytes& image, std::uint32_t lineBytes, std::uint32_t x, std::uint32_t y) {
  return image[std::size_t{y} * lineBytes + x / 8] & (0x80 >> (x % 8));
}

// Printable size of a user-defined paper of width x length (0.1 mm) at 600 dpi.
struct Size {
  int width = 0, height = 0;
};
inline Size Printable(int width, int length, int margin = kDefaultPageMargin) {
  Size s;
  Lres_CalPaperSize(kPaperUser, width, length, 1, 600, kScaleUnity, 1, margin, s.width, s.height);
  return s;
}

// A user paper whose printable area is 256 x 512 pixels.
inline constexpr int kPaperWidth = 200;   // 0.1 mm
inline constexpr int kPaperLength = 300;
inline constexpr std::uint32_t kSheetW = 256;
inline constexpr std::uint32_t kSheetH = 512;

class BandTest : public rh5k::test::RootTest {
 protected:
  void SetUp() override {
    Band_SetPassPause(0);
    // The shared settings file, created up front as a Unicode file so that
    // looking it up finds it at once.
    ini_ = rh5k::platform::KnownFolder(rh5k::platform::Folder::CommonDocuments) + "/Tanu4k.ini";
    SetDebug("DebugLevel", "0");
  }
  void TearDown() override { Band_SetPassPause(kPassPauseMs); }

  void SetDebug(const std::string& key, const std::string& value) {
    ASSERT_TRUE(rh5k::platform::WritePrivateProfileString("Debug", key, value, ini_));
  }
  // A raw threshold table file of one value, named in the settings file.
  void UseTableFile(int side, std::uint8_t entry) {
    const std::string path = root_.file("table.raw");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const Bytes table(static_cast<std::size_t>(side) * side, entry);
    std::fwrite(table.data(), 1, table.size(), f);
    std::fclose(f);
    SetDebug("HNAME", path);
    SetDebug("HWIDTH", std::to_string(side));
    SetDebug("HHEIGHT", std::to_string(side));
  }

  // A 1-up portrait job on the 256 x 512 paper, without image.
  PAGE_JOB Job() {
    PAGE_JOB job;
    job.iniPath = ini_;
    job.SavePath = root_.path();
    job.dmPaperSize = kPaperUser;
    job.dmPaperWidth = kPaperWidth;
    job.dmPaperLength = kPaperLength;
    job.XPhys = job.outXPhys = kSheetW;
    job.YPhys = job.outYPhys = kSheetH;
    job.epPageIndex = 1;
    return job;
  }
  static void SetBilevel(PAGE_JOB& job, std::uint32_t width, std::uint32_t height, const Bytes& bits) {
    job.epType = kEpType1Bit | kEpTypePortrait;
    job.fmWidth = width;
    job.fmHeight = height;
    job.fmWidthBytes = static_cast<DWORD>(bits.size() / height);
    job.CurPageDataLen = static_cast<DWORD>(bits.size());
    job.lpRawData = ToBuffer(bits);
  }
  static void SetGrey(PAGE_JOB& job, std::uint32_t width, std::uint32_t height, const Bytes& grey) {
    job.epType = kEpType24Bit | kEpTypePortrait;
    job.renderMode = kRenderColour;
    job.fmWidth = job.fmWidthBytes = width;
    job.fmHeight = height;
    job.CurPageDataLen = width * height;
    job.lpRawData = ToBuffer(grey);
  }

  std::string ini_;
};

}  // namespace band_test
