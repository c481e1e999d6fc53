// What the status monitor shows and how a desktop (or a terminal) shows it.
// The monitor's logic drives a Display; the program picks a window on a
// desktop and plain lines on a terminal.
#pragma once
#include <chrono>
#include <string>

namespace rh5k::statusmon {

// The status dialog's content.
struct StatusDialog {
  std::string caption;       // always "MFP Status Monitor"
  std::string group;         // group box, catalogue "group"
  std::string deleteText;    // catalogue "btn001"
  std::string continueText;  // catalogue "btn002"
  std::string message;       // the first code's message (control 1001)
  bool showContinue = false; // paper mismatch and renamed stored jobs only
};

// What the person did with the dialog.
enum class DialogAction { Delete, Continue, Close };

// The monitor's side of the loop a display runs.
class MonitorEvents {
 public:
  virtual ~MonitorEvents() = default;
  // Called every poll period; false ends the loop.
  virtual bool OnTimer() = 0;
  virtual void OnAction(DialogAction action) = 0;
};

class Display {
 public:
  virtual ~Display() = default;
  // Creates the dialog, or updates the one shown: always on top, the focus
  // on Continue when it is shown, else on Delete. False when it could not be
  // created (the next changed list tries again).
  virtual bool Show(const StatusDialog& dialog) = 0;
  // Destroys the dialog, if any.
  virtual void Hide() = 0;
  // Runs until OnTimer answers false or Quit is called: OnTimer every
  // period, OnAction for each button press or close.
  virtual void Run(MonitorEvents& events, std::chrono::milliseconds period) = 0;
  // Ends Run from a signal handler's flag or from inside an event.
  virtual void Quit() = 0;
};

}  // namespace rh5k::statusmon
