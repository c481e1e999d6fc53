#include "hosts/preferences/modal_dialogs.h"

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace rh5k::preferences {

namespace {

// The windows shown, the innermost last: a new dialog sits over it.
std::vector<Gtk::Window*>& Shown() {
  static std::vector<Gtk::Window*> windows;
  return windows;
}

Gtk::Window* Topmost() { return Shown().empty() ? nullptr : Shown().back(); }

struct ShownWhileAlive {
  explicit ShownWhileAlive(Gtk::Window& window) { Shown().push_back(&window); }
  ~ShownWhileAlive() { Shown().pop_back(); }
  ShownWhileAlive(const ShownWhileAlive&) = delete;
  ShownWhileAlive& operator=(const ShownWhileAlive&) = delete;
};

constexpr UINT kIconMask = 0xF0;

// The libraries ask only for OK boxes; OK is the one answer.
int ShowMessage(const dlg::MessageRecord& message) {
  const bool warning = (message.flags & kIconMask) == MB_ICONEXCLAMATION;
  Gtk::MessageDialog box(message.text, false, warning ? Gtk::MESSAGE_WARNING : Gtk::MESSAGE_INFO, Gtk::BUTTONS_OK,
                         true);
  if (Gtk::Window* parent = Topmost()) box.set_transient_for(*parent);
  box.set_title(message.caption);
  ShownWhileAlive shown(box);
  box.run();
  return IDOK;
}

// "Bitmap Files (*.bmp)" with "*.bmp;*.BMP": one GTK filter per pair.
std::optional<std::string> ChooseFile(const dlg::FileRequest& request) {
  Gtk::FileChooserDialog chooser(request.title.empty() ? "Open" : request.title, Gtk::FILE_CHOOSER_ACTION_OPEN);
  if (Gtk::Window* parent = Topmost()) chooser.set_transient_for(*parent);
  chooser.add_button("_Cancel", Gtk::RESPONSE_CANCEL);
  chooser.add_button("_Open", Gtk::RESPONSE_ACCEPT);
  chooser.set_default_response(Gtk::RESPONSE_ACCEPT);
  std::vector<Glib::RefPtr<Gtk::FileFilter>> filters;
  for (const auto& [name, patterns] : request.filters) {
    if (patterns.empty()) continue;
    auto filter = Gtk::FileFilter::create();
    filter->set_name(name);
    std::istringstream list(patterns);
    for (std::string pattern; std::getline(list, pattern, ';');)
      if (!pattern.empty()) filter->add_pattern(pattern);
    chooser.add_filter(filter);
    filters.push_back(filter);
  }
  // The index counts from 1; 0 names a custom filter this dialog does not have.
  if (request.filterIndex >= 1 && request.filterIndex <= filters.size())
    chooser.set_filter(filters[request.filterIndex - 1]);
  if (!request.initialDir.empty()) chooser.set_current_folder(request.initialDir);
  if (!request.file.empty()) chooser.set_filename(request.file);
  ShownWhileAlive shown(chooser);
  if (chooser.run() != Gtk::RESPONSE_ACCEPT) return std::nullopt;
  const std::string path = chooser.get_filename();
  if (path.empty()) return std::nullopt;
  return path;
}

}  // namespace

ModalDialog::ModalDialog(dlg::Dialog& dialog, Gtk::Window* parent)
    : dialog_(dialog),
      view_([this]() -> dlg::Dialog* { return dialog_.ended ? nullptr : &dialog_; }, [this] { AfterAction(); }) {
  set_title(dialog_.title());
  set_modal(true);
  set_resizable(false);
  if (parent) set_transient_for(*parent);
  content_.set_border_width(8);
  get_content_area()->pack_start(content_, true, true);
  view_.Build(content_);
}

void ModalDialog::Run() {
  if (dialog_.ended) return;
  ShownWhileAlive shown(*this);
  show_all();
  view_.Refresh();
  // Each action that ends the model's dialog ends run() through AfterAction;
  // any other end (the window manager's close) leaves it open, and the model cancels it.
  run();
  hide();
}

void ModalDialog::AfterAction() {
  if (dialog_.ended) {
    response(Gtk::RESPONSE_OK);
    return;
  }
  if (get_title() != dialog_.title()) set_title(dialog_.title());
  view_.Refresh();
}

ModalUsers::ModalUsers(Gtk::Window& window) {
  Shown().push_back(&window);
  dlg::SetDialogUser([](dlg::Dialog& dialog) {
    ModalDialog modal(dialog, Topmost());
    modal.Run();
  });
  dlg::SetMessageUser(ShowMessage);
  dlg::SetFileChooser(ChooseFile);
}

ModalUsers::~ModalUsers() {
  dlg::SetDialogUser(nullptr);
  dlg::SetMessageUser(nullptr);
  dlg::SetFileChooser(nullptr);
  Shown().clear();
}

}  // namespace rh5k::preferences
