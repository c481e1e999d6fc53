#include "ui/pages.h"

#include "ui/page_basic.h"
#include "ui/page_duplex.h"
#include "ui/page_more.h"
#include "ui/page_layout.h"
#include "ui/page_paper.h"

namespace rh5k::ui {

// One line per page part (each declares its Register...Page in its header).
void RegisterPages() {
  RegisterBasicPage();
  RegisterDuplexPage();
  RegisterMorePage();
  RegisterPaperPage();
  RegisterLayoutPage();
}

}  // namespace rh5k::ui
