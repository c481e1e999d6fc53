/*
 * Creates a unique directory and points RH5K_ROOT at it for the object's lifetime, then restores
 * the earlier environment and deletes the tree.
 */
#include "support/test_root.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace rh5k::test {

TempRoot::TempRoot() {
  std::string pattern = (std::filesystem::temp_directory_path() / "rh5k-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) std::abort();
  path_ = pattern;
  if (const char* old = std::getenv("RH5K_ROOT")) {
    previous_ = old;
    hadPrevious_ = true;
  }
  ::setenv("RH5K_ROOT", path_.c_str(), 1);
}

TempRoot::~TempRoot() {
  if (hadPrevious_)
    ::setenv("RH5K_ROOT", previous_.c_str(), 1);
  else
    ::unsetenv("RH5K_ROOT");
  // Filesystem errors land in ec instead of throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace rh5k::test
