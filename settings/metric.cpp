/*
 * Derives metric or non-metric from the locale's country code and keeps the answer, guarded by a
 * mutex, until it is reset.
 */
#include "settings/metric.h"

#include <mutex>
#include <optional>

#include "foundation/log.h"
#include "platform/system.h"

namespace {

constexpr int kCountryUnreadable = -1;

std::mutex gMetricMutex;
std::optional<bool> gMetric;

bool IsMetricCode(int code) {
  // The dialling codes of the Americas that use US paper sizes.
  if (code == 1 || code == 2) return false;
  if (code >= 50 && code <= 59) return false;
  if (code >= 500 && code <= 599) return false;
  return true;
}

bool AskLocale() {
  LOG_FUNCTION();
  const int code = rh5k::platform::LocaleCountryCode();
  if (code == kCountryUnreadable) {
    LOG_Print(kLogLevelError, "GetLocaleInfoW err");
    return false;
  }
  LOG_Print(1, "lCountryCode = %d", code);
  const bool metric = IsMetricCode(code);
  LOG_Print(1, "bMetric = %d", metric ? 1 : 0);
  return metric;
}

}  // namespace

// The lock is held while the locale is asked, so simultaneous first callers share one query. The
// false from an unreadable locale is kept as well.
bool IsMetricCountry() {
  std::lock_guard lock(gMetricMutex);
  if (!gMetric) gMetric = AskLocale();
  return *gMetric;
}

void ResetMetricCountryCache() {
  std::lock_guard lock(gMetricMutex);
  gMetric.reset();
}
