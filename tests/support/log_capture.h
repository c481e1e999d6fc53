// Switches the rendering driver's log on for one test and collects its lines.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "foundation/log.h"
#include "foundation/paths.h"
#include "platform/folders.h"
#include "platform/profile.h"

namespace rh5k::test {

// Switches the rendering driver's log on for the test (lines go to lines()),
// and off again afterwards.
class LogCapture {
 public:
  LogCapture() {
    const std::string config = rh5k::platform::KnownFolder(rh5k::platform::Folder::CommonDocuments) + "/OrvPrinter.ini";
    rh5k::platform::WritePrivateProfileString("Debug", "DebugLevel", "1", config);
    rh5k::platform::WritePrivateProfileString("Debug", "Drv", "1", config);
    LOG_SetSinkForTesting([this](std::string_view line) { lines_.emplace_back(line); });
    LOG_Init(kLogModuleDrv, MISC_SharedSettingsPath());
  }
  ~LogCapture() {
    LOG_SetSinkForTesting({});
    LOG_ResetForTesting();
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<std::string>& lines() const { return lines_; }
  bool Contains(std::string_view text) const {
    for (const auto& l : lines_)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  std::string All() const {
    std::string s;
    for (const auto& l : lines_) s += l + "\n";
    return s;
  }

 private:
  std::vector<std::string> lines_;
};

}  // namespace rh5k::test
