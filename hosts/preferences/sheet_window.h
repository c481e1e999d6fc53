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

#include "platform/dialog_model.h"

namespace rh5k::preferences {

namespace dlg = rh5k::platform::dlg;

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
  struct Binding;
  struct Page;
  void BuildPage(std::size_t index);
  void OnSwitchPage(Gtk::Widget* child, guint index);
  void AfterAction();
  // The user's actions, handed to the page's dialog in the model.
  void Click(std::size_t page, int id);
  void Select(std::size_t page, int id, int index);
  void Scroll(std::size_t page, int id, int position);
  void Spin(std::size_t page, int id, int delta);
  void CommitEntry(std::size_t page, Binding& b);  // the edit's text, when changed
  void CommitFocusedEntry();
  void RefreshControl(Binding& b, const dlg::Control& c);
  bool DrawPicture(const Cairo::RefPtr<Cairo::Context>& cr, std::size_t page, int id, Gtk::DrawingArea& area);
  void Close(bool ok);

  dlg::Sheet& sheet_;
  std::vector<std::unique_ptr<Page>> pages_;
  std::size_t current_ = 0;
  bool refreshing_ = false;  // set while widgets are set from the model: their signals are not the user's
  int draws_ = 0;
  sigc::connection switchPage_;
  Gtk::Box outer_{Gtk::ORIENTATION_VERTICAL, 6};
  Gtk::Notebook notebook_;
  Gtk::ButtonBox buttons_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Button ok_{"OK"};
  Gtk::Button cancel_{"Cancel"};
  Gtk::Button apply_{"Apply"};
};

// The picture of an owner-drawn control, 0xRRGGBB pixels row by row; empty
// when the model draws nothing for it (the window then shows its text).
std::vector<std::uint32_t> PaintControl(dlg::Dialog& page, int id, int width, int height);

}  // namespace rh5k::preferences
