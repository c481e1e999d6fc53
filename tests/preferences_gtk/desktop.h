// A desktop of the suite's own for the preferences window: an Xvfb server
// (it picks its display number itself and tells it through -displayfd, so
// suites side by side never share one), and the helpers that wait on the
// window by pumping GTK's loop, never by the clock.
#pragma once
#include <gtkmm.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "hosts/preferences/sheet_runner.h"
#include "hosts/preferences/sheet_window.h"
#include "platform/spooler.h"
#include "support/test_root.h"

namespace rh5k::preferences::test {

// The suite's server: started once, stopped at exit. Null when Xvfb is not
// installed; a test then skips.
const std::string* DesktopDisplay();

bool XvfbInstalled();

// Points DISPLAY at the suite's server and starts GTK there; false (with a
// failure recorded) when it cannot.
bool UseDesktop();

// Runs GTK's loop until done() holds; false after a bounded number of turns.
bool PumpUntil(const std::function<bool()>& done);

// Runs act once ready() holds, checked on the turns of whatever loop runs,
// a modal dialog's nested one too: a test acts inside a dialog that blocks
// the code that opened it. After a bounded number of turns it records a
// failure and closes every dialog shown, so the opener returns.
void When(const std::string& what, std::function<bool()> ready, std::function<void()> act);

// The toplevel window of type W shown (mapped) with that title (any when
// empty); null for none.
template <class W>
W* ShownWindow(const std::string& title = {}) {
  for (Gtk::Window* window : Gtk::Window::list_toplevels())
    if (auto* w = dynamic_cast<W*>(window); w && w->get_mapped() && (title.empty() || w->get_title() == title))
      return w;
  return nullptr;
}

// Shows page index of the window and waits until it is drawn.
bool ShowTab(SheetWindow& window, int index);

// The window's pixels as the X server holds them, saved as PNG to path;
// how many colours it has (0 when it could not be taken).
std::size_t Screenshot(SheetWindow& window, const std::string& path);

// A data root with one queue of this driver, and the private desktop.
class DesktopQueueTest : public rh5k::test::RootTest {
 protected:
  static constexpr const char* kPrinter = "Tanu4k Test";
  void SetUp() override {
    if (!XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed: the window cannot be shown";
    ASSERT_TRUE(UseDesktop());
    namespace spool = rh5k::platform::spool;
    ASSERT_TRUE(spool::AddPlainPort("NUL:"));
    spool::PrinterInfo2 info;
    info.printerName = kPrinter;
    info.portName = "NUL:";
    info.driverName = "rh5k";
    ASSERT_TRUE(spool::AddPrinter(info));
  }
  void TearDown() override { SetWindowShownHookForTesting(nullptr); }
};

}  // namespace rh5k::preferences::test
