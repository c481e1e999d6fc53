// The modal dialogs a library opens while the preferences window is up
// (its own dialogs, message boxes, the open-file dialog) shown on the
// desktop over that window, each in a nested main loop.
#pragma once
#include <gtkmm.h>

#include "hosts/preferences/dialog_view.h"
#include "platform/dialog_model.h"

namespace rh5k::preferences {

// A dialog of the model as a modal GTK dialog; it closes once the model's
// dialog has ended (EndDialog). Closing it otherwise leaves the model's
// dialog to be cancelled.
class ModalDialog : public Gtk::Dialog {
 public:
  ModalDialog(dlg::Dialog& dialog, Gtk::Window* parent);
  // Shows it until the model's dialog ends or the user closes it.
  void Run();
  dlg::Dialog& model() { return dialog_; }
  // For tests: the main widget of control id.
  Gtk::Widget* ControlWidget(int id) { return view_.ControlWidget(id); }

 private:
  void AfterAction();
  dlg::Dialog& dialog_;
  Gtk::Box content_{Gtk::ORIENTATION_HORIZONTAL, 12};
  DialogView view_;
};

// Answers the model's modal dialogs, message boxes and open-file dialog on
// the desktop, over window, for as long as it lives; the model's users are
// unset again when it ends.
class ModalUsers {
 public:
  explicit ModalUsers(Gtk::Window& window);
  ModalUsers(const ModalUsers&) = delete;
  ModalUsers& operator=(const ModalUsers&) = delete;
  ~ModalUsers();
};

}  // namespace rh5k::preferences
