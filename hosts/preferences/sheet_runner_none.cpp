// A build without gtkmm: no window to show the sheets in.
#include "hosts/preferences/sheet_runner.h"

namespace rh5k::preferences {

bool StartDesktop(std::string& why) {
  why = "this build has no desktop window (built without gtkmm)";
  return false;
}

void RunSheetWindow(rh5k::platform::dlg::Sheet&, const std::string&) {}

void SetWindowShownHookForTesting(std::function<void(SheetWindow&)>) {}

}  // namespace rh5k::preferences
