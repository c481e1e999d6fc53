// Job options mapped to the settings record without the rh5k command: what a
// CUPS filter or a preferences dialog links.
#include "settings/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/record_layout.h"
#include "settings/tables.h"

namespace rh5k::test {
namespace {

// Checks how print options given as text end up in a settings record. The path runs from
// SplitOptionArgument, which cuts one argument into name and value pairs, through
// ApplyPrintOption, which sets the fields of one option, to SettleNupAndTwoColour, which resolves
// a clash between options already applied. Failures come back as false, with a message in the
// caller's string. Defaults supplies a fresh metric record, so no test depends on another.
ENVIRONMENT Defaults() {
  ENVIRONMENT record;
  SetDefaultDevMode(record, "rh5k", true);
  return record;
}

TEST(OptionsTest, SplitsQuotedWordsAndBareFlags) {
  std::vector<PrintOption> options;
  std::string error;
  // Two blanks in a row give no empty option, and the quotes keep "Top Secret" together but are
  // not part of the value.
  ASSERT_TRUE(SplitOptionArgument("sides=two-sided-long-edge  Watermark=\"Top Secret\" landscape",
                                  options, error))
      << error;
  ASSERT_EQ(options.size(), 3u);
  EXPECT_EQ(options[1].name, "Watermark");
  EXPECT_EQ(options[1].value, "Top Secret");
  EXPECT_EQ(options[2].name, "landscape");
  EXPECT_EQ(options[2].value, "");
  // An unclosed quote and a missing name are both refused.
  EXPECT_FALSE(SplitOptionArgument("Watermark=\"open", options, error));
  EXPECT_FALSE(SplitOptionArgument("=x", options, error));
}

TEST(OptionsTest, SetsTheFieldsAnOptionStandsFor) {
  ENVIRONMENT record = Defaults();
  std::string error;
  // Names match in any letter case. One option has to set the public dmDuplex as well as the
  // private DuplexEnable and Duplex, so that both parts of the record agree.
  ASSERT_TRUE(ApplyPrintOption(record, {"SIDES", "two-sided-long-edge"}, error)) << error;
  EXPECT_EQ(record.Get(rh5k::settings::fld::dmDuplex), DMDUP_VERTICAL);
  EXPECT_EQ(record.Get(rh5k::settings::fld::DuplexEnable), 1u);
  EXPECT_EQ(record.Get(rh5k::settings::fld::Duplex), static_cast<DWORD>(kDuplexLongEdge));
  ASSERT_TRUE(ApplyPrintOption(record, {"media", "A5"}, error)) << error;
  EXPECT_EQ(record.Get(rh5k::settings::fld::dmPaperSize), kPaperA5);
}

TEST(OptionsTest, ABadValueLeavesTheRecordAsItWas) {
  ENVIRONMENT record = Defaults();
  const ENVIRONMENT before = record;
  std::string error;
  EXPECT_FALSE(ApplyPrintOption(record, {"number-up", "3"}, error));
  EXPECT_NE(error.find("valid values: 1, 2, 4, 6, 9, 16"), std::string::npos) << error;
  EXPECT_FALSE(ApplyPrintOption(record, {"nonsense", "1"}, error));
  // Searching backwards from position 0 can match only at the start, so this tests a prefix and
  // leaves the rest of the message free.
  EXPECT_EQ(error.rfind("unknown option 'nonsense'", 0), 0u) << error;
  EXPECT_TRUE(std::equal(before.bytes().begin(), before.bytes().end(), record.bytes().begin()));
}

TEST(OptionsTest, NumberUpSwitchesTwoColourOffUnlessAskedFor) {
  ENVIRONMENT record = Defaults();
  std::string error;
  record.Set(rh5k::settings::fld::TwinColorEnable, 1);
  ASSERT_TRUE(ApplyPrintOption(record, {"number-up", "2"}, error)) << error;
  // Copied before settling, so both calls face the same clash. Where two-colour was not asked for
  // it is switched off quietly; where it was, the call fails instead.
  ENVIRONMENT asked = record;
  EXPECT_TRUE(SettleNupAndTwoColour(record, false, error));
  EXPECT_EQ(record.Get(rh5k::settings::fld::TwinColorEnable), 0u);
  EXPECT_FALSE(SettleNupAndTwoColour(asked, true, error));
}

TEST(OptionsTest, PaperOptionsFixThePaper) {
  EXPECT_TRUE(FixesPaper({"Media", "A4"}));
  // An orientation flag without a value fixes the paper just as a media name does.
  EXPECT_TRUE(FixesPaper({"landscape", ""}));
  EXPECT_FALSE(FixesPaper({"copies", "2"}));
}

}  // namespace
}  // namespace rh5k::test
