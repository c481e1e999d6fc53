// The controls of one dialog of the model drawn with gtkmm: laid out from its
// template in order, every user action handed to the model, the widgets set
// back from the model's state on Refresh. Property-sheet pages and modal
// dialogs are both drawn with it.
#pragma once
#include <gtkmm.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dialog_model.h"

namespace rh5k::preferences {

namespace dlg = rh5k::platform::dlg;

class DialogView {
 public:
  // dialog answers the model dialog shown, or null once it may take no more
  // actions (its sheet closed, the modal ended); afterAction runs after each.
  DialogView(std::function<dlg::Dialog*()> dialog, std::function<void()> afterAction);
  DialogView(const DialogView&) = delete;
  DialogView& operator=(const DialogView&) = delete;
  ~DialogView();

  // Lays the controls out in content (fields left, pictures right).
  void Build(Gtk::Box& content);
  bool built() const { return built_; }
  // Reads every control back from the model.
  void Refresh();
  // Hands the text of the edit with the focus to the model, when it changed.
  void CommitFocused(Gtk::Widget* focus);

  // The main widget of control id; null for an id not laid out.
  Gtk::Widget* ControlWidget(int id);
  // The up and down buttons of an up-down control.
  Gtk::Button* SpinButton(int id, bool up);

 private:
  struct Binding;
  Binding& Bind(const dlg::Control& c);
  Gtk::Widget* Arrows(Binding& b);
  Gtk::Widget* Make(const dlg::Dialog& d, std::size_t& i);
  void Act(const std::function<void(dlg::Dialog&)>& action);
  void CommitEntry(Binding& b);
  void RefreshControl(Binding& b, const dlg::Control& c);
  bool DrawPicture(const Cairo::RefPtr<Cairo::Context>& cr, int id, Gtk::DrawingArea& area);

  std::function<dlg::Dialog*()> dialog_;
  std::function<void()> afterAction_;
  std::vector<std::unique_ptr<Binding>> bindings_;
  bool built_ = false;
  bool refreshing_ = false;  // set while widgets are set from the model: their signals are not the user's
};

// The picture of an owner-drawn control, 0xRRGGBB pixels row by row; empty
// when the model draws nothing for it (the window then shows its text).
std::vector<std::uint32_t> PaintControl(dlg::Dialog& page, int id, int width, int height);

}  // namespace rh5k::preferences
