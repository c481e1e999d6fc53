// Many writers, threads and processes, on one file: no update is lost.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/profile.h"
#include "support/test_root.h"
#include "tests/platform/file_util.h"

namespace {

using rh5k::test::kUtf16Bom;
using rh5k::test::ReadBytes;
using rh5k::test::RootTest;

// Runs several processes with several threads each against one profile file, then checks that each
// writer's final value is there. The parent forks its children first and then acts as writer
// process 0 itself. RunWriters gives each thread a key of its own plus one key shared by all, so
// an update lost in a read-modify-write race would show as a missing or old entry. With these
// numbers, 4 x 3 threads make 25 rounds of two writes, 600 in total.
constexpr int kProcesses = 4;
constexpr int kThreadsPerProcess = 3;
constexpr int kWritesPerThread = 25;
constexpr int kChildFailed = 3;

std::string KeyOf(int process, int thread) {
  return "p" + std::to_string(process) + "t" + std::to_string(thread);
}

// Each thread rewrites its own key again and again; returns false on any failure.
bool RunWriters(const std::string& file, int process) {
  std::vector<std::thread> threads;
  // Holds char and not bool because vector<bool> packs its elements into shared bits. Here each
  // thread writes a separate object, so no lock is needed.
  std::vector<char> ok(kThreadsPerProcess, 1);
  for (int t = 0; t < kThreadsPerProcess; ++t) {
    // The thread number is captured by value since the loop changes it. The rest is captured by
    // reference, which holds because the threads are joined before this function returns.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kWritesPerThread; ++i) {
        // A shared key too, so writers also collide on the same line.
        if (!rh5k::platform::WritePrivateProfileString("Shared", KeyOf(process, t), "v" + std::to_string(i), file) ||
            !rh5k::platform::WritePrivateProfileString("Shared", "last writer", KeyOf(process, t), file))
          ok[t] = 0;
      }
    });
  }
  // The results may be read only after all threads have finished.
  for (auto& thread : threads) thread.join();
  for (char good : ok)
    if (!good) return false;
  return true;
}

class ProfileConcurrency : public RootTest {};

TEST_F(ProfileConcurrency, ProcessesAndThreadsLoseNoUpdate) {
  const std::string file = root_.file("shared.ini");
  std::vector<pid_t> children;
  // Starts at 1 because number 0 belongs to the parent. The forks come before the parent starts
  // its own threads, so no child is copied from a multithreaded state.
  for (int p = 1; p < kProcesses; ++p) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) ::_exit(RunWriters(file, p) ? 0 : kChildFailed);
    children.push_back(pid);
  }
  EXPECT_TRUE(RunWriters(file, 0));
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  // Rounds run from 0 to 24, so each key must end at "v24".
  const std::string last = "v" + std::to_string(kWritesPerThread - 1);
  const auto entries = rh5k::platform::GetPrivateProfileSection("Shared", file);
  // 4 x 3 own keys plus "last writer" make 13 entries. Rewriting a key must not add a second line.
  EXPECT_EQ(entries.size(), static_cast<std::size_t>(kProcesses * kThreadsPerProcess + 1));
  for (int p = 0; p < kProcesses; ++p) {
    for (int t = 0; t < kThreadsPerProcess; ++t) {
      std::string out;
      rh5k::platform::GetPrivateProfileString("Shared", KeyOf(p, t), "", out, 64, file);
      EXPECT_EQ(out, last) << KeyOf(p, t);
    }
  }
  EXPECT_TRUE(ReadBytes(file).starts_with(kUtf16Bom));
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(root_.path())) ++files;
  EXPECT_EQ(files, 2u);  // the file and its lock file, no temporaries
}

}  // namespace
