#include "ui/pages.h"

#include "ui/page_watermark.h"

namespace rh5k::ui {

// One line per page part (each declares its Register...Page in its header).
void RegisterPages() {
  RegisterWatermarkPage();
}

}  // namespace rh5k::ui
