// The CreateTextBMP request: every parameter check in its order, the
// unreadable request, and the bitmap an accepted request writes.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "foundation/storage.h"
#include "imaging/bmp_read.h"
#include "imaging/halftone_tables.h"
#include "imaging/wm_request.h"
#include "statusmon/create_text_bmp.h"
#include "support/log_capture.h"
#include "support/test_root.h"

namespace rh5k::test {
namespace {

// Builds a request that passes the checks, so a test that changes one field knows which check must
// answer. The table is square, 128 x 128, because unequal sides are an error of their own.
OrvWM GoodRequest(const std::string& bitmap) {
  OrvWM r;
  r.wm = WM_DefaultEntry(kWMKindText);
  r.wm.valid = 1;
  r.wm.szName = "Draft";
  r.wm.szString = "DRAFT";
  r.nWidth = 1200;
  r.nHeight = 1600;
  r.nDstScale = 1;
  r.nPageDensity = 4;
  r.nMaxPageDensity = 7;
  r.fTextScale = 50;
  r.nTableW = 128;
  r.nTableH = 128;
  r.wmFileName = bitmap;
  return r;
}

// Holds the paths of the request file and of the bitmap it asks for. Both are built from root_,
// which belongs to the base class and therefore exists when these initialisers run.
class RequestTest : public RootTest {
 protected:
  std::string request_ = root_.file("Tanu4k.ini");
  std::string bitmap_ = root_.file("wm.bmp");

