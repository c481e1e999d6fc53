/*
 * Checks that a halftone table is loaded from a raw file whose path, width and height stand in the
 * Debug section of a settings file. Each test writes the table with WriteTable and the settings
 * with Name, then calls MISC_ReadHalftoneFile, which returns the bytes and sets the size through
 * its last two arguments. Whatever is wrong, the result must be empty and both sizes 0.
 */
#include "imaging/halftone_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "support/test_root.h"

namespace rh5k::test {
namespace {

class HalftoneFileTest : public RootTest {
 protected:
  // root_ belongs to the base class and so exists before these initialisers run.
  std::string settings_ = root_.file("Tanu4k.ini");
  std::string table_ = root_.file("table.raw");

  void WriteTable(size_t bytes) {
    std::ofstream out(table_, std::ios::binary);
    // The values repeat after 251 bytes, out of step with rows of 16 or 20, so a shifted row
    // shows. Byte 319 holds 68.
    for (size_t i = 0; i < bytes; ++i) out.put(static_cast<char>(i % 251));
  }
  void Name(const std::string& name, const std::string& width, const std::string& height) {
    rh5k::platform::WritePrivateProfileString("Debug", "HNAME", name, settings_);
    rh5k::platform::WritePrivateProfileString("Debug", "HWIDTH", width, settings_);
    rh5k::platform::WritePrivateProfileString("Debug", "HHEIGHT", height, settings_);
  }
};

TEST_F(HalftoneFileTest, ReadsTheTableRowByRow) {
  WriteTable(20 * 16);
  Name(table_, "20", "16");
  int width = -1, height = -1;
  const auto table = MISC_ReadHalftoneFile(settings_, width, height);
  EXPECT_EQ(width, 20);
  EXPECT_EQ(height, 16);
  ASSERT_EQ(table.size(), 320u);
  EXPECT_EQ(table[0], 0);
  EXPECT_EQ(table[319], 319 % 251);
}

TEST_F(HalftoneFileTest, LongerFileGivesItsFirstBytes) {
  WriteTable(1000);
  Name(table_, "16", "16");
  int width = 0, height = 0;
  EXPECT_EQ(MISC_ReadHalftoneFile(settings_, width, height).size(), 256u);
}

struct MissingCase {
  const char* name;
  size_t fileBytes;
  const char* hname;  // "@" stands for the table file
  const char* width;
  const char* height;
};

// WithParamInterface adds only the parameter, because HalftoneFileTest already brings the gtest
// base class.
class NoTableTest : public HalftoneFileTest, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(NoTableTest, GivesNothingAndZeroSize) {
  const auto& c = GetParam();
  WriteTable(c.fileBytes);
  Name(std::string(c.hname) == "@" ? table_ : c.hname, c.width, c.height);
  // Starting at -1 proves that the zeros were written by the call.
  int width = -1, height = -1;
  EXPECT_TRUE(MISC_ReadHalftoneFile(settings_, width, height).empty());
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
}

// Each case spoils one thing and keeps the rest usable: 255 bytes for a 16 x 16 table, for
// example, or an empty height, which counts as 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoTableTest,
    ::testing::Values(MissingCase{"OneByteShort", 16 * 16 - 1, "@", "16", "16"},
                      MissingCase{"NoName", 256, "", "16", "16"},
                      MissingCase{"NoWidth", 256, "@", "0", "16"},
                      MissingCase{"NoHeight", 256, "@", "16", ""},
                      MissingCase{"NegativeSize", 256, "@", "-16", "16"},
                      MissingCase{"FileMissing", 256, "/nonexistent/table.raw", "16", "16"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HalftoneFileTest, NoSettingsFileGivesNothing) {
  int width = -1, height = -1;
  EXPECT_TRUE(MISC_ReadHalftoneFile(root_.file("missing.ini"), width, height).empty());
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
}

}  // namespace
}  // namespace rh5k::test
