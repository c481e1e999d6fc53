// The status dialog as a desktop window.
#pragma once
#include <memory>

#include "statusmon/display.h"

namespace rh5k::statusmon_host {

// A window display when a desktop (X11 or Wayland) can be reached; null
// otherwise, and the monitor then runs on the terminal.
std::unique_ptr<rh5k::statusmon::Display> MakeGtkDisplay();

}  // namespace rh5k::statusmon_host
