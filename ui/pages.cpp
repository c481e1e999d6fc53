#include "ui/pages.h"

#include "ui/page_layout.h"
#include "ui/page_paper.h"

namespace rh5k::ui {

// One line per page part (each declares its Register...Page in its header).
void RegisterPages() {
  RegisterPaperPage();
  RegisterLayoutPage();
}

}  // namespace rh5k::ui
