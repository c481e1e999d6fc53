// The GTK display's class, for the program's factory and for tests that look
// at the window it shows.
#pragma once
#include <gtkmm.h>

#include <atomic>
#include <chrono>
#include <memory>

#include "hosts/statusmon/gtk_status_window.h"
#include "statusmon/display.h"

namespace rh5k::statusmon_host {

class GtkDisplay : public rh5k::statusmon::Display {
 public:
  GtkDisplay() = default;
  ~GtkDisplay() override;

  bool Show(const rh5k::statusmon::StatusDialog& dialog) override;
  void Hide() override;
  void Run(rh5k::statusmon::MonitorEvents& events, std::chrono::milliseconds period) override;
  // Only sets a flag (safe in a signal handler); the next poll ends the loop.
  void Quit() override;

  // The dialog now shown, null when hidden.
  StatusWindow* window() { return window_.get(); }

 private:
  void OnAction(rh5k::statusmon::DialogAction action);

  std::unique_ptr<StatusWindow> window_;
  rh5k::statusmon::MonitorEvents* events_ = nullptr;
  std::atomic<bool> quit_{false};
  static_assert(std::atomic<bool>::is_always_lock_free);
};

}  // namespace rh5k::statusmon_host
