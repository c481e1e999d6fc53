// The status dialog as a real window on a real X server (Xvfb, started here;
// no window manager, so nothing depends on decorations): what it shows, its
// buttons, updates in place, and the loop that drives the monitor.
#include <gtkmm.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "hosts/statusmon/gtk_display.h"
#include "hosts/statusmon/gtk_display_internal.h"
#include "support/test_root.h"
#include "support/screenshot.h"
#include "support/xvfb.h"

// Xlib last: its macros (None, Status, Bool) clash with the C++ headers.
#include <gdk/gdkx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>


namespace {

using rh5k::statusmon::DialogAction;
using rh5k::statusmon::StatusDialog;
using rh5k::statusmon_host::GtkDisplay;
using rh5k::statusmon_host::StatusWindow;

namespace fs = std::filesystem;

// Polls while a step waits for the server or the window: each poll is one
// loop period, so this bounds the wait without timing anything.
constexpr int kMaxPolls = 400;
// With 400 polls a step gets about 10 seconds (400 x 25 ms) before it is given up.
constexpr std::chrono::milliseconds kTestPeriod{25};

// An X server of our own for the whole suite, ready once it accepts a connection.
class Xvfb {
 public:
  // True only when a client could connect. If the server never gets that far it is stopped again
  // here.
  bool Start() {
    if (!server_.Start("1024x768x24")) return false;
    if (!WaitReady(server_.display())) {
      server_.Stop();
      return false;
    }
    return true;
  }
  void Stop() { server_.Stop(); }
  const std::string& display() const { return server_.display(); }

