/*
 * Finds the language monitor's shared library, loads it and hands out its function table. The path
 * comes from the environment or from the build, and a static map keyed by that path makes later
 * calls return the same table without starting the monitor again. One mutex covers both the lookup
 * and the load, so two threads asking at once cannot initialise it twice.
 */
#include "hosts/job_sender/monitor_library.h"

#include <dlfcn.h>

#include <cstdlib>
#include <map>
#include <mutex>

#include "hosts/job_sender/job_sender.h"

namespace rh5k::job_sender {

namespace {

// Where a spooler keeps a monitor's settings.
constexpr const char* kMonitorRegistryPath = "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\QORALM";

}  // namespace

std::string MonitorLibraryPath() {
  if (const char* env = std::getenv("RH5K_QORALM"); env && *env) return env;
  return RH5K_BUILT_QORALM;
}

const rh5k::platform::mon::MonitorFunctions* LoadLanguageMonitor(const std::string& path, std::string& error) {
  static std::mutex lock;
  static std::map<std::string, const rh5k::platform::mon::MonitorFunctions*> loaded;
  std::lock_guard<std::mutex> hold(lock);
  if (const auto it = loaded.find(path); it != loaded.end()) return it->second;
  // Stays mapped for the life of the process, as in a spooler: the monitor
  // keeps its state (ports, the one document in progress) between jobs.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle) {
    // dlerror may return null, and appending a null pointer to a std::string is undefined, hence
    // the fallback text.
    const char* why = ::dlerror();
    error = "cannot load the language monitor " + path + ": " + (why ? why : "unknown error");
    return nullptr;
  }
  auto init = reinterpret_cast<rh5k::platform::mon::InitializePrintMonitorFn>(
      ::dlsym(handle, rh5k::platform::mon::kInitializePrintMonitorName));
  if (!init) {
    error = "the language monitor " + path + " has no " + rh5k::platform::mon::kInitializePrintMonitorName;
    return nullptr;
  }
  const rh5k::platform::mon::MonitorTable* table = init(kMonitorRegistryPath);
  if (!table || table->size != rh5k::platform::mon::kMonitorTableSize || !table->functions.pfnOpenPortEx ||
      !table->functions.pfnStartDocPort || !table->functions.pfnWritePort ||
      !table->functions.pfnEndDocPort || !table->functions.pfnClosePort) {
    error = "the language monitor " + path + " refused to start";
    return nullptr;
  }
  // Stored after the checks have passed, so a failed load is tried afresh on the next call. The
  // pointer leads into the library's own table.
  loaded[path] = &table->functions;
  return &table->functions;
}

}  // namespace rh5k::job_sender
