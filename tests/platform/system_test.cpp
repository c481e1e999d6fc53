// Ticks, local time, temporary file names, file deletion, the OS version.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include "platform/folders.h"
#include "platform/system.h"
#include "support/test_root.h"
#include "tests/platform/env_guard.h"

namespace {

using rh5k::test::RootTest;

// Well below the 65535 numbers a name can carry, yet enough calls in a row for a repeated number
// to show up.
constexpr int kTempNames = 300;

TEST(Clock, SleepAdvancesTheTickCountAtLeastThatFar) {
  const DWORD before = rh5k::platform::GetTickCount();
  rh5k::platform::Sleep(30);
  // The unsigned difference stays right if the counter wraps between the two readings: from
  // 0xFFFFFFF0 to 0x10 still gives 32.
  EXPECT_GE(static_cast<DWORD>(rh5k::platform::GetTickCount() - before), 30u);
}

TEST(Clock, LocalTimeFieldsAreInRange) {
  const rh5k::platform::LocalTime t = rh5k::platform::GetLocalTime();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  // The two clocks are read one after the other, so a year's end may fall between them; tm_year
  // counts from 1900.
  EXPECT_NEAR(t.year, local.tm_year + 1900, 1);
  EXPECT_GE(t.month, 1);
  EXPECT_LE(t.month, 12);
  EXPECT_GE(t.day, 1);
  EXPECT_LE(t.day, 31);
  EXPECT_LE(t.hour, 23);
  EXPECT_LE(t.minute, 59);
  // 60 leaves room for a leap second, as std::tm does.
  EXPECT_LE(t.second, 60);
  EXPECT_GE(t.millisecond, 0);
  EXPECT_LE(t.millisecond, 999);
}

class TempFileName : public RootTest {};

TEST_F(TempFileName, CreatesDistinctEmptyFilesNamedByTheirNumber) {
  const std::string dir = rh5k::platform::KnownFolder(rh5k::platform::Folder::Temp);
  // Puts a backslash before each regex metacharacter in the folder, $& being the matched
  // character, so that /tmp/a.b matches literally as /tmp/a\.b. One to four upper-case hex digits
  // must follow the prefix.
  const std::regex pattern(std::regex_replace(dir, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                           R"(/\$([0-9A-F]{1,4})\.tmp)");
  std::set<std::string> names;
  for (int i = 0; i < kTempNames; ++i) {
    std::string path;
    const UINT number = rh5k::platform::GetTempFileName(dir, "$", path);
    ASSERT_NE(number, 0u);
    ASSERT_LE(number, 0xFFFFu);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(path, match, pattern)) << path;
    // The returned number and the name must agree: $1F.tmp has to come with 31.
    EXPECT_EQ(std::stoul(match[1].str(), nullptr, 16), number);
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    names.insert(path);
  }
  // The set drops duplicates, so a single repeated name would leave fewer than 300. The loop
  // deletes no file, so every number stays taken.
  EXPECT_EQ(names.size(), static_cast<std::size_t>(kTempNames));
}

TEST_F(TempFileName, UsesThreeCharactersOfThePrefixAndAcceptsATrailingSlash) {
  std::string path;
  ASSERT_NE(rh5k::platform::GetTempFileName(root_.path() + "/", "Größer", path), 0u);
  // The limit counts characters, not bytes: in UTF-8 "Grö" takes four bytes, and a cut after three
  // would split the ö.
  EXPECT_TRUE(std::filesystem::path(path).filename().string().starts_with("Grö"));
  EXPECT_EQ(std::filesystem::path(path).parent_path(), root_.path());
  EXPECT_FALSE(std::filesystem::path(path).filename().string().starts_with("Größ"));
}

TEST_F(TempFileName, MissingDirectoryFails) {
  // Starts non-empty to prove that a failing call clears the output.
  std::string path = "stale";
  EXPECT_EQ(rh5k::platform::GetTempFileName(root_.file("absent"), "$", path), 0u);
  EXPECT_EQ(rh5k::platform::GetLastError(), rh5k::platform::kErrorPathNotFound);
  EXPECT_TRUE(path.empty());
}

class DeleteFileTest : public RootTest {};

TEST_F(DeleteFileTest, DeletesFilesOnly) {
  std::string path;
  ASSERT_NE(rh5k::platform::GetTempFileName(root_.path(), "del", path), 0u);
  EXPECT_TRUE(rh5k::platform::DeleteFile(path));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(rh5k::platform::DeleteFile(path));
  EXPECT_EQ(rh5k::platform::GetLastError(), rh5k::platform::kErrorFileNotFound);
  // A directory is refused with an error of its own, distinct from that for a missing file, and
  // stays in place.
  EXPECT_FALSE(rh5k::platform::DeleteFile(root_.path()));
  EXPECT_EQ(rh5k::platform::GetLastError(), rh5k::platform::kErrorAccessDenied);
  EXPECT_TRUE(std::filesystem::is_directory(root_.path()));
}

// A null setting stands for an unset variable. The three numbers are compared only when ok is
// true.
struct VersionCase {
  const char* setting;
  bool ok;
  DWORD platformId, major, minor;
};

constexpr VersionCase kVersions[] = {
    {nullptr, true, 2, 10, 0},     {"2.6.1", true, 2, 6, 1},      {"1.4.10", true, 1, 4, 10},
    {"fail", false, 2, 10, 0},     {"garbage", true, 2, 10, 0},   {"2.6", true, 2, 10, 0},
    {"2.6.1.0", true, 2, 10, 0},   {"", true, 2, 10, 0},
};

TEST(OsVersion, DefaultsToNt10AndFollowsTheOverride) {
  for (const VersionCase& c : kVersions) {
    rh5k::test::EnvGuard env;
    env.Set("RH5K_OS_VERSION", c.setting);
    rh5k::platform::OsVersion v{};
    EXPECT_EQ(rh5k::platform::GetOsVersion(v), c.ok) << (c.setting ? c.setting : "unset");
    if (!c.ok) continue;
    EXPECT_EQ(v.platformId, c.platformId);
    EXPECT_EQ(v.major, c.major);
    EXPECT_EQ(v.minor, c.minor);
  }
}

// A new thread starts with success instead of inheriting the caller's error, and the error it sets
// must not reach the caller. The join comes before seen is read, so the two threads never touch it
// at once.
TEST(LastError, IsPerThread) {
  rh5k::platform::SetLastError(rh5k::platform::kErrorInvalidData);
  DWORD seen = 12345;
  std::thread([&] { seen = rh5k::platform::GetLastError(); rh5k::platform::SetLastError(rh5k::platform::kErrorAccessDenied); }).join();
  EXPECT_EQ(seen, rh5k::platform::kErrorSuccess);
  EXPECT_EQ(rh5k::platform::GetLastError(), rh5k::platform::kErrorInvalidData);
}

}  // namespace