 private:
  bool WaitReady(const std::string& name) {
    // Up to 1000 tries with 10 ms between them, about 10 seconds, but it gives up at once when the
    // server process has ended.
    for (int i = 0; i < 1000 && server_.Running(); ++i) {
      // A running process does not yet mean a listening server, so a real connection is opened and
      // closed as the test.
      if (Display* d = XOpenDisplay(name.c_str())) {
        XCloseDisplay(d);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  rh5k::test::Xvfb server_;
};

// Null outside the suite and also when the server failed to start; SetUp tells the two apart from
// a missing program.
Xvfb* gServer = nullptr;

// The monitor's side as a script: each timer tick runs the current step; a
// step answers true when done, false to be asked again next tick.
class ScriptedEvents : public rh5k::statusmon::MonitorEvents {
 public:
  using Step = std::function<bool()>;
  explicit ScriptedEvents(std::vector<Step> steps) : steps_(std::move(steps)) {}

  // Runs at most one step per tick, so the loop can handle X events between steps. Answering false
  // ends the display's Run. That happens on the tick after the last step, so n steps take at least
  // n + 1 ticks.
  bool OnTimer() override {
    ++ticks;
    if (next_ >= steps_.size()) return false;
    // Counts the polls of the current step only. A step that answers true on its third call brings
    // this to 3, and it then starts again from 0.
    if (++polls_ > kMaxPolls) {
      ADD_FAILURE() << "step " << next_ << " never finished";
      return false;
    }
    if (steps_[next_]()) {
      ++next_;
      polls_ = 0;
    }
    return true;
  }
  void OnAction(DialogAction action) override { actions.push_back(action); }

  std::vector<DialogAction> actions;
  int ticks = 0;
  // Equals the number of steps only when all of them finished, which is how a test notices a loop
  // that ended early.
  std::size_t stepsDone() const { return next_; }

 private:
  std::vector<Step> steps_;
  std::size_t next_ = 0;
  int polls_ = 0;
};

StatusDialog Dialog(const std::string& message, bool showContinue) {
  StatusDialog d;
  d.caption = "MFP Status Monitor";
  d.group = "Status Message";
  d.deleteText = "Delete";
  d.continueText = "Continue";
  d.message = message;
  d.showContinue = showContinue;
  return d;
}

// The atoms of _NET_WM_STATE on the window's X side, read with Xlib.
bool HasKeepAboveState(StatusWindow& w) {
  // The window must be realized, as there is no GdkWindow before that; the tests wait for
  // WindowViewable first. The pointer is borrowed from the wrapper.
  GdkWindow* gdk = w.get_window()->gobj();
  ::Display* x = GDK_WINDOW_XDISPLAY(gdk);
  const Atom state = XInternAtom(x, "_NET_WM_STATE", False);
  const Atom above = XInternAtom(x, "_NET_WM_STATE_ABOVE", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  // Asks for at most 64 atoms. Xlib hands the list over in its own memory as an array of Atom,
  // hence the cast below and the XFree.
  if (XGetWindowProperty(x, GDK_WINDOW_XID(gdk), state, 0, 64, False, XA_ATOM, &type, &format, &count, &after,
                         &data) == Success &&
      data != nullptr) {
    const Atom* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) found = found || atoms[i] == above;
    XFree(data);
  }
  return found;
}

bool WindowViewable(StatusWindow& w) {
  if (!w.get_mapped() || !w.get_window()) return false;
  XWindowAttributes attributes{};
  GdkWindow* gdk = w.get_window()->gobj();
  // GTK's mapped flag only says that the window was asked for. The server is asked as well,
  // because mapping is asynchronous and reading pixels or properties needs the real window.
  return XGetWindowAttributes(GDK_WINDOW_XDISPLAY(gdk), GDK_WINDOW_XID(gdk), &attributes) != 0 &&
         attributes.map_state == IsViewable;
}

class GtkDisplayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gServer = new Xvfb;
    // A failed start is only noted here as a null gServer; each test's SetUp then reports it.
    if (!gServer->Start()) {
      delete gServer;
      gServer = nullptr;
    }
  }
  static void TearDownTestSuite() {
    delete gServer;
    gServer = nullptr;
  }
  void SetUp() override {
    // Comes before the null check, because a missing program also leaves gServer null and should
    // skip the test instead of failing it.
    if (rh5k::test::FindProgram("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_NE(gServer, nullptr) << "Xvfb did not start";
    ::setenv("DISPLAY", gServer->display().c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    // The factory looks at the environment, so DISPLAY has to name the test's server by now. With
    // WAYLAND_DISPLAY unset, GTK has the X server to use.
    auto display = rh5k::statusmon_host::MakeGtkDisplay();
    ASSERT_NE(display, nullptr);
    // The tests need the concrete class for window(), which gives access to the widgets.
    display_.reset(dynamic_cast<GtkDisplay*>(display.release()));
    ASSERT_NE(display_, nullptr);
  }

  rh5k::test::TempRoot root_;
  std::unique_ptr<GtkDisplay> display_;
};

// Uses no fixture, so it needs no X server and also runs where Xvfb is not installed.
TEST(GtkDisplayFactory, NoDesktopMeansNoWindowDisplay) {
  const char* old = std::getenv("DISPLAY");
  // Copied before the variable is removed, since the pointer from getenv may not stay valid.
  const std::string saved = old ? old : "";
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  EXPECT_EQ(rh5k::statusmon_host::MakeGtkDisplay(), nullptr);
  if (old) ::setenv("DISPLAY", saved.c_str(), 1);
}

TEST_F(GtkDisplayTest, ShowsUpdatesAndAnswersTheButtons) {
  StatusWindow* first = nullptr;
  bool drawn = false;
  const std::string png = root_.file("status.png");
  // The steps refer to events inside its own initializer. That works because they run only later,
  // from Run, when the object is complete.
  ScriptedEvents events({
      [&] {
        EXPECT_TRUE(display_->Show(Dialog("Paper Mismatch.", true)));
        first = display_->window();
        // Connected ahead of the widget's own drawing; answering false lets that drawing go on, so
        // the handler only observes.
        first->picture().signal_draw().connect([&](const Cairo::RefPtr<Cairo::Context>&) {
          drawn = true;
          return false;
        }, false);
        return true;
      },
      [&] { return WindowViewable(*first); },
      [&] {
        StatusWindow& w = *first;
        EXPECT_EQ(w.get_title(), "MFP Status Monitor");
        EXPECT_TRUE(HasKeepAboveState(w)) << "_NET_WM_STATE_ABOVE";
        EXPECT_FALSE(w.get_resizable());
        EXPECT_EQ(w.message().get_text(), "Paper Mismatch.");
        EXPECT_EQ(w.secondLine().get_text(), "");
        EXPECT_EQ(w.group().get_label(), "Status Message");
        EXPECT_TRUE(w.continueButton().get_visible());
        EXPECT_TRUE(w.continueButton().get_mapped());
        EXPECT_EQ(w.get_focus(), &w.continueButton());
        EXPECT_EQ(w.deleteButton().get_label(), "Delete");
        // Roughly 190 x 90 dialog units of a 10-point monospace font.
        const int width = w.get_window()->get_width();
        const int height = w.get_window()->get_height();
        EXPECT_GT(width, 250);
        EXPECT_LT(width, 600);
        EXPECT_GT(height, 120);
        EXPECT_LT(height, 300);
        // Emits the button's signal as a press would. The resulting action is checked in the next
        // step.
        w.continueButton().clicked();
        return true;
      },
      [&] {
        EXPECT_EQ(events.actions, std::vector<DialogAction>{DialogAction::Continue});
        EXPECT_TRUE(display_->Show(Dialog("Paper jam.", false)));
        // The same pointer means the open dialog was changed in place instead of being closed and
        // made again.
        EXPECT_EQ(display_->window(), first) << "an update changes the window shown";
        return true;
      },
      [&] {
        StatusWindow& w = *display_->window();
        EXPECT_TRUE(WindowViewable(w));
        EXPECT_EQ(w.message().get_text(), "Paper jam.");
        EXPECT_FALSE(w.continueButton().get_visible());
        // With Continue hidden, the focus has to move to the button that is left.
        EXPECT_EQ(w.get_focus(), &w.deleteButton());
        w.deleteButton().clicked();
        return true;
      },
      [&] { return drawn; },
      [&] {
        StatusWindow& w = *display_->window();
        // Smoke test: the saved picture is not one flat colour.
        EXPECT_GT(rh5k::test::SaveScreenshot(w.get_window(), png), 8u);
        return true;
      },
      [&] {
        display_->Hide();
        EXPECT_EQ(display_->window(), nullptr);
        return true;
      },
  });
  display_->Run(events, kTestPeriod);
  EXPECT_EQ(events.stepsDone(), 8u) << "Run ends when OnTimer answers false, after the last step";
  EXPECT_EQ(events.actions, (std::vector<DialogAction>{DialogAction::Continue, DialogAction::Delete}));
  EXPECT_TRUE(fs::exists(png));
}

TEST_F(GtkDisplayTest, WindowManagerCloseIsReportedAndTheWindowStays) {
  ScriptedEvents events({
      [&] { return display_->Show(Dialog("Paper Empty.", false)); },
      [&] { return WindowViewable(*display_->window()); },
      [&] {
        // What a window manager's close does: a delete event to the window.
        GdkEvent* event = gdk_event_new(GDK_DELETE);
        // gdk_event_free drops a reference to the event's window, so the event must own one;
        // without the extra reference the window's own would be lost.
        event->any.window = GDK_WINDOW(g_object_ref(display_->window()->get_window()->gobj()));
        event->any.send_event = TRUE;
        // Dispatches the event directly, so the action has been recorded before the next step
        // looks.
        gtk_main_do_event(event);
        gdk_event_free(event);
        return true;
      },
      [&] {
        EXPECT_EQ(events.actions, std::vector<DialogAction>{DialogAction::Close});
        EXPECT_NE(display_->window(), nullptr) << "the monitor hides it, not the window itself";
        return true;
      },
  });
  display_->Run(events, kTestPeriod);
  EXPECT_EQ(events.stepsDone(), 4u);
}

TEST_F(GtkDisplayTest, QuitFromAnEventOrBeforehandEndsTheLoop) {
  struct QuitOnSecondTick : rh5k::statusmon::MonitorEvents {
    GtkDisplay* display;
    int ticks = 0;
    bool OnTimer() override {
      // Still answers true on this tick (2 < 100), so only Quit can be what ends the loop.
      if (++ticks == 2) display->Quit();
      // The bound of 100 ends the loop even if Quit had no effect; the count checked below would
      // then be wrong.
      return ticks < 100;
    }
    void OnAction(DialogAction) override {}
  } events;
  events.display = display_.get();
  display_->Run(events, kTestPeriod);
  EXPECT_EQ(events.ticks, 2);
  // A quit asked for already (a signal before the loop) leaves at once.
  display_->Run(events, kTestPeriod);
  // Still 2: the second Run returned without a single tick, so the earlier quit stays in force.
  EXPECT_EQ(events.ticks, 2);
}

TEST_F(GtkDisplayTest, ShowAfterHideMakesANewWindow) {
  ScriptedEvents events({
      [&] { return display_->Show(Dialog("Front cover open.", false)); },
      [&] { return WindowViewable(*display_->window()); },
      [&] {
        // Hide and Show happen within one tick, with no turn of the loop between them, so the new
        // dialog must not depend on the old one being gone from the screen.
        display_->Hide();
        EXPECT_EQ(display_->window(), nullptr);
        return display_->Show(Dialog("Store job name change to abc.", true));
      },
      [&] { return WindowViewable(*display_->window()); },
      [&] {
        StatusWindow& w = *display_->window();
        EXPECT_EQ(w.message().get_text(), "Store job name change to abc.");
        EXPECT_EQ(w.get_focus(), &w.continueButton());
        // The state belongs to the window, so the new one has to ask for it again.
        EXPECT_TRUE(HasKeepAboveState(w));
        return true;
      },
  });
  display_->Run(events, kTestPeriod);
  EXPECT_EQ(events.stepsDone(), 5u);
}

}  // namespace
