// The status dialog's window: the dialog template's controls placed in
// dialog units of a 10-point monospace font, always on top, fixed size.
#pragma once
#include <gtkmm.h>

#include <functional>

#include "statusmon/display.h"

namespace rh5k::statusmon_host {

class StatusWindow : public Gtk::Window {
 public:
  // Called for each button press and for a close by the window manager.
  using ActionHandler = std::function<void(rh5k::statusmon::DialogAction)>;
  explicit StatusWindow(ActionHandler onAction);

  // Puts the dialog's texts up and moves the focus; the window keeps its place.
  void Update(const rh5k::statusmon::StatusDialog& dialog);

  // The controls, for tests.
  Gtk::Frame& group() { return group_; }
  Gtk::Label& message() { return message_; }
  Gtk::Label& secondLine() { return secondLine_; }
  Gtk::Button& continueButton() { return continue_; }
  Gtk::Button& deleteButton() { return delete_; }
  Gtk::DrawingArea& picture() { return picture_; }

 protected:
  bool on_delete_event(GdkEventAny* event) override;

 private:
  void Place(Gtk::Widget& widget, int x, int y, int width, int height);
  bool DrawPrinter(const Cairo::RefPtr<Cairo::Context>& cr);

  ActionHandler onAction_;
  double unitX_ = 2;  // pixels per horizontal dialog unit
  double unitY_ = 2;  // pixels per vertical dialog unit
  Gtk::Fixed fixed_;
  Gtk::Frame group_;
  Gtk::Label message_;
  Gtk::Label secondLine_;
  Gtk::DrawingArea picture_;
  Gtk::Button continue_;
  Gtk::Button delete_;
};

}  // namespace rh5k::statusmon_host
