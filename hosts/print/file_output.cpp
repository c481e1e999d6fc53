/*
 * Writes a file from memory or from another file by way of a temporary one that takes the final
 * name only when complete. Both public functions pass ReplaceAtomically a callback that fills the
 * open descriptor; it does the flushing, renaming and cleaning up.
 */
#include "hosts/print/file_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace rh5k::print {

namespace {

constexpr std::size_t kCopyChunk = std::size_t{1} << 20;

bool WriteAll(int fd, const std::uint8_t* p, std::size_t left) {
  while (left > 0) {
    // A write may take fewer bytes than asked, so the loop goes on from where it stopped; an
    // interrupted call is simply repeated.
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// Fills a temporary file beside path, then renames it over path; on any
// failure the temporary file goes and path is untouched.
bool ReplaceAtomically(const std::string& path, const std::function<bool(int fd)>& fill,
                       std::string& error) {
  std::filesystem::path target(path);
  std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : ".";
  // The temporary file sits in the target's own folder because rename cannot cross file systems.
  // For out/job.prn the pattern is out/.job.prn.XXXXXX, whose last six characters mkstemp
  // replaces.
  std::string temp = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  bool ok = fill(fd);
  int savedErrno = errno;
  // mkstemp creates the file readable by its owner alone, hence the new mode. The data is synced
  // before the rename so that the final name does not reach the disk ahead of the contents.
  ok = ok && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
  if (!ok && savedErrno == 0) savedErrno = errno;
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

}  // namespace

bool WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                         std::string& error) {
  return ReplaceAtomically(
      path, [&](int fd) { return WriteAll(fd, bytes.data(), bytes.size()); }, error);
}

bool CopyFileAtomically(const std::string& source, const std::string& path, std::string& error) {
  int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    error = "cannot read " + source + ": " + std::strerror(errno);
    return false;
  }
  auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kCopyChunk);
  bool ok = ReplaceAtomically(
      path,
      [&](int fd) {
        for (;;) {
          ssize_t n = ::read(in, buffer.get(), kCopyChunk);
          if (n < 0 && errno == EINTR) continue;
          if (n < 0) return false;
          // A read of zero bytes is the end of the source, so an empty file is copied as an empty
          // file.
          if (n == 0) return true;
          if (!WriteAll(fd, buffer.get(), static_cast<std::size_t>(n))) return false;
        }
      },
      error);
  ::close(in);
  return ok;
}

}  // namespace rh5k::print
