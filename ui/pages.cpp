#include "ui/pages.h"

#include "ui/page_basic.h"
#include "ui/page_duplex.h"
#include "ui/page_more.h"
#include "ui/page_layout.h"
#include "ui/page_paper.h"
#include "ui/page_watermark.h"

namespace rh5k::ui {

// One line per page part (each declares its Register...Page in its header).
void RegisterPages() {
  RegisterBasicPage();
  RegisterDuplexPage();
  RegisterMorePage();
  RegisterPaperPage();
  RegisterLayoutPage();
  RegisterWatermarkPage();
}

}  // namespace rh5k::ui
