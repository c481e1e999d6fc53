// Shared fixture of the foundation tests: a fresh data root per test, the log
// off and the 64-bit path flavor, and a way to capture the log's lines.
#pragma once
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/log.h"
#include "foundation/paths.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "support/test_root.h"

namespace rh5k::test {

inline std::string DirOf(rh5k::platform::Folder folder) {
  std::string dir = rh5k::platform::KnownFolder(folder);
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

inline void WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline constexpr std::string_view kBom = "\xFF\xFE";

// Collects every line the log sends to the debugger output.
class LogLines {
 public:
  LogLines() {
    LOG_SetSinkForTesting([this](std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    });
  }
  ~LogLines() { LOG_SetSinkForTesting({}); }
  LogLines(const LogLines&) = delete;
  LogLines& operator=(const LogLines&) = delete;

  std::vector<std::string> Take() {
    std::lock_guard lock(mutex_);
    return std::exchange(lines_, {});
  }
  // True when some line ends with text (lines end with the message itself).
  bool HasLineEndingWith(std::string_view text) {
    std::lock_guard lock(mutex_);
    for (const auto& line : lines_)
      if (line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0)
        return true;
    return false;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

class FoundationTest : public RootTest {
 protected:
  void SetUp() override {
    ::unsetenv("RH5K_OS_VERSION");
    LOG_ResetForTesting();
    MISC_SetPathFlavor(PathFlavor::Native64);
  }
  void TearDown() override {
    LOG_SetSinkForTesting({});
    LOG_ResetForTesting();
    MISC_SetPathFlavor(PathFlavor::Native64);
    ::unsetenv("RH5K_OS_VERSION");
  }

  std::string CommonDocs() const { return DirOf(rh5k::platform::Folder::CommonDocuments); }

  // Switches the log on for the rendering driver at threshold 1 through
  // OrvPrinter.ini and starts capturing; earlier lines are dropped.
  LogLines& CaptureLog(int threshold = 1) {
    const std::string config = CommonDocs() + "OrvPrinter.ini";
    rh5k::platform::WritePrivateProfileString("Debug", "DebugLevel", std::to_string(threshold), config);
    rh5k::platform::WritePrivateProfileString("Debug", "Drv", "1", config);
    LOG_Init(kLogModuleDrv, "");
    log_.Take();
    return log_;
  }

  // The shared settings file with its byte-order mark, so that looking it up
  // does not pay the missing-file retries.
  std::string PrepareSharedSettings() {
    const std::string path = CommonDocs() + "Tanu4k.ini";
    WriteBytes(path, kBom);
    return path;
  }

  LogLines log_;
};

}  // namespace rh5k::test
