// The status display on a terminal: one line on standard output per message
// shown, the buttons as words typed on standard input.
#pragma once
#include <atomic>
#include <cstdio>
#include <string>

#include "statusmon/display.h"

namespace rh5k::statusmon_host {

class TerminalDisplay : public rh5k::statusmon::Display {
 public:
  // in: the descriptor the answers come from; out: where the lines go.
  TerminalDisplay(int in, std::FILE* out) : in_(in), out_(out) {}

  bool Show(const rh5k::statusmon::StatusDialog& dialog) override;
  void Hide() override;
  // OnTimer every period; a line "continue"/"c", "delete"/"d" or "close" is
  // that button (only while a message is shown). The end of the input only
  // ends the reading.
  void Run(rh5k::statusmon::MonitorEvents& events, std::chrono::milliseconds period) override;
  void Quit() override { quit_ = true; }

 private:
  void Line(const std::string& text);
  void Answer(const std::string& word, rh5k::statusmon::MonitorEvents& events);

  int in_;
  std::FILE* out_;
  std::atomic<bool> quit_{false};
  bool shown_ = false;
  rh5k::statusmon::StatusDialog dialog_;
  std::string pending_;  // input not yet ended by a line break
};

}  // namespace rh5k::statusmon_host
