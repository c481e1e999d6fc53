// AvailablePhysicalMemoryMB: MemAvailable of /proc/meminfo unless
// RH5K_MEMAVAILABLE_MB says otherwise.
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/system.h"

namespace rh5k::platform {

namespace {

constexpr const char* kOverrideVariable = "RH5K_MEMAVAILABLE_MB";
constexpr const char* kMemInfoPath = "/proc/meminfo";
constexpr std::string_view kMemAvailableKey = "MemAvailable:";
constexpr long kKiBPerMiB = 1024;

// A whole decimal number (leading blanks allowed), or nothing.
bool ParseNumber(std::string_view text, long& out) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr != text.data();
}

}  // namespace

long AvailablePhysicalMemoryMB() {
  if (const char* value = std::getenv(kOverrideVariable); value && *value) {
    long mb = 0;
    // A malformed override is ignored, as the other overrides are.
    if (ParseNumber(value, mb) && mb >= 0) return mb;
  }
  std::ifstream in(kMemInfoPath);
  std::string line;
  while (std::getline(in, line)) {
    const std::string_view view(line);
    if (!view.starts_with(kMemAvailableKey)) continue;
    long kib = 0;
    if (!ParseNumber(view.substr(kMemAvailableKey.size()), kib)) break;
    return kib / kKiBPerMiB;
  }
  SetLastError(kErrorInvalidData);
  return -1;
}

}  // namespace rh5k::platform
