// The data root and the folders under it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/folders.h"
#include "platform/types.h"
#include "support/test_root.h"
#include "tests/platform/env_guard.h"

namespace {

using rh5k::test::EnvGuard;
using rh5k::test::TempRoot;

struct FolderCase {
  plat::Folder folder;
  const char* relative;
};

constexpr FolderCase kLayout[] = {
    {plat::Folder::Root, ""},
    {plat::Folder::CommonDocuments, "/Public/Documents"},
    {plat::Folder::Windows, "/Windows"},
    {plat::Folder::System, "/Windows/System32"},
    {plat::Folder::DriverDir, "/Windows/System32/spool/drivers/x64/3"},
    {plat::Folder::WindowsTemp, "/Windows/temp"},
    {plat::Folder::Temp, "/Temp"},
    {plat::Folder::Registry, "/Registry"},
    {plat::Folder::Spool, "/Spool"},
    {plat::Folder::Locks, "/Locks"},
};

TEST(Folders, LayoutUnderTheRootIsCreatedOnFirstUse) {
  TempRoot root;
  for (const FolderCase& c : kLayout) {
    const std::string expected = root.path() + c.relative;
    EXPECT_EQ(plat::KnownFolder(c.folder), expected);
    EXPECT_TRUE(plat::IsDirectory(expected)) << expected;
  }
}

TEST(Folders, RootIsReadFromTheEnvironmentOnEveryCall) {
  TempRoot first;
  const std::string a = plat::DataRoot();
  EXPECT_EQ(a, first.path());
  {
    TempRoot second;
    EXPECT_EQ(plat::KnownFolder(plat::Folder::Spool), second.path() + "/Spool");
  }
  EXPECT_EQ(plat::DataRoot(), first.path());
}

TEST(Folders, FallsBackToTheStateHomeThenToHome) {
  TempRoot scratch;
  EnvGuard env;
  env.Set("RH5K_ROOT", nullptr);
  env.Set("XDG_STATE_HOME", (scratch.path() + "/state/").c_str());
  EXPECT_EQ(plat::DataRoot(), scratch.path() + "/state/rh5k");

  env.Set("XDG_STATE_HOME", "relative/is/ignored");
  env.Set("HOME", (scratch.path() + "/home").c_str());
  EXPECT_EQ(plat::DataRoot(), scratch.path() + "/home/.local/state/rh5k");
  EXPECT_TRUE(plat::IsDirectory(scratch.path() + "/home/.local/state/rh5k"));

  env.Set("XDG_STATE_HOME", "");
  env.Set("RH5K_ROOT", "");  // empty counts as unset
  EXPECT_EQ(plat::DataRoot(), scratch.path() + "/home/.local/state/rh5k");
}

TEST(Folders, RelativeRootIsMadeAbsoluteAndTrailingSlashesDropped) {
  TempRoot scratch;
  const std::string previous = plat::CurrentDirectory();
  ASSERT_EQ(::chdir(scratch.path().c_str()), 0);
  EXPECT_EQ(plat::CurrentDirectory(), std::filesystem::current_path().string());
  {
    EnvGuard env;
    env.Set("RH5K_ROOT", "rel/root//");
    EXPECT_EQ(plat::DataRoot(), scratch.path() + "/rel/root");
  }
  ASSERT_EQ(::chdir(previous.c_str()), 0);
}

TEST(Folders, UnusableRootFailsWithEmptyPaths) {
  TempRoot scratch;
  const std::string file = scratch.path() + "/a-file";
  std::ofstream(file) << "x";
  EnvGuard env;
  env.Set("RH5K_ROOT", file.c_str());
  EXPECT_EQ(plat::DataRoot(), "");
  EXPECT_EQ(plat::KnownFolder(plat::Folder::Temp), "");
  EXPECT_NE(plat::GetLastError(), plat::kErrorSuccess);
}

TEST(Folders, PathAttributes) {
  TempRoot root;
  const std::string file = root.path() + "/f";
  std::ofstream(file) << "x";
  EXPECT_TRUE(plat::PathExists(file));
  EXPECT_FALSE(plat::IsDirectory(file));
  EXPECT_TRUE(plat::IsDirectory(root.path()));
  EXPECT_FALSE(plat::PathExists(root.path() + "/missing"));
  EXPECT_FALSE(plat::PathExists(""));
}

}  // namespace
