// Named mutexes: an exclusive, non-blocking flock on Locks/<name>.lock. Each
// Create opens the file anew, so a second holder in the same process conflicts
// just as one in another process does.
#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstdint>

#include "platform/folders.h"
#include "platform/posix_error.h"
#include "platform/system.h"
#include "platform/unique_fd.h"

namespace rh5k::platform {

namespace {

constexpr std::string_view kLockSuffix = ".lock";
// Encoded names longer than this are cut and completed by a hash of the whole
// name, to stay within the file system's name limit.
constexpr std::size_t kMaxLockStem = 180;
constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;
constexpr mode_t kLockFileMode = 0666;
constexpr std::string_view kHex = "0123456789ABCDEF";

bool IsPlainNameChar(char ch) {
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' ||
         ch == '-' || ch == '.';
}

// Mutex names may hold any character ("Global\\x", "a/b"); the file name keeps
// letters, digits and "_-." and percent-escapes the rest, so distinct names
// never share a lock file. A leading '.' is escaped too: no hidden or "..".
std::string LockFileStem(std::string_view name) {
  std::string stem;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char ch = name[i];
    if (IsPlainNameChar(ch) && !(i == 0 && ch == '.')) {
      stem += ch;
    } else {
      const auto b = static_cast<std::uint8_t>(ch);
      stem += '%';
      stem += kHex[b >> 4];
      stem += kHex[b & 0xF];
    }
  }
  if (stem.size() <= kMaxLockStem) return stem;
  std::uint64_t hash = kFnvOffset;
  for (char ch : name) hash = (hash ^ static_cast<std::uint8_t>(ch)) * kFnvPrime;
  stem.resize(kMaxLockStem);
  stem += '~';
  for (int shift = 60; shift >= 0; shift -= 4) stem += kHex[(hash >> shift) & 0xF];
  return stem;
}

}  // namespace

std::unique_ptr<NamedMutex> NamedMutex::Create(std::string_view name, DWORD& lastError) {
  lastError = kErrorSuccess;
  // An unnamed mutex is private to its creator and never conflicts.
  if (name.empty()) return std::make_unique<NamedMutex>(PassKey{}, -1);
  const std::string dir = KnownFolder(Folder::Locks);
  if (dir.empty()) {
    lastError = kErrorAccessDenied;
    SetLastError(lastError);
    return nullptr;
  }
  const std::string path = dir + "/" + LockFileStem(name) + std::string(kLockSuffix);
  // Read-only suffices for flock, whoever created the file.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, kLockFileMode));
  if (!fd) {
    lastError = kErrorAccessDenied;
    SetLastError(lastError);
    return nullptr;
  }
  int rc;
  do {
    rc = ::flock(fd.get(), LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    lastError = errno == EWOULDBLOCK ? kErrorAlreadyExists : ErrorFromErrno(errno);
    SetLastError(lastError);
    return nullptr;
  }
  return std::make_unique<NamedMutex>(PassKey{}, fd.release());
}

NamedMutex::~NamedMutex() {
  // Closing the descriptor releases the lock; the file stays, as deleting it
  // would race with a process that has just opened it.
  UniqueFd owned(fd_);
}

}  // namespace rh5k::platform
