// Converting records of other sizes and versions.
#include "settings/convert.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/bytes.h"
#include "settings/record.h"
#include "settings_test_util.h"

namespace rh5k::test {
namespace {

// A record of the given public size and private size, public bytes from a
// default record (header adjusted), private bytes filled with `fill`.
std::vector<std::uint8_t> Foreign(WORD publicSize, WORD privateSize, std::uint8_t fill,
                                  WORD specVersion = 0) {
  const ENVIRONMENT base = DefaultRecord();
  std::vector<std::uint8_t> r(std::size_t{publicSize} + privateSize, fill);
  // A public size above kDevModeSize leaves the extra public bytes at `fill`; a smaller one cuts
  // the default record short.
  std::copy_n(base.bytes().begin(), std::min<std::size_t>(publicSize, kDevModeSize), r.begin());
  // Written after the copy, which brought in the default record's own sizes. Without this a
  // 188-byte record would still declare 220 + 1081 bytes.
  rh5k::foundation::le::Write<WORD>(r, kOffSize, publicSize);
  rh5k::foundation::le::Write<WORD>(r, kOffDriverExtra, privateSize);
  rh5k::foundation::le::Write<WORD>(r, kOffSpecVersion, specVersion);
  // Differs from the 0x0500 of a default record, so a test can tell which side a driver version
  // came from.
  rh5k::foundation::le::Write<WORD>(r, kOffDriverVersion, 0x0123);
  return r;
}

TEST(ConvertDevmode, OldPublicOnlyRecordKeepsReceiverPrivateDefaults) {
  auto in = Foreign(188, 0, 0);
  rh5k::foundation::le::Write<std::int16_t>(in, kOffPaperSize, kPaperA5);
  ENVIRONMENT out = DefaultRecord();
  const ENVIRONMENT before = out;
  // The result is the number of input bytes taken, here 188 public and 0 private.
  EXPECT_EQ(ConvertDevmode(in, out.bytes()), 188);
  EXPECT_EQ(out.Get(rh5k::settings::fld::dmPaperSize), kPaperA5);
  // The header describes the receiver after conversion: the input's version 0, size 188, private
  // size 0 and driver version 0x0123 must not come through.
  EXPECT_EQ(out.Get(rh5k::settings::fld::dmSpecVersion), 0x0401);
  EXPECT_EQ(out.Get(rh5k::settings::fld::dmSize), 220);
  EXPECT_EQ(out.Get(rh5k::settings::fld::dmDriverExtra), 1081);
  EXPECT_EQ(out.Get(rh5k::settings::fld::dmDriverVersion), 0x0500);
  EXPECT_TRUE(std::equal(out.priv().begin(), out.priv().end(), before.priv().begin()));
  // Public bytes beyond the input's 188 keep the receiver's values.
  EXPECT_TRUE(std::equal(out.bytes().begin() + 188, out.bytes().begin() + 220,
                         before.bytes().begin() + 188));
}

// The private part starts at byte 212 in the input but at byte 220 in the receiver. Reading it at
// the receiver's offset would begin at 212 + 8 = 220, just past the input's end.
TEST(ConvertDevmode, PrivatePartIsTakenFromTheInputsOwnSize) {
  auto in = Foreign(212, 8, 0x5A);
  ENVIRONMENT out = DefaultRecord();
  EXPECT_EQ(ConvertDevmode(in, out.bytes()), 212 + 8);
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(out.priv()[i], 0x5A) << i;
  EXPECT_EQ(out.Get(rh5k::settings::fld::ReverseOrder), 0x5A5A5A5Au);
  EXPECT_EQ(out.Get(rh5k::settings::fld::WMBGApply), 1u);  // beyond the 8 bytes taken
}

// 220 public and 1081 private bytes make the 1301 returned; the other 919 private bytes are
// dropped. A copy that started one byte late would end on the 0xEE and fail the check for 0x11.
TEST(ConvertDevmode, LargerPrivatePartCopiesExactly1081Bytes) {
  auto in = Foreign(220, 2000, 0x11);
  in[220 + 1081] = 0xEE;  // first byte that must not be taken
  ENVIRONMENT out = DefaultRecord();
  EXPECT_EQ(ConvertDevmode(in, out.bytes()), 1301);
  EXPECT_TRUE(std::all_of(out.priv().begin(), out.priv().end(), [](auto b) { return b == 0x11; }));
}

struct RefusedCase {
  const char* label;
  std::vector<std::uint8_t> input;
};

TEST(ConvertDevmode, RefusesWhatIsNotARecordOrExceedsTheBytesGiven) {
  auto truncated = Bytes(DefaultRecord());
  truncated.resize(1300);  // declares 1301
  // Version 0 makes the size decide, and 200 is not accepted that way. The same size passes in
  // OddSizeWithVersionIsAccepted, where the version is 0x0401.
  auto unknownSize = Foreign(200, 0, 0, /*specVersion=*/0);
  auto hugeExtra = Foreign(220, 0, 0);
  // Only the declared size changes: the record claims 220 + 65535 bytes while the buffer holds
  // 220.
  rh5k::foundation::le::Write<WORD>(hugeExtra, kOffDriverExtra, 0xFFFF);
  const RefusedCase cases[] = {
      {"empty", {}},
      {"shorter than the header", std::vector<std::uint8_t>(60, 0)},
      {"size 200 with version 0", unknownSize},
      {"declared 1301, given 1300", truncated},
      {"private part beyond the bytes", hugeExtra},
  };
  for (const auto& c : cases) {
    ENVIRONMENT out = DefaultRecord();
    const ENVIRONMENT before = out;
    EXPECT_EQ(ConvertDevmode(c.input, out.bytes()), -1) << c.label;
    // A refusal must leave the receiver untouched, so the whole record is compared, not just the
    // return value.
    EXPECT_EQ(out, before) << c.label;
  }
}

TEST(ConvertDevmode, OddSizeWithVersionIsAccepted) {
  auto in = Foreign(200, 0, 0, /*specVersion=*/0x0401);
  ENVIRONMENT out = DefaultRecord();
  EXPECT_EQ(ConvertDevmode(in, out.bytes()), 200);
}

// The receiver must already hold a valid header that fits its buffer. A zeroed buffer of the full
// size fails on the first count, and a record cut to 1000 bytes on the second.
TEST(ConvertDevmode, OutputThatIsNotARecordIsRefused) {
  const auto in = Bytes(DefaultRecord());
  std::vector<std::uint8_t> out(kEnvironmentSize, 0);
  EXPECT_EQ(ConvertDevmode(in, out), -1);
  std::vector<std::uint8_t> shortOut = Bytes(DefaultRecord());
  shortOut.resize(1000);  // declares 1301
  EXPECT_EQ(ConvertDevmode(in, shortOut), -1);
}

TEST(ConvertDevmodeOut, WithoutReferenceCopiesTheWholeRecord) {
  ENVIRONMENT cur = DefaultRecord();
  cur.Set(rh5k::settings::fld::Density, 6);
  std::vector<std::uint8_t> out(kEnvironmentSize, 0);
  EXPECT_EQ(ConvertDevmodeOut(cur.bytes(), {}, out), 1);
  EXPECT_EQ(out, Bytes(cur));
  // One byte short of the whole record. This direction reports failure as 0 and success as 1,
  // unlike the -1 and byte count of ConvertDevmode.
  std::vector<std::uint8_t> small(kEnvironmentSize - 1, 0);
  EXPECT_EQ(ConvertDevmodeOut(cur.bytes(), {}, small), 0);
}

// The reference sets the layout and the current record supplies the values. The result therefore
// has 188 public bytes and no private part, yet carries the 5 copies set here.
TEST(ConvertDevmodeOut, OldReferenceGetsAnOldRecord) {
  ENVIRONMENT cur = DefaultRecord();
  cur.Set(rh5k::settings::fld::dmCopies, 5);
  const auto ref = Foreign(188, 0, 0);
  // Filled with 0xCC so that a checked field left unwritten cannot pass for a converted one.
  std::vector<std::uint8_t> out(188, 0xCC);
  EXPECT_EQ(ConvertDevmodeOut(cur.bytes(), ref, out), 1);
  EXPECT_EQ(rh5k::foundation::le::Read<WORD>(out, kOffSize), 188);
  EXPECT_EQ(rh5k::foundation::le::Read<WORD>(out, kOffDriverExtra), 0);
  // The reference itself has version 0, so this value is not copied from it.
  EXPECT_EQ(rh5k::foundation::le::Read<WORD>(out, kOffSpecVersion), 0x0320);
  EXPECT_EQ(rh5k::foundation::le::Read<std::int16_t>(out, kOffCopies), 5);
  EXPECT_EQ(rh5k::foundation::le::Read<std::int16_t>(out, kOffPaperSize), kPaperA4);
}

TEST(ConvertDevmodeOut, SmallerForeignPrivatePartTakesItsSizeAndDriverVersion) {
  const ENVIRONMENT cur = DefaultRecord();
  const auto ref = Foreign(220, 500, 0);
  // Exactly 220 + 500 bytes, the size the reference declares. The private part is the first 500
  // bytes of the current record's 1081, not the reference's zeros.
  std::vector<std::uint8_t> out(720, 0);
  EXPECT_EQ(ConvertDevmodeOut(cur.bytes(), ref, out), 1);
  EXPECT_EQ(rh5k::foundation::le::Read<WORD>(out, kOffSize), 220);
  EXPECT_EQ(rh5k::foundation::le::Read<WORD>(out, kOffDriverExtra), 500);
  EXPECT_EQ(rh5k::foundation::le::Read<WORD>(out, kOffDriverVersion), 0x0123);
  EXPECT_TRUE(std::equal(out.begin() + 220, out.end(), cur.priv().begin()));
}

// A full-size reference asks for all 1301 bytes, so a buffer of 1300 is refused rather than given
// a shortened record.
TEST(ConvertDevmodeOut, OutputTooSmallForTheResultIsRefused) {
  const ENVIRONMENT cur = DefaultRecord();
  const auto ref = Bytes(DefaultRecord());
  std::vector<std::uint8_t> out(kEnvironmentSize - 1, 0);
  EXPECT_EQ(ConvertDevmodeOut(cur.bytes(), ref, out), 0);
}

}  // namespace
}  // namespace rh5k::test
