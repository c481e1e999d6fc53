// Debug dumps of page images as BMP files.
#include <dirent.h>

#include <fstream>
#include <iterator>

#include "band_fixture.h"
#include "imaging/bmp_format.h"
#include "support/log_capture.h"

namespace {

using namespace band_test;

// Names starting with a dot are skipped, which drops the "." and ".." entries. A directory that
// cannot be opened gives an empty list, and the order of the names is not defined.
std::vector<std::string> Files(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    closedir(d);
  }
  return names;
}

// A file that cannot be opened gives no bytes, so callers check the size before they decode
// headers.
Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

class SavePage : public BandTest {
 protected:
  std::string dir_;
  void SetUp() override {
    BandTest::SetUp();
    dir_ = root_.file("pages");
    // mkdir fails on an existing directory, so passing this check means the test starts with an
    // empty one and the file counts are exact.
    ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
  }
  // Dumps the page and returns the file's bytes.
  Bytes Dump(PAGE_JOB& job) {
    job.SavePath = dir_;
    job.epPageIndex = 7;
    EXPECT_EQ(Band_SavePage(job), 1);
    const auto names = Files(dir_);
    EXPECT_EQ(names.size(), 1u);
    // EXPECT_EQ records a failure but carries on, so this return keeps names[0] from being read in
    // an empty list.
    if (names.size() != 1) return {};
    // rfind from position 0 can only match at the start, so this tests the prefix, whose 7 is the
    // page index set above.
    EXPECT_EQ(names[0].rfind("p7-", 0), 0u) << names[0];
    EXPECT_EQ(names[0].substr(names[0].size() - 4), ".bmp");
    return ReadAll(dir_ + "/" + names[0]);
  }
};

TEST_F(SavePage, BilevelPageBottomLineFirst) {
  PAGE_JOB job = Job();
  // Twenty pixels take 3 bytes a line; the low four bits of each third byte are padding and are 0
  // here.
  SetBilevel(job, 20, 3, Bytes{0x01, 0x02, 0x30, 0x04, 0x05, 0x60, 0x07, 0x08, 0x90});
  const Bytes file = Dump(job);
  ASSERT_GE(file.size(), kBmpHeadersBytes);
  const BmpHeaders h = DecodeBmpHeaders(std::span<const std::uint8_t, kBmpHeadersBytes>(file.data(), kBmpHeadersBytes));
  EXPECT_EQ(h.width, 20);
  EXPECT_EQ(h.height, 3);
  EXPECT_EQ(h.bitCount, 1);
  // BMP lines are padded to a multiple of 4 bytes, so each 3-byte line takes 4 in the file.
  ASSERT_EQ(file.size(), h.pixelDataOffset + 3 * 4u);
  const Bytes pixels(file.begin() + h.pixelDataOffset, file.end());
  EXPECT_EQ(pixels, (Bytes{0x07, 0x08, 0x90, 0, 0x04, 0x05, 0x60, 0, 0x01, 0x02, 0x30, 0}));
}

TEST_F(SavePage, GreyPageAsEightBits) {
  PAGE_JOB job = Job();
  SetGrey(job, 5, 2, Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  const Bytes file = Dump(job);
  ASSERT_GE(file.size(), kBmpHeadersBytes);
  const BmpHeaders h = DecodeBmpHeaders(std::span<const std::uint8_t, kBmpHeadersBytes>(file.data(), kBmpHeadersBytes));
  EXPECT_EQ(h.bitCount, 8);
  const Bytes pixels(file.begin() + h.pixelDataOffset, file.end());
  // Five grey bytes are padded to 8, and the second line comes first.
  EXPECT_EQ(pixels, (Bytes{6, 7, 8, 9, 10, 0, 0, 0, 1, 2, 3, 4, 5, 0, 0, 0}));
}

TEST_F(SavePage, MissingDirectoryIsReported) {
  rh5k::test::LogCapture log;
  PAGE_JOB job = Job();
  SetBilevel(job, 8, 1, Bytes{0xFF});
  job.SavePath = dir_ + "/missing";
  EXPECT_EQ(Band_SavePage(job), 0);
  EXPECT_TRUE(log.Contains("Create file fail!"));
}

TEST_F(SavePage, PipelineDumpsEachStageAtLevelTwo) {
  PAGE_JOB job = Job();
  job.SavePath = dir_;
  job.SaveBmp = 2;
  // Eight pixels narrower than the sheet, so the page does not already have the printable size and
  // has to be placed.
  SetBilevel(job, kSheetW - 8, kSheetH, Bytes((kSheetW - 8) / 8 * kSheetH, 0xFF));
  ASSERT_EQ(Band_PrintOneBandProc(job), 1);
  // The count below is the sum over both calls, which run in this order on the same job.
  ASSERT_EQ(Band_EnhanceProc(job), 1);
  // Raw page, after placing, after inverting, before leaving.
  EXPECT_EQ(Files(dir_).size(), 4u);
  Band_FreePageResource(job);
  EXPECT_TRUE(job.lpRawData.empty());
}

}  // namespace
