// Small system services: time, sleeping, named mutexes across processes, unique
// temporary file names, the locale's country code.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace rh5k::platform {

// Milliseconds since an arbitrary start (CLOCK_MONOTONIC), wrapping at 2^32.
DWORD GetTickCount();
void Sleep(DWORD milliseconds);

// Local wall-clock time with milliseconds, as the modules format it.
struct LocalTime {
  int year, month, day, hour, minute, second, millisecond;
};
LocalTime GetLocalTime();

// A named mutex across processes: an exclusive flock on Locks/<name>.lock.
// Creating one that another holder owns fails with kErrorAlreadyExists, as a
// second CreateMutex of the same name reports; the caller sleeps and retries.
class NamedMutex {
 public:
  // Returns null with lastError set when the name is held elsewhere
  // (kErrorAlreadyExists) or the lock file cannot be opened (kErrorAccessDenied).
  static std::unique_ptr<NamedMutex> Create(std::string_view name, DWORD& lastError);
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

 private:
  // Lets Create build instances with std::make_unique while nobody else can.
  struct PassKey {
    explicit PassKey() = default;
  };

 public:
  NamedMutex(PassKey, int fd) : fd_(fd) {}

 private:
  explicit NamedMutex(int fd) : fd_(fd) {}
  int fd_;
};

// GetTempFileName with unique number 0: creates an empty file
// <dir>/<prefix><1-4 hex digits>.tmp that did not exist before and returns its
// number (nonzero) with the path in out; 0 on failure with the last error set.
UINT GetTempFileName(const std::string& dir, std::string_view prefix, std::string& out);

// The international dialling code of the user's country, from the territory of
// LC_PAPER, then LC_TELEPHONE, LC_ALL and LANG (for example "en_US.UTF-8" -> 1,
// "de_DE" -> 49). RH5K_COUNTRY (a number) overrides. -1 when no territory is set
// or it is unknown.
int LocaleCountryCode();

// Deletes a file (DeleteFile): true on success, last error set otherwise.
bool DeleteFile(const std::string& path);

}  // namespace rh5k::platform

namespace rh5k::platform {

// What GetVersionEx reports here: an NT-family system, version 10.0.
struct OsVersion {
  DWORD platformId;  // 2 = NT family
  DWORD major;
  DWORD minor;
};
// Fails (false) only when RH5K_OS_VERSION is set to "fail", which tests use;
// RH5K_OS_VERSION="platform.major.minor" reports another version.
bool GetOsVersion(OsVersion& out);

// Physical memory available for new allocations without swapping, in MB
// (MemAvailable of /proc/meminfo). RH5K_MEMAVAILABLE_MB (a decimal number)
// overrides it, so the memory-dependent choices can be tried on any machine.
// -1 when it cannot be read.
long AvailablePhysicalMemoryMB();

}  // namespace rh5k::platform
