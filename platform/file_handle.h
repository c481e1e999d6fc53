// An stdio file that closes itself.
#pragma once
#include <cstdio>
#include <memory>

namespace rh5k::platform {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace rh5k::platform
