// GetTempFileName and DeleteFile.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "platform/folders.h"
#include "platform/posix_error.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/unique_fd.h"

namespace rh5k::platform {

namespace {

constexpr UINT kMaxUnique = 0xFFFF;    // four hex digits
constexpr std::size_t kPrefixChars = 3;  // the system uses the first three
constexpr std::string_view kTempExtension = ".tmp";
constexpr mode_t kTempFileMode = 0666;
constexpr std::uint32_t kPidMixer = 2654435761u;  // Knuth's multiplicative hash

// Counts characters, not bytes, so a UTF-8 prefix is not cut inside a sequence. A malformed byte
// counts as one character, and a shorter string comes back whole.
std::string_view LeadingChars(std::string_view s, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < count && pos < s.size(); ++n) pos += text::DecodeUtf8At(s, pos).length;
  return s.substr(0, pos);
}

// Takes the lowest digit first and puts each next one in front: 0x1A3 grows as "3", "A3", "1A3".
std::string Hex(UINT value) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string out;
  do {
    out.insert(out.begin(), kHex[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  return out;
}

// A start that differs between processes and between calls, so concurrent
// callers seldom probe the same names.
UINT StartNumber() {
  static std::atomic<std::uint32_t> calls{0};
  struct timespec ts {};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  // The call counter sets apart calls of one process that read the same clock value.
  const std::uint32_t mix = static_cast<std::uint32_t>(ts.tv_nsec) ^ static_cast<std::uint32_t>(ts.tv_sec) ^
                            (static_cast<std::uint32_t>(::getpid()) * kPidMixer) ^ (calls++ * kPidMixer);
  // The remainder is 0 to 65534, so the result is 1 to 65535 and never 0, which GetTempFileName
  // returns for failure.
  return mix % kMaxUnique + 1;
}

}  // namespace

UINT GetTempFileName(const std::string& dir, std::string_view prefix, std::string& out) {
  out.clear();
  std::string base = dir;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (base.empty() || !IsDirectory(base)) {
    SetLastError(kErrorPathNotFound);
    return 0;
  }
  if (base != "/") base += '/';
  base += LeadingChars(prefix, kPrefixChars);
  UINT number = StartNumber();
  for (UINT tried = 0; tried < kMaxUnique; ++tried) {
    const std::string path = base + Hex(number) + std::string(kTempExtension);
    // O_EXCL makes the test for an existing name and the creation one step, so two callers cannot
    // both get the same file.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kTempFileMode));
    if (fd) {
      out = path;
      return number;
    }
    // Only a taken name is worth another number; other errors end the search at once.
    if (errno != EEXIST) {
      SetLastErrorFromErrno();
      return 0;
    }
    // Steps 65535 on to 1, so the loop tries each number once from whatever start.
    number = number % kMaxUnique + 1;
  }
  SetLastError(kErrorFileExists);
  return 0;
}

bool DeleteFile(const std::string& path) {
  if (path.empty()) {
    SetLastError(kErrorPathNotFound);
    return false;
  }
  if (::unlink(path.c_str()) != 0) {
    SetLastErrorFromErrno();
    return false;
  }
  return true;
}

}  // namespace rh5k::platform
