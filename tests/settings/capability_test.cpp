// Reading the printer's capability lists back from the shared settings file.
#include "settings/capability.h"

#include <gtest/gtest.h>

#include "settings_test_util.h"

namespace rh5k::test {
namespace {

// Each test writes lists into the shared settings file and reads them back through the parsers, so
// that file is the state they share. A list is text with a bar after every number.
// Cap_GetCapability returns the numbers, while GetFeatureCapability folds them into a bit mask and
// also logs when no query record is present.
class Capability : public RootTest {};

struct FeatureCase {
  const char* label;
  const char* value;  // nullptr: key absent
  DWORD expected;
};

// Codes 1 to 5 take bits 0 to 4. Code 6 has no bit, so 7, 8 and 9 move down to bits 5 to 7: 5 and
// 8 give 0x10 + 0x40 = 0x50.
const FeatureCase kFeatures[] = {
    {"5 and 8", "   5|   8|", 0x50},
    {"8 without its bar is not counted", "   5|   8", 0x10},
    {"every code", "   1|   2|   3|   4|   5|   7|   8|   9|", 0xFF},
    {"6 and unknown codes are ignored", "   6|  10|  -1|   0|", 0},
    {"empty", "", 0},
    {"absent", nullptr, 0},
    {"not a number reads as 0", "abc|   7|", 0x20},
    {"signs and blanks as _wtoi takes them", " +4|", 0x8},
};

TEST_F(Capability, FeatureBitsFromTheFeatureList) {
  for (const auto& c : kFeatures) {
    // The file outlives each row, so a null row must delete the key or it would read the previous
    // row's value.
    if (c.value)
      WriteShared(kCapabilitySection, "FEATURE", c.value);
    else
      rh5k::platform::DeletePrivateProfileKey(kCapabilitySection, "FEATURE", MISC_SharedSettingsPath());
    EXPECT_EQ(GetFeatureCapability(), c.expected) << c.label;
  }
}

TEST_F(Capability, ListsOfTheReadableKeys) {
  WriteShared(kCapabilitySection, "PAPER", "   2|   3|  96|");
  WriteShared(kCapabilitySection, "TRAY", "   3|");
  // Written so that the empty result below comes from the index, not from a missing key.
  WriteShared(kCapabilitySection, "RESOLUTION", " 600|");
  const std::string ini = MISC_SharedSettingsPath();
  EXPECT_EQ(Cap_GetCapability(ini, kCapPaper), (std::vector<int>{2, 3, 96}));
  EXPECT_EQ(Cap_GetCapability(ini, kCapTray), (std::vector<int>{3}));
  EXPECT_TRUE(Cap_GetCapability(ini, kCapMediaType).empty());
  // Only indexes 1, 2, 7, 8, 9 are read.
  EXPECT_TRUE(Cap_GetCapability(ini, kCapResolution).empty());
  EXPECT_TRUE(Cap_GetCapability(ini, 42).empty());
}

TEST_F(Capability, KeyNames) {
  EXPECT_EQ(Cap_KeyName(kCapMargin), "MARGIN");
  EXPECT_EQ(Cap_KeyName(kCapMediaType), "MEDIATYPE");
  EXPECT_EQ(Cap_KeyName(kCapFeature), "FEATURE");
  EXPECT_EQ(Cap_KeyName(10), "");
}

TEST_F(Capability, MissingQueryRecordIsLogged) {
  WriteShared(kCapabilitySection, "FEATURE", "   1|");
  {
    LogCapture log;
    EXPECT_EQ(GetFeatureCapability(), 0x1u);
    EXPECT_TRUE(log.Contains("check query record!"));
    EXPECT_TRUE(log.Contains("Count = 1"));
    EXPECT_TRUE(log.Contains("value = 1"));
  }
  // Once this key exists the message must stay away, with FEATURE unchanged.
  WriteShared(kCapabilitySection, "Tickcount", "123456");
  LogCapture log;
  GetFeatureCapability();
  EXPECT_FALSE(log.Contains("check query record!"));
}

}  // namespace
}  // namespace rh5k::test
