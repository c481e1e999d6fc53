#include "platform/ini_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string_view>

#include "platform/posix_error.h"
#include "platform/types.h"
#include "platform/unique_fd.h"

namespace rh5k::platform::ini {

namespace {

constexpr std::size_t kReadChunkBytes = 64u << 10;
constexpr int kMaxTempNameAttempts = 100;
// Longest file name used as is in companion names; longer ones are hashed so
// ".<name>.<pid>.<n>.tmp" stays within the file system's name limit.
constexpr std::size_t kMaxCompanionStem = 200;
constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kPermissionBits = 07777;
constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

struct PathParts {
  std::string dir;
  std::string name;
};

PathParts SplitPath(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  if (slash == 0) return {"/", path.substr(1)};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

std::string CompanionStem(const std::string& name) {
  if (name.size() <= kMaxCompanionStem) return name;
  std::uint64_t hash = kFnvOffset;
  for (char ch : name) hash = (hash ^ static_cast<std::uint8_t>(ch)) * kFnvPrime;
  constexpr std::string_view kHex = "0123456789abcdef";
  std::string out;
  for (int shift = 60; shift >= 0; shift -= 4) out += kHex[(hash >> shift) & 0xF];
  return out;
}

std::string Companion(const PathParts& parts, std::string_view suffix) {
  std::string out = parts.dir;
  if (out != "/") out += '/';
  out += '.';
  out += CompanionStem(parts.name);
  out += suffix;
  return out;
}

struct FileContent {
  bool exists = false;
  bool truncated = false;
  mode_t mode = 0;
  std::string bytes;
};

// False with the last error set when the file exists but cannot be read.
bool ReadWhole(const std::string& path, FileContent& out) {
  // O_NONBLOCK: a FIFO put in the file's place must not stall the reader.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) {
    if (errno == ENOENT) return true;
    SetLastErrorFromErrno();
    return false;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    SetLastErrorFromErrno();
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    SetLastError(kErrorAccessDenied);
    return false;
  }
  out.exists = true;
  out.mode = st.st_mode;
  std::string chunk(kReadChunkBytes, '\0');
  while (out.bytes.size() < kMaxFileBytes) {
    const std::size_t want = std::min(chunk.size(), kMaxFileBytes - out.bytes.size());
    const ssize_t got = ::read(fd.get(), chunk.data(), want);
    if (got < 0) {
      if (errno == EINTR) continue;
      SetLastErrorFromErrno();
      return false;
    }
    if (got == 0) return true;
    out.bytes.append(chunk.data(), static_cast<std::size_t>(got));
  }
  char probe = 0;
  out.truncated = ::read(fd.get(), &probe, 1) > 0;
  return true;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t done = ::write(fd, bytes.data(), bytes.size());
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(done));
  }
  return true;
}

// Removes a temporary file unless it was renamed into place.
class TempFileGuard {
 public:
  explicit TempFileGuard(std::string path) : path_(std::move(path)) {}
  ~TempFileGuard() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TempFileGuard(const TempFileGuard&) = delete;
  TempFileGuard& operator=(const TempFileGuard&) = delete;
  void release() { path_.clear(); }

 private:
  std::string path_;
};

bool ReplaceAtomically(const std::string& path, const PathParts& parts, std::string_view bytes,
                       const FileContent& old) {
  static std::atomic<unsigned> counter{0};
  UniqueFd fd;
  std::string temp;
  for (int attempt = 0; attempt < kMaxTempNameAttempts && !fd; ++attempt) {
    temp = Companion(parts, "." + std::to_string(::getpid()) + "." + std::to_string(counter++) + ".tmp");
    fd = UniqueFd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode));
    if (!fd && errno != EEXIST) {
      SetLastErrorFromErrno();
      return false;
    }
  }
  if (!fd) {
    SetLastError(kErrorFileExists);
    return false;
  }
  TempFileGuard guard(temp);
  // Keep the original's permissions; a failure only leaves the default ones.
  if (old.exists) (void)::fchmod(fd.get(), old.mode & kPermissionBits);
  if (!WriteAll(fd.get(), bytes) || ::fsync(fd.get()) != 0 || !fd.close()) {
    SetLastErrorFromErrno();
    return false;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    SetLastErrorFromErrno();
    return false;
  }
  guard.release();
  // Make the rename itself durable; a failure here loses nothing already written.
  UniqueFd dir(::open(parts.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir) (void)::fsync(dir.get());
  return true;
}

}  // namespace

std::optional<Document> Load(const std::string& path) {
  FileContent content;
  if (!ReadWhole(path, content)) return std::nullopt;
  if (!content.exists) {
    SetLastError(kErrorFileNotFound);
    return std::nullopt;
  }
  return Document::Parse(content.bytes);
}

bool Update(const std::string& path, const std::function<EditResult(Document&)>& edit) {
  if (path.empty()) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  const PathParts parts = SplitPath(path);
  if (parts.name.empty()) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  // Read-only suffices for flock, so a lock file another user created (with
  // that user's umask) still serves everyone who may read it.
  UniqueFd lock(::open(Companion(parts, ".lock").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, kNewFileMode));
  if (!lock) {
    SetLastError(errno == ENOENT ? kErrorPathNotFound : ErrorFromErrno(errno));
    return false;
  }
  while (::flock(lock.get(), LOCK_EX) != 0) {
    if (errno != EINTR) {
      SetLastErrorFromErrno();
      return false;
    }
  }
  FileContent content;
  if (!ReadWhole(path, content)) return false;
  if (content.truncated) {
    SetLastError(kErrorInvalidData);
    return false;
  }
  // A read-only file stays as it is, as the system refuses to write it.
  if (content.exists && ::access(path.c_str(), W_OK) != 0) {
    SetLastErrorFromErrno();
    return false;
  }
  Document doc = content.exists ? Document::Parse(content.bytes) : Document();
  switch (edit(doc)) {
    case EditResult::kFailed:
      return false;
    case EditResult::kUnchanged:
      return true;
    case EditResult::kChanged:
      break;
  }
  return ReplaceAtomically(path, parts, doc.Serialize(), content);
}

}  // namespace rh5k::platform::ini
