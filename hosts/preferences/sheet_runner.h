// Shows the property sheets a printer interface library opens in a desktop
// window; the library's sheets reach it as the dialog model's sheet user.
#pragma once
#include <functional>
#include <string>

#include "platform/dialog_model.h"

namespace rh5k::preferences {

class SheetWindow;

// Starts GTK on the desktop named by DISPLAY or WAYLAND_DISPLAY; false with
// the reason when there is none or it cannot be reached.
bool StartDesktop(std::string& why);

// Shows sheet in a window titled title until OK, Cancel or a close ends it.
// StartDesktop must have succeeded.
void RunSheetWindow(rh5k::platform::dlg::Sheet& sheet, const std::string& title);

// For tests: called with each window once it is shown, to act as the user
// (pumping the main loop itself) and end the sheet.
void SetWindowShownHookForTesting(std::function<void(SheetWindow&)> hook);

}  // namespace rh5k::preferences