  // Stores the request as two entries of one file, the parameter block and the table. A failing
  // ASSERT leaves only this method, and the calling test goes on.
  void Write(const OrvWM& r, bool withTable = true) {
    ASSERT_TRUE(MISC_WritePrivateProfileStruct(kRequestKeyParam, EncodeOrvWM(r), request_));
    if (withTable) {
      // The size follows the request even when a side is wrong: 15 x 128 gives 1920 bytes. The
      // block then fits its own description, and the rejection comes from the check under test.
      // Zeros are enough for requests that are not meant to be accepted.
      const std::vector<std::uint8_t> table(static_cast<std::size_t>(r.nTableW * r.nTableH), 0);
      ASSERT_TRUE(MISC_WritePrivateProfileStruct(kRequestKeyTable, table, request_));
    }
  }
  bool BitmapWritten() const { return std::ifstream(bitmap_).good(); }
};

// The function breaks a good request in one place, and log is a part of the message expected for
// it, not the whole line.
struct CheckCase {
  const char* name;
  std::function<void(OrvWM&)> change;
  const char* log;
};

// The parameter comes in through WithParamInterface because RequestTest already brings the gtest
// base class. TestWithParam would add a second one.
class RequestCheckTest : public RequestTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(RequestCheckTest, RejectedWithItsMessageAndNoBitmap) {
  OrvWM r = GoodRequest(bitmap_);
  GetParam().change(r);
  Write(r);
  LogCapture log;
  // The result is -11 whichever check fails, so only the log tells them apart.
  EXPECT_EQ(SM_CreateTextBMPUsingIni_New(request_), -11);
  EXPECT_TRUE(log.Contains(GetParam().log)) << log.All();
  EXPECT_FALSE(BitmapWritten());
}

// The cases also fix the order. A width of 15 against a height of 128 is not square either, yet
// nTableW is reported, so the range checks come before the comparison of the sides. The height 64
// passes its own range check and fails only in that comparison.
INSTANTIATE_TEST_SUITE_P(
    Checks, RequestCheckTest,
    ::testing::Values(
        CheckCase{"ShadeLow", [](OrvWM& r) { r.wm.wDensity = 19; }, "wDensity error"},
        CheckCase{"ShadeHigh", [](OrvWM& r) { r.wm.wDensity = 101; }, "wDensity error"},
        CheckCase{"FontSizeZero", [](OrvWM& r) { r.wm.wFontSize = 0; }, "wFontSize error, 0"},
        CheckCase{"FontSizeHigh", [](OrvWM& r) { r.wm.wFontSize = 289; }, "wFontSize error, 289"},
        CheckCase{"Style", [](OrvWM& r) { r.wm.wStyle = 4; }, "wStyle error"},
        CheckCase{"Angle", [](OrvWM& r) { r.wm.wAngleDegree = 361; }, "wAngleDegree error"},
        CheckCase{"Width", [](OrvWM& r) { r.nWidth = 19201; }, "nWidth error"},
        CheckCase{"Height", [](OrvWM& r) { r.nHeight = 0; }, "nHeight error"},
        CheckCase{"DstScale", [](OrvWM& r) { r.nDstScale = 3; }, "nDstScale error"},
        CheckCase{"PageDensity", [](OrvWM& r) { r.nPageDensity = 8; }, "nPageDensity error"},
        CheckCase{"MaxPageDensity", [](OrvWM& r) { r.nMaxPageDensity = 0; }, "nMaxPageDensity error"},
        CheckCase{"TableW", [](OrvWM& r) { r.nTableW = 15; }, "nTableW error"},
        CheckCase{"TableH", [](OrvWM& r) { r.nTableH = 257; }, "nTableH error"},
        CheckCase{"TextScale", [](OrvWM& r) { r.fTextScale = 4; }, "fTextScale = 4/100"},
        CheckCase{"Placement", [](OrvWM& r) { r.wm.wPlacement = 2; }, "wPlacement error"},
        CheckCase{"TableNotSquare", [](OrvWM& r) { r.nTableH = 64; }, "error nTableW != nTableH"},
        // The first failing check is the one reported.
        CheckCase{"FirstCheckWins", [](OrvWM& r) { r.wm.wStyle = 9; r.nWidth = 0; }, "wStyle error"}),
    [](const auto& info) { return info.param.name; });

TEST_F(RequestTest, AcceptedRequestWritesTheBitmap) {
  OrvWM r = GoodRequest(bitmap_);
  ASSERT_TRUE(MISC_WritePrivateProfileStruct(kRequestKeyParam, EncodeOrvWM(r), request_));
  const HalftoneTableView table = BuiltInHalftoneTable(600);
  // Write would fill the table with zeros, so both entries are stored by hand here and the table
  // is the built-in one for 600 dpi, the resolution expected in the bitmap below.
  ASSERT_TRUE(MISC_WritePrivateProfileStruct(
      kRequestKeyTable, std::vector<std::uint8_t>(table.entries.begin(), table.entries.end()), request_));
  LogCapture log;
  ASSERT_EQ(SM_CreateTextBMPUsingIni_New(request_), 1) << log.All();
  // 4-up: the text scale 50 gives 34 x 72 tenths of a point.
  EXPECT_TRUE(log.Contains("iFontHeight = 2448")) << log.All();
  BmpImage image;
  ASSERT_EQ(ReadBmpFile(bitmap_, image), 1);
  // The bitmap has exactly the size of the request. The 4-up setting shrinks the text, not the
  // image.
  EXPECT_EQ(image.headers.width, 1200);
  EXPECT_EQ(image.headers.height, 1600);
  EXPECT_EQ(image.headers.bitCount, 1);
  EXPECT_EQ(image.dpi, 600);
}

// 0 means that the request could not be read, as opposed to -11 for one that was read and refused.
// Both ways to get there are tried: no file at all, and a file in which one of the two entries is
// absent.
TEST_F(RequestTest, UnreadableRequestGivesZero) {
  EXPECT_EQ(SM_CreateTextBMPUsingIni_New(root_.file("none.ini")), 0);
  // A parameter block without its table.
  Write(GoodRequest(bitmap_), false);
  LogCapture log;
  EXPECT_EQ(SM_CreateTextBMPUsingIni_New(request_), 0);
  EXPECT_TRUE(log.Contains("read DEVMODE setting fail!"));
  EXPECT_FALSE(BitmapWritten());
}

}  // namespace
}  // namespace rh5k::test
