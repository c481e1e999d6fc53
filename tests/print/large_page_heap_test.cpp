// A printing program restarts itself once with glibc's large-page tunable; a
// user's own setting of it must win and must not make it restart.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "hosts/print/large_page_heap.h"

namespace {

TEST(LargePageHeapTest, AUsersOwnSettingIsKeptAndNothingRestarts) {
  struct Case {
    const char* name;
    const char* tunables;
  } const cases[] = {
      {"turned off", "glibc.malloc.hugetlb=0"},
      {"on, among others", "glibc.malloc.check=0:glibc.malloc.hugetlb=1"},
  };
  for (const Case& c : cases) {
    // In a child: a restart would replace it, and the exit code says which.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      setenv("GLIBC_TUNABLES", c.tunables, 1);
      char name[] = "not-restarted";
      char* argv[] = {name, nullptr};
      rh5k::print::RestartWithLargePageHeap(argv);
      const char* after = std::getenv("GLIBC_TUNABLES");
      _exit(after && std::strcmp(after, c.tunables) == 0 ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << c.name;
    EXPECT_EQ(WEXITSTATUS(status), 0) << c.name;
  }
}

}  // namespace
