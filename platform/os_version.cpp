// GetOsVersion: NT 10.0 unless RH5K_OS_VERSION says otherwise.
#include <cstdlib>
#include <string_view>

#include "platform/system.h"

namespace rh5k::platform {

namespace {

constexpr const char* kOverrideVariable = "RH5K_OS_VERSION";
constexpr std::string_view kFailValue = "fail";
constexpr OsVersion kDefaultVersion{2, 10, 0};
constexpr int kDecimalBase = 10;

// "platform.major.minor", each a decimal number; false for anything else.
bool ParseVersion(std::string_view text, OsVersion& out) {
  constexpr std::size_t kParts = 3;
  DWORD parts[kParts] = {};
  std::size_t index = 0;
  bool digitSeen = false;
  for (char ch : text) {
    if (ch >= '0' && ch <= '9') {
      parts[index] = parts[index] * kDecimalBase + static_cast<DWORD>(ch - '0');
      digitSeen = true;
    } else if (ch == '.' && digitSeen && index + 1 < kParts) {
      ++index;
      digitSeen = false;
    } else {
      return false;
    }
  }
  if (index + 1 != kParts || !digitSeen) return false;
  out = OsVersion{parts[0], parts[1], parts[2]};
  return true;
}

}  // namespace

bool GetOsVersion(OsVersion& out) {
  out = kDefaultVersion;
  const char* value = std::getenv(kOverrideVariable);
  if (!value || !*value) return true;
  if (std::string_view(value) == kFailValue) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  // A malformed override is ignored rather than failing every caller.
  OsVersion parsed{};
  if (ParseVersion(value, parsed)) out = parsed;
  return true;
}

}  // namespace rh5k::platform
