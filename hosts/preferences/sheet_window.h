// A property sheet of the dialog model as a desktop window (gtkmm 3): one
// notebook tab per page, each page's controls laid out from its template in
// order, every user action handed to the model and the page then redrawn
// from the model's state.
#pragma once
#include <gtkmm.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hosts/preferences/dialog_view.h"
#include "platform/dialog_model.h"

namespace rh5k::preferences {

class SheetWindow : public Gtk::Window {
 public:
  SheetWindow(dlg::Sheet& sheet, const std::string& title);
  ~SheetWindow() override;

  // True once OK, Cancel or a close ended the sheet.
  bool finished() const { return sheet_.closed(); }

  // Reads every control of the shown page back from the model.
  void Refresh();

  // For tests: the parts of the window.
  Gtk::Notebook& notebook() { return notebook_; }
  Gtk::Button& okButton() { return ok_; }
  Gtk::Button& cancelButton() { return cancel_; }
  Gtk::Button& applyButton() { return apply_; }
  // The main widget of control id on page index; null before the page was
  // first shown or for an id the page does not have.
  Gtk::Widget* ControlWidget(std::size_t page, int id);
  // The up and down buttons of an up-down control.
  Gtk::Button* SpinButton(std::size_t page, int id, bool up);
  // How often the window was drawn: a test waits for a draw after a change.
  int draws() const { return draws_; }

 protected:
  bool on_delete_event(GdkEventAny* event) override;

 private:
  struct Page;
  void BuildPage(std::size_t index);
  void OnSwitchPage(Gtk::Widget* child, guint index);
  void AfterAction();
  void CommitFocusedEntry();
  void Close(bool ok);

  dlg::Sheet& sheet_;
  std::vector<std::unique_ptr<Page>> pages_;
  std::size_t current_ = 0;
  int draws_ = 0;
  sigc::connection switchPage_;
  Gtk::Box outer_{Gtk::ORIENTATION_VERTICAL, 6};
  Gtk::Notebook notebook_;
  Gtk::ButtonBox buttons_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Button ok_{"OK"};
  Gtk::Button cancel_{"Cancel"};
  Gtk::Button apply_{"Apply"};
};

}  // namespace rh5k::preferences
