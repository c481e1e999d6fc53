#include "render/loaded_library.h"

#include <dlfcn.h>

LoadedLibrary LoadedLibrary::Open(const std::string& path) {
  return LoadedLibrary(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
}

void* LoadedLibrary::Symbol(const char* name) const {
  return handle_ ? dlsym(handle_, name) : nullptr;
}

void LoadedLibrary::reset() {
  if (handle_) dlclose(std::exchange(handle_, nullptr));
}
