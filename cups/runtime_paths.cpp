/*
 * Fills in environment variables for the data root and the libraries, leaving values that are
 * already set.
 */
#include "cups/runtime_paths.h"

#include <cstdlib>
#include <filesystem>

namespace rh5k::cups {

namespace {

// A variable set to an empty string counts as unset.
void Default(const char* name, const std::filesystem::path& value, bool mustExist) {
  if (const char* set = std::getenv(name); set && *set) return;
  std::error_code ec;
  // With `ec` a failed check does not throw; it counts as absent.
  if (mustExist && !std::filesystem::exists(value, ec)) return;
  ::setenv(name, value.c_str(), 1);
}

}  // namespace

void SetInstalledPaths() {
  Default("RH5K_ROOT", RH5K_CUPS_DATA_ROOT, false);
  Default("RH5K_DRIVER", std::filesystem::path(RH5K_CUPS_LIBDIR) / "librh5kdrv.so", true);
  Default("RH5K_QORALM", std::filesystem::path(RH5K_CUPS_LIBDIR) / "libQORALM.so", true);
}

}  // namespace rh5k::cups
