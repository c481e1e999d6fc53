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
#include <set>
#include <vector>

#include "hosts/preferences/sheet_runner.h"

extern char** environ;

namespace rh5k::preferences::test {

namespace {

constexpr int kDisplayFd = 3;          // where Xvfb writes the display number it took
constexpr int kMaxTurns = 2000;        // loop turns a wait may take
constexpr unsigned kWakeMs = 5;        // a turn ends at the latest after this, so waits stay bounded

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  const std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::filesystem::path candidate = std::filesystem::path(dirs.substr(start, end - start)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return {};
}

class Xvfb {
 public:
  // -noreset: a server that starts over when its last client leaves would
  // drop the connection GTK opens next.
  bool Start(const std::string& program) {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    std::vector<std::string> args = {program, "-displayfd", std::to_string(kDisplayFd), "-screen", "0",
                                     "1280x1024x24", "-nolisten", "tcp", "-noreset"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], kDisplayFd);
    const int rc = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
      ::close(fds[0]);
      pid_ = -1;
      return false;
    }
    // The number comes once the server accepts connections.
    std::string number;
    char ch = 0;
    while (::read(fds[0], &ch, 1) == 1 && ch != '\n') number += ch;
    ::close(fds[0]);
    if (number.empty()) return false;
    display_ = ":" + number;
    return true;
  }
  ~Xvfb() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace

const std::string* DesktopDisplay() {
  static std::unique_ptr<Xvfb> server;
  static bool tried = false;
  if (!tried) {
    tried = true;
    const std::string program = FindProgram("Xvfb");
    if (!program.empty()) {
      server = std::make_unique<Xvfb>();
      if (!server->Start(program)) server.reset();
    }
  }
  return server ? &server->display() : nullptr;
}

bool XvfbInstalled() { return !FindProgram("Xvfb").empty(); }

bool UseDesktop() {
  const std::string* display = DesktopDisplay();
  if (!display) {
    ADD_FAILURE() << "Xvfb did not start";
    return false;
  }
  ::setenv("DISPLAY", display->c_str(), 1);
  ::unsetenv("WAYLAND_DISPLAY");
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

bool ShowTab(SheetWindow& window, int index) {
  window.notebook().set_current_page(index);
  Gtk::Widget* page = window.notebook().get_nth_page(index);
  const int before = window.draws();
  return PumpUntil([&] {
    return window.notebook().get_current_page() == index && page && page->get_mapped() && window.draws() > before;
  });
}

std::size_t Screenshot(SheetWindow& window, const std::string& path) {
  auto gdk = window.get_window();
  if (!gdk) return 0;
  auto shot = Gdk::Pixbuf::create(gdk, 0, 0, gdk->get_width(), gdk->get_height());
  if (!shot) return 0;
  shot->save(path, "png");
  // Counted from the saved file: what was written is what is checked.
  auto back = Gdk::Pixbuf::create_from_file(path);
  std::set<std::uint32_t> colours;
  const int channels = back->get_n_channels();
  const guint8* pixels = back->get_pixels();
  for (int y = 0; y < back->get_height(); ++y)
    for (int x = 0; x < back->get_width(); ++x) {
      const guint8* p = pixels + y * back->get_rowstride() + x * channels;
      colours.insert((p[0] << 16) | (p[1] << 8) | p[2]);
    }
  return colours.size();
}

}  // namespace rh5k::preferences::test
