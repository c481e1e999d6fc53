// The locale's country code, from the environment.
#include <gtest/gtest.h>

#include "platform/system.h"
#include "tests/platform/env_guard.h"

namespace {

// Checks how a country code is derived from the locale variables, one table row at a time. A row
// gives the five variables and the expected code, where a null pointer leaves a variable unset and
// -1 means that no country was found. The rows establish the precedence: RH5K_COUNTRY, then
// LC_ALL, LC_PAPER, LC_TELEPHONE and LANG.
struct LocaleCase {
  const char* what;
  const char* all;
  const char* paper;
  const char* telephone;
  const char* lang;
  const char* override;
  int expected;
};

// LC_ALL and the categories treat "C" differently. LC_PAPER=C has no territory, so the search
// moves on and ko_KR gives 82, but LC_ALL=C ends the search with -1. An override that is not a
// plain number, such as "4x4", is skipped and LANG=en_US gives 1.
constexpr LocaleCase kCases[] = {
    {"nothing set", nullptr, nullptr, nullptr, nullptr, nullptr, -1},
    {"United States", nullptr, nullptr, nullptr, "en_US.UTF-8", nullptr, 1},
    {"United Kingdom", nullptr, nullptr, nullptr, "en_GB", nullptr, 44},
    {"modifier", nullptr, nullptr, nullptr, "de_DE@euro", nullptr, 49},
    {"codeset and modifier", nullptr, nullptr, nullptr, "sr_RS.UTF-8@latin", nullptr, 381},
    {"Canada as the system numbers it", nullptr, nullptr, nullptr, "fr_CA.UTF-8", nullptr, 2},
    {"lower-case territory", nullptr, nullptr, nullptr, "en_us", nullptr, 1},
    {"C", nullptr, nullptr, nullptr, "C", nullptr, -1},
    {"POSIX", nullptr, nullptr, nullptr, "POSIX", nullptr, -1},
    {"C.UTF-8", nullptr, nullptr, nullptr, "C.UTF-8", nullptr, -1},
    {"unknown territory", nullptr, nullptr, nullptr, "xx_ZZ", nullptr, -1},
    {"numeric region", nullptr, nullptr, nullptr, "es_419.UTF-8", nullptr, -1},
    {"paper before LANG", nullptr, "de_DE.UTF-8", nullptr, "en_US.UTF-8", nullptr, 49},
    {"paper before telephone", nullptr, "ja_JP", "ko_KR", "en_US", nullptr, 81},
    {"telephone before LANG", nullptr, nullptr, "ko_KR", "en_US", nullptr, 82},
    {"paper without territory passes on", nullptr, "C", "ko_KR", "en_US", nullptr, 82},
    {"LC_ALL overrides categories", "it_IT.UTF-8", "de_DE", "ko_KR", "en_US", nullptr, 39},
    {"LC_ALL=C overrides too", "C", "de_DE", nullptr, "en_US", nullptr, -1},
    {"override", nullptr, nullptr, nullptr, "en_US", "44", 44},
    {"override wins over LC_ALL", "en_US", nullptr, nullptr, nullptr, "7", 7},
    {"bad override ignored", nullptr, nullptr, nullptr, "en_US", "4x4", 1},
    {"Russia", nullptr, nullptr, nullptr, "ru_RU.UTF-8", nullptr, 7},
    {"China", nullptr, nullptr, nullptr, "zh_CN.UTF-8", nullptr, 86},
    {"Brazil", nullptr, nullptr, nullptr, "pt_BR", nullptr, 55},
};

TEST(LocaleCountryCode, FollowsTheLocaleVariables) {
  for (const LocaleCase& c : kCases) {
    // A fresh guard for each row restores the variables before the next row starts.
    rh5k::test::EnvGuard env;
    // All five variables are set or cleared in each row, so settings of the machine running the
    // test cannot affect the result.
    env.Set("LC_ALL", c.all);
    env.Set("LC_PAPER", c.paper);
    env.Set("LC_TELEPHONE", c.telephone);
    env.Set("LANG", c.lang);
    env.Set("RH5K_COUNTRY", c.override);
    EXPECT_EQ(rh5k::platform::LocaleCountryCode(), c.expected) << c.what;
  }
}

}  // namespace
