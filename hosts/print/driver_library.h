// A printer graphics driver loaded from its shared library: the function
// table it hands the engine, looked up by engine function index.
#pragma once
#include <memory>
#include <string>

#include "platform/ddi.h"

namespace rh5k::print {

class DriverLibrary {
 public:
  // Loads path, enables the driver and checks its table. Null with a
  // message in error when the library cannot be loaded, lacks
  // DrvEnableDriver, or refuses to be enabled.
  static std::unique_ptr<DriverLibrary> Load(const std::string& path, std::string& error);
  ~DriverLibrary();  // DrvDisableDriver, then unloads
  DriverLibrary(const DriverLibrary&) = delete;
  DriverLibrary& operator=(const DriverLibrary&) = delete;

  // The entry of the table at index, cast to its type; null when absent.
  template <typename Fn>
  Fn Entry(ULONG index) const {
    return reinterpret_cast<Fn>(RawEntry(index));
  }

  const std::string& path() const { return path_; }

 private:
  struct PassKey {};

 public:
  DriverLibrary(PassKey, void* handle, std::string path) : handle_(handle), path_(std::move(path)) {}

 private:
  using RawFn = void (*)();
  RawFn RawEntry(ULONG index) const;

  void* handle_;
  std::string path_;
  DRVENABLEDATA table_;
};

// Where the driver library is: $RH5K_DRIVER, else librh5kdrv.so in the
// data root's printer-driver folder if present, else the one of this build.
std::string DefaultDriverPath();

}  // namespace rh5k::print
