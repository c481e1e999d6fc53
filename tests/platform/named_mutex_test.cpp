// Named mutexes within a process and across processes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/system.h"
#include "support/test_root.h"

namespace {

using rh5k::test::RootTest;

// Checks that a named mutex has one holder at a time, both inside a process and between processes,
// and that each name maps to its own file in the Locks folder. Create returns a null pointer and
// an error code when the name is taken, and destroying the returned object releases it. The
// cross-process tests fork children, which report back through exit codes or pipes and leave with
// _exit so that they never run the rest of the test program.
constexpr char kName[] = "MISC_GetPathName";
// The three codes are nonzero, so a child that ends with a plain 0 matches none of them.
constexpr int kChildSawItHeld = 10;
constexpr int kChildGotIt = 11;
constexpr int kChildOther = 12;

// Runs in a forked child: tries the mutex and reports the outcome as exit code.
[[noreturn]] void TryInChild(const char* name) {
  DWORD error = 0;
  auto mutex = rh5k::platform::NamedMutex::Create(name, error);
  // Only "already exists" counts as held. A null result with another error ends as kChildOther, so
  // an unrelated failure cannot pass for a refusal.
  if (!mutex && error == rh5k::platform::kErrorAlreadyExists) ::_exit(kChildSawItHeld);
  ::_exit(mutex ? kChildGotIt : kChildOther);
}

// Forks a child for one attempt and waits for it. TryInChild does not return, so the lines after
// the call run in the parent alone.
int ChildResult(const char* name) {
  const pid_t pid = ::fork();
  if (pid == 0) TryInChild(name);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by a signal has no exit code. The -1 given for it equals none of the codes
  // above.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class NamedMutexTest : public RootTest {};

TEST_F(NamedMutexTest, SecondHolderInTheSameProcessIsRefused) {
  // Starts at a value that is not success, to show that Create sets the error on success too.
  DWORD error = 99;
  auto first = rh5k::platform::NamedMutex::Create(kName, error);
  ASSERT_TRUE(first);
  EXPECT_EQ(error, rh5k::platform::kErrorSuccess);
  auto second = rh5k::platform::NamedMutex::Create(kName, error);
  EXPECT_FALSE(second);
  EXPECT_EQ(error, rh5k::platform::kErrorAlreadyExists);
  auto other = rh5k::platform::NamedMutex::Create("another name", error);
  EXPECT_TRUE(other);
  // Releasing the first holder must make the name available again at once.
  first.reset();
  EXPECT_TRUE(rh5k::platform::NamedMutex::Create(kName, error));
}

TEST_F(NamedMutexTest, HeldAcrossProcesses) {
  DWORD error = 0;
  auto held = rh5k::platform::NamedMutex::Create(kName, error);
  ASSERT_TRUE(held);
  // The child inherits a copy of held through fork, but _exit skips its destructor, so the attempt
  // does not disturb the parent's hold.
  EXPECT_EQ(ChildResult(kName), kChildSawItHeld);
  held.reset();
  EXPECT_EQ(ChildResult(kName), kChildGotIt);
}

TEST_F(NamedMutexTest, ReleasedWhenTheHoldingProcessEnds) {
  // Two pipes keep the processes in step: toParent reports that the child has tried the mutex, and
  // toChild keeps the child alive until the parent has seen the name refused. Index 0 is the
  // reading end, index 1 the writing end.
  int toParent[2];
  int toChild[2];
  ASSERT_EQ(::pipe(toParent), 0);
  ASSERT_EQ(::pipe(toChild), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    DWORD error = 0;
    auto mutex = rh5k::platform::NamedMutex::Create(kName, error);
    const char ready = mutex ? 'y' : 'n';
    (void)!::write(toParent[1], &ready, 1);
    char go = 0;
    (void)!::read(toChild[0], &go, 1);
    ::_exit(0);  // without releasing: the process end must do it
  }
  char ready = 0;
  // Blocks until the child has reported. Without this wait the parent could take the name first.
  ASSERT_EQ(::read(toParent[0], &ready, 1), 1);
  ASSERT_EQ(ready, 'y');
  DWORD error = 0;
  EXPECT_FALSE(rh5k::platform::NamedMutex::Create(kName, error));
  EXPECT_EQ(error, rh5k::platform::kErrorAlreadyExists);
  const char go = 'g';
  // This byte lets the child exit. The wait that follows makes sure the process is gone before the
  // name is tried again.
  ASSERT_EQ(::write(toChild[1], &go, 1), 1);
  ::waitpid(pid, nullptr, 0);
  for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) ::close(fd);
  EXPECT_TRUE(rh5k::platform::NamedMutex::Create(kName, error));
}

TEST_F(NamedMutexTest, AnyNameStaysInsideTheLocksFolder) {
  // "a/b" and "a_b" are both listed because replacing the slash with an underscore would give them
  // the same file name.
  const char* names[] = {"../escape", "a/b", "a_b", "..", ".", "Global\\x", "名前"};
  // All mutexes stay held during the loop, so two names sharing a lock would show up as a refusal.
  std::vector<std::unique_ptr<rh5k::platform::NamedMutex>> held;
  for (const char* name : names) {
    DWORD error = 0;
    held.push_back(rh5k::platform::NamedMutex::Create(name, error));
    EXPECT_TRUE(held.back()) << name;  // distinct names never share a lock
  }
  std::size_t lockFiles = 0;
  for (const auto& entry : std::filesystem::directory_iterator(root_.file("Locks"))) {
    EXPECT_TRUE(entry.path().filename().string().ends_with(".lock"));
    EXPECT_NE(entry.path().filename().string().front(), '.');
    ++lockFiles;
  }
  // One file per name, seven in all, confirms that no lock was placed elsewhere.
  EXPECT_EQ(lockFiles, std::size(names));
  std::size_t rootEntries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(root_.path())) ++rootEntries;
  EXPECT_EQ(rootEntries, 1u);  // only Locks
}

TEST_F(NamedMutexTest, VeryLongNamesStayDistinct) {
  // The two names are 401 characters long and differ only in the last one, so cutting them to a
  // usual file name limit of 255 bytes would make them equal.
  const std::string base(400, 'n');
  DWORD error = 0;
  auto a = rh5k::platform::NamedMutex::Create(base + "a", error);
  auto b = rh5k::platform::NamedMutex::Create(base + "b", error);
  EXPECT_TRUE(a);
  EXPECT_TRUE(b);
  // The first mutex is still held, so the same long name must lead to the same lock again.
  EXPECT_FALSE(rh5k::platform::NamedMutex::Create(base + "a", error));
}

}  // namespace
