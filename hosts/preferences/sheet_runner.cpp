#include "hosts/preferences/sheet_runner.h"

#include <gtk/gtk.h>

#include <cstdlib>

#include "hosts/preferences/modal_dialogs.h"
#include "hosts/preferences/sheet_window.h"

namespace rh5k::preferences {

namespace {

bool Named(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

std::function<void(SheetWindow&)>& ShownHook() {
  static std::function<void(SheetWindow&)> hook;
  return hook;
}

}  // namespace

bool StartDesktop(std::string& why) {
  // GTK takes its display once per process; a later call answers the same.
  static int started = -1;
  if (started < 0) {
    if (!Named("DISPLAY") && !Named("WAYLAND_DISPLAY")) {
      why = "no desktop to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)";
      return false;
    }
    started = gtk_init_check(nullptr, nullptr) ? 1 : 0;
    if (started) Gtk::Main::init_gtkmm_internals();
  }
  if (!started) why = "the desktop cannot be reached (GTK could not open the display)";
  return started == 1;
}

void RunSheetWindow(rh5k::platform::dlg::Sheet& sheet, const std::string& title) {
  SheetWindow window(sheet, title);
  // The pages' own dialogs and messages open over the window while it is up.
  ModalUsers modals(window);
  window.show();
  window.present();
  if (ShownHook()) ShownHook()(window);
  while (!window.finished()) gtk_main_iteration();
  window.hide();
  while (gtk_events_pending()) gtk_main_iteration();
}

void SetWindowShownHookForTesting(std::function<void(SheetWindow&)> hook) { ShownHook() = std::move(hook); }

}  // namespace rh5k::preferences
