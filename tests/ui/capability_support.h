// What the capability tests read back from the shared settings file.
#pragma once
#include <string>
#include <string_view>

#include "platform/profile.h"
#include "ui/capability.h"

namespace rh5k::test {

// A key of the capability section; values read back through the profile
// lose their leading blanks, as on the system.
inline std::string CapabilityKey(const std::string& ini, std::string_view key) {
  std::string v;
  rh5k::platform::GetPrivateProfileString(kCapabilitySection, key, "<none>", v, 300, ini);
  return v;
}

}  // namespace rh5k::test
