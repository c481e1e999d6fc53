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

// Checks which paths the platform layer reports for its data root and the folders below it, and
// whether those directories exist on disk. The table pairs folder ids with suffixes and drives the
// layout test, while the other tests steer the root through environment variables. EnvGuard
// restores those variables when its scope ends, so the scopes and declaration order in the tests
// matter. The working directory is process-wide as well, and the one test that changes it puts it
// back itself.
struct FolderCase {
  rh5k::platform::Folder folder;
  const char* relative;
};

constexpr FolderCase kLayout[] = {
    {rh5k::platform::Folder::Root, ""},
    {rh5k::platform::Folder::CommonDocuments, "/Public/Documents"},
    {rh5k::platform::Folder::Windows, "/Windows"},
    {rh5k::platform::Folder::System, "/Windows/System32"},
    {rh5k::platform::Folder::DriverDir, "/Windows/System32/spool/drivers/x64/3"},
    {rh5k::platform::Folder::WindowsTemp, "/Windows/temp"},
    {rh5k::platform::Folder::Temp, "/Temp"},
    {rh5k::platform::Folder::Registry, "/Registry"},
    {rh5k::platform::Folder::Spool, "/Spool"},
    {rh5k::platform::Folder::Locks, "/Locks"},
};

TEST(Folders, LayoutUnderTheRootIsCreatedOnFirstUse) {
  TempRoot root;
  for (const FolderCase& c : kLayout) {
    // The empty suffix of the first row makes the expected path the root itself, with no slash
    // added.
    const std::string expected = root.path() + c.relative;
    EXPECT_EQ(rh5k::platform::KnownFolder(c.folder), expected);
    // The KnownFolder call above has to come first, because the lookup is what is expected to
    // create the directory.
    EXPECT_TRUE(rh5k::platform::IsDirectory(expected)) << expected;
  }
}

TEST(Folders, RootIsReadFromTheEnvironmentOnEveryCall) {
  TempRoot first;
  const std::string a = rh5k::platform::DataRoot();
  EXPECT_EQ(a, first.path());
  {
    // While this second root is in scope, lookups must follow it. A root remembered from the first
    // call would still give the outer path here.
    TempRoot second;
    EXPECT_EQ(rh5k::platform::KnownFolder(rh5k::platform::Folder::Spool), second.path() + "/Spool");
  }
  EXPECT_EQ(rh5k::platform::DataRoot(), first.path());
}

TEST(Folders, FallsBackToTheStateHomeThenToHome) {
  TempRoot scratch;
  // Declared after scratch, so it is destroyed first and puts the variables back while the
  // temporary root object is still alive.
  EnvGuard env;
  env.Set("RH5K_ROOT", nullptr);
  // The trailing slash must not be doubled: "/state/" has to give "/state/rh5k".
  env.Set("XDG_STATE_HOME", (scratch.path() + "/state/").c_str());
  EXPECT_EQ(rh5k::platform::DataRoot(), scratch.path() + "/state/rh5k");

  // A relative state home is passed over, so the lookup goes on to HOME and appends
  // .local/state/rh5k.
  env.Set("XDG_STATE_HOME", "relative/is/ignored");
  env.Set("HOME", (scratch.path() + "/home").c_str());
  EXPECT_EQ(rh5k::platform::DataRoot(), scratch.path() + "/home/.local/state/rh5k");
  EXPECT_TRUE(rh5k::platform::IsDirectory(scratch.path() + "/home/.local/state/rh5k"));

  // HOME still holds the value set above, so with both other variables empty the result must be
  // the same path as before.
  env.Set("XDG_STATE_HOME", "");
  env.Set("RH5K_ROOT", "");  // empty counts as unset
  EXPECT_EQ(rh5k::platform::DataRoot(), scratch.path() + "/home/.local/state/rh5k");
}

TEST(Folders, RelativeRootIsMadeAbsoluteAndTrailingSlashesDropped) {
  TempRoot scratch;
  // Saved because chdir affects the whole process and would change how later tests resolve
  // relative paths.
  const std::string previous = rh5k::platform::CurrentDirectory();
  ASSERT_EQ(::chdir(scratch.path().c_str()), 0);
  EXPECT_EQ(rh5k::platform::CurrentDirectory(), std::filesystem::current_path().string());
  {
    EnvGuard env;
    env.Set("RH5K_ROOT", "rel/root//");
    EXPECT_EQ(rh5k::platform::DataRoot(), scratch.path() + "/rel/root");
  }
  ASSERT_EQ(::chdir(previous.c_str()), 0);
}

TEST(Folders, UnusableRootFailsWithEmptyPaths) {
  TempRoot scratch;
  const std::string file = scratch.path() + "/a-file";
  // The temporary stream is closed at the end of this statement, so a regular file is in place
  // before it is named as the root. No directory can be created at that path.
  std::ofstream(file) << "x";
  EnvGuard env;
  env.Set("RH5K_ROOT", file.c_str());
  EXPECT_EQ(rh5k::platform::DataRoot(), "");
  EXPECT_EQ(rh5k::platform::KnownFolder(rh5k::platform::Folder::Temp), "");
  EXPECT_NE(rh5k::platform::GetLastError(), rh5k::platform::kErrorSuccess);
}

TEST(Folders, PathAttributes) {
  TempRoot root;
  const std::string file = root.path() + "/f";
  std::ofstream(file) << "x";
  EXPECT_TRUE(rh5k::platform::PathExists(file));
  EXPECT_FALSE(rh5k::platform::IsDirectory(file));
  EXPECT_TRUE(rh5k::platform::IsDirectory(root.path()));
  EXPECT_FALSE(rh5k::platform::PathExists(root.path() + "/missing"));
  // An empty path counts as missing, not as the current directory.
  EXPECT_FALSE(rh5k::platform::PathExists(""));
}

}  // namespace
