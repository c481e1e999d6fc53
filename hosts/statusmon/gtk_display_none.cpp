// Built without GTK: no desktop window.
#include "hosts/statusmon/gtk_display.h"

namespace rh5k::statusmon_host {

std::unique_ptr<rh5k::statusmon::Display> MakeGtkDisplay() { return nullptr; }

}  // namespace rh5k::statusmon_host
