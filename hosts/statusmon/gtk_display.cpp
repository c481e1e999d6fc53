// The status dialog as a desktop window (GTK 3).
#include "hosts/statusmon/gtk_display.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>

#include "hosts/statusmon/gtk_display_internal.h"

namespace rh5k::statusmon_host {

using rh5k::statusmon::DialogAction;

namespace {

// A variable that is set but empty counts as absent.
bool DesktopNamed() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

}  // namespace

GtkDisplay::~GtkDisplay() { Hide(); }

bool GtkDisplay::Show(const rh5k::statusmon::StatusDialog& dialog) {
  // The window is built on the first Show and reused until Hide destroys it.
  if (!window_) {
    window_ = std::make_unique<StatusWindow>([this](DialogAction action) { OnAction(action); });
  }
  window_->Update(dialog);
  window_->show();
  window_->present();
  return true;
}

void GtkDisplay::Hide() {
  if (!window_) return;
  window_->hide();
  window_.reset();
}

void GtkDisplay::OnAction(DialogAction action) {
  // Null outside Run, so actions arriving then are dropped.
  if (events_ != nullptr) events_->OnAction(action);
}

void GtkDisplay::Run(rh5k::statusmon::MonitorEvents& events, std::chrono::milliseconds period) {
  // The flag is never cleared, so a Quit before Run prevents the loop from starting.
  if (quit_.load()) return;
  auto loop = Glib::MainLoop::create();
  events_ = &events;
  // A zero period would fire without pause and a negative one would wrap to a huge unsigned value,
  // so the minimum is 1 ms.
  const auto interval = static_cast<unsigned>(std::max<std::chrono::milliseconds::rep>(period.count(), 1));
  sigc::connection timer = Glib::signal_timeout().connect(
      [&]() {
        // The first test skips OnTimer after a Quit; the second catches a Quit made during
        // OnTimer.
        if (quit_.load() || !events.OnTimer() || quit_.load()) {
          loop->quit();
          return false;
        }
        return true;
      },
      interval);
  loop->run();
  // The callback refers to locals of Run, so it must not outlive this call.
  timer.disconnect();
  events_ = nullptr;
}

void GtkDisplay::Quit() { quit_.store(true); }

std::unique_ptr<rh5k::statusmon::Display> MakeGtkDisplay() {
  if (!DesktopNamed()) return nullptr;
  // Unlike gtk_init, this returns false when no display opens, so the caller gets null instead of
  // an exit.
  if (!gtk_init_check(nullptr, nullptr)) return nullptr;
  // GTK was started through its C interface, so gtkmm's own setup must run before any of its
  // widgets is created.
  Gtk::Main::init_gtkmm_internals();
  return std::make_unique<GtkDisplay>();
}

}  // namespace rh5k::statusmon_host
