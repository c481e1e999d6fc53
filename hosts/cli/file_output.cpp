/*
 * Replaces a file in one step: the bytes go to a temporary file beside the target, which is synced
 * and then renamed over it, so a reader finds either the old content or the new. On failure the
 * temporary file is removed and the target stays as it was.
 */
#include "hosts/cli/file_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace rh5k::cli {

bool WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                         std::string& error) {
  std::filesystem::path target(path);
  std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : ".";
  // Same directory as the target, because rename cannot cross file systems.
  std::string temp = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  const std::uint8_t* p = bytes.data();
  std::size_t left = bytes.size();
  bool ok = true;
  while (ok && left > 0) {
    ssize_t n = ::write(fd, p, left);
    // A signal arriving before any byte was written is no failure; the same write is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else {
      p += n;
      left -= static_cast<std::size_t>(n);
    }
  }
  int savedErrno = errno;
  // mkstemp creates the file readable by its owner only, so the usual mode is set before the file
  // appears under its final name.
  ok = ok && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
  // Saved now because close and unlink may change errno before the message is built.
  if (!ok) savedErrno = errno;
  ::close(fd);
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    savedErrno = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    error = "cannot write " + path + ": " + std::strerror(savedErrno);
  }
  return ok;
}

}  // namespace rh5k::cli
