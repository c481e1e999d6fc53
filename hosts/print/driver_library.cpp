/*
 * Loads a driver's shared library, has it fill its function table through DrvEnableDriver, and
 * serves entries of that table by index. Load hands out an object only when the driver accepted
 * and its table is not empty. The destructor disables the driver before it closes the library, so
 * entries obtained from it must not be called afterwards.
 */
#include "hosts/print/driver_library.h"

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>

#include "platform/folders.h"

namespace rh5k::print {

namespace {

constexpr const char* kDriverFileName = "librh5kdrv.so";

}  // namespace

std::unique_ptr<DriverLibrary> DriverLibrary::Load(const std::string& path, std::string& error) {
  // Kept mapped after dlclose, as a spooler keeps its drivers: what the
  // driver's libraries set up once (syslog ident, library state) stays valid.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle) {
    const char* why = ::dlerror();
    error = "cannot load the driver " + path + ": " + (why ? why : "unknown error");
    return nullptr;
  }
  // The object owns the handle from here on, so the early returns below close the library through
  // its destructor.
  auto library = std::make_unique<DriverLibrary>(PassKey{}, handle, path);
  auto enable = reinterpret_cast<PFN_DrvEnableDriver>(::dlsym(handle, "DrvEnableDriver"));
  if (!enable) {
    error = "the driver " + path + " has no DrvEnableDriver";
    // The constructor leaves the table unset. Clearing it keeps the destructor from looking for
    // DrvDisableDriver in a driver that was never enabled.
    library->table_ = {};
    return nullptr;
  }
  if (!enable(DDI_DRIVER_VERSION_NT5, sizeof(DRVENABLEDATA), &library->table_) ||
      library->table_.pdrvfn == nullptr || library->table_.c == 0) {
    error = "the driver " + path + " refused to be enabled (error " +
            std::to_string(EngGetLastError()) + ")";
    library->table_ = {};
    return nullptr;
  }
  return library;
}

DriverLibrary::~DriverLibrary() {
  if (table_.pdrvfn) {
    if (auto disable = Entry<PFN_DrvDisableDriver>(INDEX_DrvDisableDriver)) disable();
  }
  ::dlclose(handle_);
}

DriverLibrary::RawFn DriverLibrary::RawEntry(ULONG index) const {
  // Searches by iFunc, so the driver may list its functions in whatever order it likes.
  for (ULONG i = 0; i < table_.c; ++i) {
    if (table_.pdrvfn[i].iFunc == index) return table_.pdrvfn[i].pfn;
  }
  return nullptr;
}

std::string DefaultDriverPath() {
  if (const char* env = std::getenv("RH5K_DRIVER"); env && *env) return env;
  std::filesystem::path installed =
      std::filesystem::path(rh5k::platform::KnownFolder(rh5k::platform::Folder::DriverDir)) / kDriverFileName;
  // With an error code, a folder that cannot be examined counts as having no driver instead of
  // throwing.
  std::error_code ec;
  if (std::filesystem::exists(installed, ec)) return installed.string();
  return RH5K_BUILT_DRIVER;
}

}  // namespace rh5k::print
