#include "hosts/print/large_page_heap.h"

#include <gnu/libc-version.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace rh5k::print {

namespace {

constexpr const char* kTunables = "GLIBC_TUNABLES";
constexpr const char* kHugeTlb = "glibc.malloc.hugetlb";
constexpr const char* kHugeTlbOn = "glibc.malloc.hugetlb=1";
constexpr const char* kThpMode = "/sys/kernel/mm/transparent_hugepage/enabled";
constexpr const char* kSelf = "/proc/self/exe";
// The release whose malloc first knew the tunable.
constexpr int kTunableMajor = 2;
constexpr int kTunableMinor = 35;

// With "[always]" every large mapping gets large pages anyway, with
// "[never]" none does: only "[madvise]" waits for malloc to ask.
bool KernelWaitsToBeAsked() {
  std::ifstream in(kThpMode);
  std::string mode;
  std::getline(in, mode);
  return mode.find("[madvise]") != std::string::npos;
}

bool MallocKnowsTheTunable() {
  int major = 0, minor = 0;
  if (std::sscanf(gnu_get_libc_version(), "%d.%d", &major, &minor) != 2) return false;
  return major > kTunableMajor || (major == kTunableMajor && minor >= kTunableMinor);
}

}  // namespace

bool AskForLargePageHeap() {
  const char* current = std::getenv(kTunables);
  if (current && std::strstr(current, kHugeTlb)) return false;  // decided already, by us or the user
  if (!MallocKnowsTheTunable() || !KernelWaitsToBeAsked()) return false;
  const std::string value = current && *current ? std::string(current) + ":" + kHugeTlbOn : kHugeTlbOn;
  return setenv(kTunables, value.c_str(), 1) == 0;
}

void RestartWithLargePageHeap(char** argv) {
  const char* current = std::getenv(kTunables);
  const std::string before = current ? current : "";
  const bool hadTunables = current != nullptr;
  if (!AskForLargePageHeap()) return;
  execv(kSelf, argv);
  // Not restarted: go on as we are, with the environment as it was.
  if (hadTunables)
    setenv(kTunables, before.c_str(), 1);
  else
    unsetenv(kTunables);
}

}  // namespace rh5k::print
