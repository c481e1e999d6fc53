/*
 * Wraps dlopen, dlsym and dlclose around one owned handle, where null stands for a library that is
 * not loaded.
 */
#include "render/loaded_library.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

LoadedLibrary LoadedLibrary::Open(const std::string& path) {
  if (path.empty()) return {};
  return LoadedLibrary(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
}

std::string LoadedLibrary::OwnDirectory() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&LoadedLibrary::OwnDirectory), &info) == 0 || !info.dli_fname)
    return {};
  std::string path = info.dli_fname;
  // A program's own name may come without a directory; its real path has one.
  if (path.find('/') == std::string::npos) {
    char real[PATH_MAX];
    if (!realpath("/proc/self/exe", real)) return {};
    path = real;
  }
  const auto slash = path.rfind('/');
  // For /opt/drv/a.so this gives /opt/drv. A file directly under the root has its slash at index
  // 0, where substr would give an empty string.
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

void* LoadedLibrary::Symbol(const char* name) const {
  return handle_ ? dlsym(handle_, name) : nullptr;
}

void LoadedLibrary::reset() {
  // The handle is cleared as it is closed, so a repeated reset, or the destructor after it, does
  // not close it twice.
  if (handle_) dlclose(std::exchange(handle_, nullptr));
}
