// The locale's measuring system and the default paper it picks.
#include "settings/metric.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "settings/tables.h"
#include "settings_test_util.h"

namespace rh5k::test {
namespace {

// Checks how the country code in RH5K_COUNTRY decides between metric and non-metric, and how that
// picks the default paper. IsMetricCountry remembers its answer, so the environment and that cache
// must change together: MetricFor sets the variable, resets the cache and only then asks. SetUp
// and TearDown save and restore the variable and reset the cache around each test, which keeps one
// test's country out of the next.
class MetricCountry : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("RH5K_COUNTRY")) saved_ = old;
    ResetMetricCountryCache();
  }
  void TearDown() override {
    if (saved_)
      ::setenv("RH5K_COUNTRY", saved_->c_str(), 1);
    else
      ::unsetenv("RH5K_COUNTRY");
    ResetMetricCountryCache();
  }
  static bool MetricFor(const char* code) {
    ::setenv("RH5K_COUNTRY", code, 1);
    ResetMetricCountryCache();
    return IsMetricCountry();
  }

 private:
  // Empty means that the variable was not set, so TearDown removes it instead of leaving an empty
  // string behind.
  std::optional<std::string> saved_;
};

TEST_F(MetricCountry, CountryCodesOfTheAmericasAreNotMetric) {
  struct Case {
    const char* code;
    bool metric;
  };
  // The rows sit on the edges of the ranges: 50 to 59 and 500 to 599 are not metric, but 49, 60,
  // 499 and 600 are. The unreadable -1 also counts as not metric.
  const Case cases[] = {{"1", false},   {"2", false},   {"50", false}, {"55", false}, {"59", false},
                        {"500", false}, {"599", false}, {"44", true},  {"49", true},  {"60", true},
                        {"499", true},  {"600", true},  {"81", true},  {"-1", false}};
  for (const auto& c : cases) EXPECT_EQ(MetricFor(c.code), c.metric) << c.code;
}

TEST_F(MetricCountry, AnswerIsKeptUntilReset) {
  EXPECT_FALSE(MetricFor("1"));
  ::setenv("RH5K_COUNTRY", "44", 1);
  // The variable already says 44, but the cached answer for 1 stands until the reset.
  EXPECT_FALSE(IsMetricCountry());
  ResetMetricCountryCache();
  EXPECT_TRUE(IsMetricCountry());
}

TEST_F(MetricCountry, DefaultPaperFollowsTheLocale) {
  EXPECT_EQ(DefaultRecord(MetricFor("1")).Get(rh5k::settings::fld::dmPaperSize), kPaperLetter);
  EXPECT_EQ(DefaultRecord(MetricFor("44")).Get(rh5k::settings::fld::dmPaperSize), kPaperA4);
}

class MetricLog : public RootTest {};

TEST_F(MetricLog, UnreadableLocaleIsLogged) {
  const char* old = std::getenv("RH5K_COUNTRY");
  // Copied before setenv, which may invalidate the pointer that getenv returned.
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  ::setenv("RH5K_COUNTRY", "-1", 1);
  ResetMetricCountryCache();
  {
    LogCapture log;
    EXPECT_FALSE(IsMetricCountry());
    EXPECT_TRUE(log.Contains("GetLocaleInfoW err"));
  }
  if (saved)
    ::setenv("RH5K_COUNTRY", saved->c_str(), 1);
  else
    ::unsetenv("RH5K_COUNTRY");
  ResetMetricCountryCache();
}

}  // namespace
}  // namespace rh5k::test
