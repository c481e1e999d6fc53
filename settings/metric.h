// Whether the user's locale measures in millimetres: decides A4 over Letter
// for the default record. Asked once per process and kept.
#pragma once

// True for a metric locale. Country codes 1, 2, 50..59 and 500..599 are
// non-metric; a locale that cannot be read counts as non-metric.
bool IsMetricCountry();

// Forgets the kept answer so the next call asks the locale again (tests).
void ResetMetricCountryCache();
