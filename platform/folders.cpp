/*
 * Turns environment variables into an absolute root directory, then appends a fixed relative path
 * for the requested folder and creates whatever is missing. KnownFolder calls DataRoot first, so a
 * root that can't be resolved or created stops the lookup before any subfolder is made. Nothing is
 * cached between calls, and failure travels up as an empty string, with the reason left in the
 * last error by the step that failed.
 */
#include "platform/folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/posix_error.h"
#include "platform/types.h"

namespace rh5k::platform {

namespace {

constexpr std::string_view kRootVariable = "RH5K_ROOT";
constexpr std::string_view kStateHomeVariable = "XDG_STATE_HOME";
constexpr std::string_view kAppDirectory = "rh5k";
constexpr std::string_view kDefaultStateHome = ".local/state";
constexpr std::size_t kPasswdBufferBytes = 16u << 10;
constexpr mode_t kDirectoryMode = 0777;
constexpr std::size_t kInitialCwdBytes = 256;

// An unset variable and one set to nothing both give "", so callers treat them alike.
std::string Env(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  return value ? value : "";
}

std::string HomeDirectory() {
  std::string home = Env("HOME");
  if (!home.empty()) return home;
  struct passwd pw {};
  struct passwd* found = nullptr;
  std::vector<char> buffer(kPasswdBufferBytes);
  // getpwuid_r also returns 0 when the user has no entry, so found must be tested too. The strings
  // of pw point into buffer; the returned std::string copies pw_dir before buffer is freed.
  if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && pw.pw_dir)
    return pw.pw_dir;
  return "";
}

// The size test keeps "/" itself: "/a//" becomes "/a", but "/" stays "/".
std::string StripTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string MakeAbsolute(const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  const std::string cwd = CurrentDirectory();
  return cwd.empty() ? "" : cwd + "/" + path;
}

// mkdir -p; true when the path is a directory afterwards.
bool MakeDirectories(const std::string& path) {
  if (IsDirectory(path)) return true;
  // Each prefix that ends before a '/' or at the end of the path is created in turn, parents
  // first: "/a/b" gives "/a", then "/a/b". Starting at 1 skips the leading '/', which would give
  // an empty prefix.
  for (std::size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/') continue;
    const std::string prefix = path.substr(0, pos);
    // EEXIST is normal for the upper levels, and also covers another process creating the same
    // directory first.
    if (::mkdir(prefix.c_str(), kDirectoryMode) != 0 && errno != EEXIST) {
      SetLastErrorFromErrno();
      return false;
    }
  }
  // EEXIST is reported for a plain file as well, so only this check proves that the last level is
  // a directory.
  if (!IsDirectory(path)) {
    SetLastError(kErrorPathNotFound);
    return false;
  }
  return true;
}

std::string_view Subfolder(Folder folder) {
  switch (folder) {
    case Folder::Root:
      return "";
    case Folder::CommonDocuments:
      return "Public/Documents";
    case Folder::Windows:
      return "Windows";
    case Folder::System:
      return "Windows/System32";
    case Folder::DriverDir:
      return "Windows/System32/spool/drivers/x64/3";
    case Folder::WindowsTemp:
      return "Windows/temp";
    case Folder::Temp:
      return "Temp";
    case Folder::Registry:
      return "Registry";
    case Folder::Spool:
      return "Spool";
    case Folder::Locks:
      return "Locks";
  }
  return "";
}

}  // namespace

std::string DataRoot() {
  std::string root = Env(kRootVariable);
  if (root.empty()) {
    std::string stateHome = Env(kStateHomeVariable);
    // The base directory rules ignore a relative XDG_STATE_HOME.
    if (stateHome.empty() || stateHome.front() != '/') {
      const std::string home = HomeDirectory();
      if (home.empty()) {
        SetLastError(kErrorPathNotFound);
        return "";
      }
      stateHome = home + "/" + std::string(kDefaultStateHome);
    }
    root = StripTrailingSlashes(stateHome) + "/" + std::string(kAppDirectory);
  }
  // A relative root variable is resolved against the current directory; if that can't be read,
  // root becomes empty and the next line gives up.
  root = StripTrailingSlashes(MakeAbsolute(root));
  if (root.empty() || !MakeDirectories(root)) return "";
  return root;
}

std::string KnownFolder(Folder folder) {
  const std::string root = DataRoot();
  if (root.empty()) return "";
  const std::string_view sub = Subfolder(folder);
  if (sub.empty()) return root;
  // A root of "/" already ends in the separator; joining as usual would give "//Windows" instead
  // of "/Windows".
  std::string path = root == "/" ? "/" + std::string(sub) : root + "/" + std::string(sub);
  return MakeDirectories(path) ? path : "";
}

std::string CurrentDirectory() {
  std::string buffer(kInitialCwdBytes, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size())) {
      buffer.resize(std::char_traits<char>::length(buffer.c_str()));
      return buffer;
    }
    if (errno != ERANGE) {
      SetLastErrorFromErrno();
      return "";
    }
    // ERANGE means the path did not fit, so the buffer doubles (256, 512, 1024...) and getcwd is
    // tried again.
    buffer.resize(buffer.size() * 2);
  }
}

bool PathExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace rh5k::platform
