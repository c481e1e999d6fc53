#include "ui/pages.h"

namespace rh5k::ui {

// One line per page part (each declares its Register...Page in its header).
void RegisterPages() {}

}  // namespace rh5k::ui
