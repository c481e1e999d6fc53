#include "preferences_gtk/desktop.h"

#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "hosts/preferences/sheet_runner.h"
#include "support/screenshot.h"
#include "support/xvfb.h"


namespace rh5k::preferences::test {

namespace {

constexpr int kMaxTurns = 2000;        // loop turns a wait may take
constexpr unsigned kWakeMs = 5;        // a turn ends at the latest after this, so waits stay bounded

}  // namespace

const std::string* DesktopDisplay() {
  static std::unique_ptr<rh5k::test::Xvfb> server;
  static bool tried = false;
  if (!tried) {
    tried = true;
    server = std::make_unique<rh5k::test::Xvfb>();
    if (!server->Start("1280x1024x24")) server.reset();
  }
  return server ? &server->display() : nullptr;
}

bool XvfbInstalled() { return !rh5k::test::FindProgram("Xvfb").empty(); }

bool UseDesktop() {
  const std::string* display = DesktopDisplay();
  if (!display) {
    ADD_FAILURE() << "Xvfb did not start";
    return false;
  }
  ::setenv("DISPLAY", display->c_str(), 1);
  ::unsetenv("WAYLAND_DISPLAY");
  // The file chooser keeps its settings in memory, not in the desktop user's store.
  ::setenv("GSETTINGS_BACKEND", "memory", 1);
  std::string why;
  if (!StartDesktop(why)) {
    ADD_FAILURE() << why;
    return false;
  }
  return true;
}

bool PumpUntil(const std::function<bool()>& done) {
  // A timer source so that each blocking turn ends even with no event.
  const guint wake = g_timeout_add(kWakeMs, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  int turns = 0;
  while (!done() && turns++ < kMaxTurns) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(wake);
  return done();
}

void When(const std::string& what, std::function<bool()> ready, std::function<void()> act) {
  struct Step {
    std::string what;
    std::function<bool()> ready;
    std::function<void()> act;
    int turns = 0;
  };
  auto* step = new Step{what, std::move(ready), std::move(act)};
  g_timeout_add(kWakeMs, [](gpointer data) -> gboolean {
    auto* s = static_cast<Step*>(data);
    if (s->ready()) {
      // Acting may open a dialog and run its loop before this returns.
      std::unique_ptr<Step> own(s);
      own->act();
      return G_SOURCE_REMOVE;
    }
    if (++s->turns < kMaxTurns) return G_SOURCE_CONTINUE;
    ADD_FAILURE() << "never came: " << s->what;
    delete s;
    for (Gtk::Window* window : Gtk::Window::list_toplevels())
      if (auto* dialog = dynamic_cast<Gtk::Dialog*>(window); dialog && dialog->get_mapped())
        dialog->response(Gtk::RESPONSE_DELETE_EVENT);
    return G_SOURCE_REMOVE;
  }, step);
}

bool ShowTab(SheetWindow& window, int index) {
  window.notebook().set_current_page(index);
  Gtk::Widget* page = window.notebook().get_nth_page(index);
  const int before = window.draws();
  return PumpUntil([&] {
    return window.notebook().get_current_page() == index && page && page->get_mapped() && window.draws() > before;
  });
}

std::size_t Screenshot(SheetWindow& window, const std::string& path) {
  return rh5k::test::SaveScreenshot(window.get_window(), path);
}

}  // namespace rh5k::preferences::test
