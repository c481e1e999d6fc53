// Listing and setting fields by name.
#include "settings/describe.h"

#include <gtest/gtest.h>

#include <map>

#include "foundation/bytes.h"
#include "settings_test_util.h"

namespace rh5k::test {
namespace {

// Checks the by-name view of a settings record in both directions: listing its fields as name and
// text pairs, and setting one field from text. Describe turns a listing into a map so the tests
// can look values up by name. The listing tests alter default records by shortening them, changing
// the signature or adding credentials, then check which names appear. The setting test reads
// values back through the accessors.
std::map<std::string, std::string> Describe(std::span<const std::uint8_t> r) {
  std::map<std::string, std::string> m;
  for (auto& [k, v] : DescribeRecord(r)) m[k] = v;
  return m;
}

TEST(DescribeRecord, EveryFieldOfADefaultRecordByName) {
  const auto fields = DescribeRecord(DefaultRecord().bytes());
  // Counted on the raw list, because the map would merge two entries of the same name and hide a
  // duplicate.
  EXPECT_EQ(fields.size(), RecordFields().size());
  const auto m = Describe(DefaultRecord().bytes());
  EXPECT_EQ(m.at("dmDeviceName"), "Tanu4k");
  EXPECT_EQ(m.at("dmFields"), "0x0201F70F");
  EXPECT_EQ(m.at("dmPaperSize"), "9 [A4 (210 x 297 mm)]");
  EXPECT_EQ(m.at("dmDefaultSource"), "7 [Auto Selection]");
  EXPECT_EQ(m.at("dmMediaType"), "257 [Plain]");
  EXPECT_EQ(m.at("dwPrivDATA"), "PRIV");
  EXPECT_EQ(m.at("WaitTimeout"), "300");
  EXPECT_EQ(m.at("Duplex"), "171");
  EXPECT_EQ(m.at("reserved947"), "zero");
  EXPECT_EQ(m.at("reserved1070"), "7");
  EXPECT_EQ(m.at("ActPWD"), "(empty)");
}

TEST(DescribeRecord, CredentialsAreHidden) {
  ENVIRONMENT env = DefaultRecord();
  env.SetText(rh5k::settings::fld::ActName, "alice");
  env.SetText(rh5k::settings::fld::ActPWD, "s3cret");
  const auto m = Describe(env.bytes());
  EXPECT_EQ(m.at("ActName"), "(hidden, 5 characters)");
  EXPECT_EQ(m.at("ActPWD"), "(hidden, 6 characters)");
  for (const auto& [k, v] : m) EXPECT_EQ(v.find("s3cret"), std::string::npos) << k;
}

TEST(DescribeRecord, ShortAndForeignRecordsListOnlyWhatTheyHold) {
  auto old = Bytes(DefaultRecord());
  // 188 bytes end just before dmICMMethod but still hold dmCollate at offset 100. The zero driver
  // extra below removes the private part, and Density with it.
  old.resize(188);
  rh5k::foundation::le::Write<WORD>(old, kOffSize, 188);
  rh5k::foundation::le::Write<WORD>(old, kOffDriverExtra, 0);
  auto m = Describe(old);
  EXPECT_TRUE(m.count("dmCollate"));
  EXPECT_FALSE(m.count("dmICMMethod"));
  EXPECT_FALSE(m.count("Density"));

  auto foreign = Bytes(DefaultRecord());
  rh5k::foundation::le::Write<DWORD>(foreign, kDevModeSize, 0x58585858);
  m = Describe(foreign);
  EXPECT_EQ(m.at("private part"), "1081 bytes, not this system's");
  EXPECT_FALSE(m.count("Density"));

  // A record that claims more than it holds lists only what is there.
  auto cut = Bytes(DefaultRecord());
  // The size fields still claim 220 + 1081 = 1301 bytes. Of the 700 left, 480 are private, so NUP
  // at private offset 676 is out of reach.
  cut.resize(700);
  m = Describe(cut);
  EXPECT_TRUE(m.count("wmName"));
  EXPECT_FALSE(m.count("NUP"));
  EXPECT_TRUE(Describe(std::vector<std::uint8_t>(10, 0)).empty());
}

TEST(SetRecordField, SetsByNameWithRangeChecks) {
  ENVIRONMENT env = DefaultRecord();
  // The default dmFields already contains DM_COPIES, so it is cleared to prove that setting the
  // field raises the bit itself.
  env.Set(rh5k::settings::fld::dmFields, 0);
  EXPECT_TRUE(SetRecordField(env.bytes(), "dmcopies", "12"));
  EXPECT_EQ(env.Get(rh5k::settings::fld::dmCopies), 12);
  EXPECT_TRUE(env.HasFields(DM_COPIES));
  EXPECT_TRUE(SetRecordField(env.bytes(), "Density", "0x5"));
  EXPECT_EQ(env.Get(rh5k::settings::fld::Density), 5u);
  EXPECT_TRUE(SetRecordField(env.bytes(), "wmName", "Confidential"));
  EXPECT_EQ(env.GetText(rh5k::settings::fld::wmName), "Confidential");
  EXPECT_TRUE(SetRecordField(env.bytes(), "ScaleRatio", "-3"));
  EXPECT_EQ(env.Get(rh5k::settings::fld::ScaleRatio), -3);

  const ENVIRONMENT before = env;
  // Each refusal has its own cause: 256 is one too many for a byte, Density is unsigned, 40000
  // exceeds a signed 16-bit value, "3x" has a trailing character, and reserved or unknown names
  // cannot be set.
  EXPECT_FALSE(SetRecordField(env.bytes(), "TextAsBlack", "256"));
  EXPECT_FALSE(SetRecordField(env.bytes(), "Density", "-1"));
  EXPECT_FALSE(SetRecordField(env.bytes(), "dmCopies", "40000"));
  EXPECT_FALSE(SetRecordField(env.bytes(), "dmCopies", "3x"));
  EXPECT_FALSE(SetRecordField(env.bytes(), "reserved947", "0"));
  EXPECT_FALSE(SetRecordField(env.bytes(), "NoSuchField", "1"));
  EXPECT_EQ(env, before);
}

}  // namespace
}  // namespace rh5k::test
