// Helpers shared by the settings tests: default records, raw record bytes,
// INI values in the test root, and capturing log lines.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/log.h"
#include "foundation/paths.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "settings/record.h"
#include "settings/tables.h"
#include "support/log_capture.h"
#include "support/test_root.h"

namespace rh5k::test {

inline ENVIRONMENT DefaultRecord(bool metric = true, std::string_view name = "Tanu4k") {
  ENVIRONMENT env;
  SetDefaultDevMode(env, name, metric);
  return env;
}

inline std::vector<std::uint8_t> Bytes(const ENVIRONMENT& env) {
  return {env.bytes().begin(), env.bytes().end()};
}

inline void WriteShared(std::string_view section, std::string_view key, std::string_view value) {
  ASSERT_TRUE(rh5k::platform::WritePrivateProfileString(section, key, value, MISC_SharedSettingsPath()));
}

}  // namespace rh5k::test
