// The language monitor library, loaded once per process as a spooler does.
#pragma once
#include <string>

#include "platform/monitor.h"

namespace rh5k::job_sender {

// The monitor's table, initialised with its registry key; null with a
// message when the library cannot be loaded or refuses.
const rh5k::platform::mon::MonitorFunctions* LoadLanguageMonitor(const std::string& path, std::string& error);

}  // namespace rh5k::job_sender
