/*
 * Presents a property sheet model in a gtkmm window and feeds the user's actions back to it. The
 * constructor adds an empty tab per page but builds controls just for the first; another page gets
 * its controls when it is first switched to. Buttons and tab switches go to the sheet, and the
 * shown page is then refreshed from it, so the model holds the state and the window mirrors it.
 * Closing ends the sheet and hides the window; its owner destroys it.
 */
#include "hosts/preferences/sheet_window.h"

namespace rh5k::preferences {

struct SheetWindow::Page {
  Gtk::Box* content = nullptr;
  std::unique_ptr<DialogView> view;
};

SheetWindow::SheetWindow(dlg::Sheet& sheet, const std::string& title) : sheet_(sheet) {
  set_title(title);
  set_border_width(8);
  add(outer_);
  outer_.pack_start(notebook_, true, true);
  outer_.pack_start(buttons_, false, false);
  buttons_.set_layout(Gtk::BUTTONBOX_END);
  buttons_.set_spacing(6);
  buttons_.pack_start(ok_);
  buttons_.pack_start(cancel_);
  buttons_.pack_start(apply_);
  for (std::size_t i = 0; i < sheet_.PageCount(); ++i) {
    auto page = std::make_unique<Page>();
    page->content = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
    page->content->set_border_width(8);
    // The page's dialog is looked up when the view calls back, so a view that outlives the sheet's
    // closing gets null instead of a stale dialog.
    page->view = std::make_unique<DialogView>(
        [this, i]() -> dlg::Dialog* { return sheet_.closed() ? nullptr : &sheet_.Page(i); },
        [this] { AfterAction(); });
    notebook_.append_page(*page->content, sheet_.PageTitle(i));
    pages_.push_back(std::move(page));
  }
  // Connected after the tabs are in place, because GTK also emits this signal when a notebook gets
  // its first tab.
  switchPage_ = notebook_.signal_switch_page().connect(sigc::mem_fun(*this, &SheetWindow::OnSwitchPage));
  ok_.signal_clicked().connect([this] { Close(true); });
  cancel_.signal_clicked().connect([this] { Close(false); });
  apply_.signal_clicked().connect([this] {
    CommitFocusedEntry();
    sheet_.Apply();
    AfterAction();
  });
  signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>&) {
    ++draws_;
    return false;
  }, true);
  if (!pages_.empty()) BuildPage(current_);
  show_all();
  Refresh();
}

// The notebook switches pages as it is taken apart; none of that is the user's.
SheetWindow::~SheetWindow() { switchPage_.disconnect(); }

Gtk::Widget* SheetWindow::ControlWidget(std::size_t page, int id) {
  return page < pages_.size() ? pages_[page]->view->ControlWidget(id) : nullptr;
}

Gtk::Button* SheetWindow::SpinButton(std::size_t page, int id, bool up) {
  return page < pages_.size() ? pages_[page]->view->SpinButton(id, up) : nullptr;
}

bool SheetWindow::on_delete_event(GdkEventAny*) {
  Close(false);
  return true;  // hidden by Close, not destroyed under its owner
}

void SheetWindow::Close(bool ok) {
  if (ok) {
    // Commits the entry that still has the focus before the sheet is asked to accept its pages.
    CommitFocusedEntry();
    // A page that refuses keeps the sheet open.
    if (!sheet_.Ok()) {
      AfterAction();
      return;
    }
  } else {
    sheet_.Cancel();
  }
  hide();
}

void SheetWindow::CommitFocusedEntry() {
  if (current_ < pages_.size()) pages_[current_]->view->CommitFocused(get_focus());
}

void SheetWindow::OnSwitchPage(Gtk::Widget*, guint index) {
  // The test against current_ also ends the way back below: after a refusal current_ still names
  // the old page, so returning to it does not ask the model again.
  if (sheet_.closed() || index == current_ || index >= pages_.size()) return;
  if (!sheet_.Activate(index)) {
    // The page shown refused to be left: back to it once GTK has finished switching.
    Glib::signal_idle().connect_once([this] { notebook_.set_current_page(static_cast<int>(current_)); });
    return;
  }
  current_ = index;
  if (!pages_[index]->view->built()) BuildPage(index);
  Refresh();
}

void SheetWindow::AfterAction() { Refresh(); }

void SheetWindow::BuildPage(std::size_t index) { pages_[index]->view->Build(*pages_[index]->content); }

void SheetWindow::Refresh() {
  if (sheet_.closed()) return;
  apply_.set_sensitive(sheet_.applyEnabled());
  if (current_ < pages_.size()) pages_[current_]->view->Refresh();
}

}  // namespace rh5k::preferences
