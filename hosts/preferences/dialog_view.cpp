/*
 * Draws a dialog model with gtkmm widgets and keeps the two in step. Build walks the template's
 * ids once and records a Binding for each control it lays out, linking the id to its widgets. User
 * signals reach the model through Act or CommitEntry, which then run the afterAction callback;
 * Refresh carries the model's state the other way. Setting a widget raises the same signals as a
 * user does, so refreshing_ is held during Refresh and both inward paths drop what arrives
 * meanwhile. Refresh does nothing until Build has succeeded.
 */
#include "hosts/preferences/dialog_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

namespace rh5k::preferences {

namespace {

// Controls the pages draw themselves even where their template calls them
// something else (the paper text is a static the preview part paints).
constexpr int kOwnerDrawnIds[] = {951, 952, 957, 958, 959, 504, 558};
// These share one horizontal row in the right column. Build looks here only for owner-drawn
// controls, so an id has to pass OwnerDrawn as well for its place here to count.
constexpr int kIconIds[] = {957, 958, 959};

// Size to request for an owner-drawn id. An id not in the table, such as 504, gets kPictureWidth
// by kPictureHeight, 120 by 72.
struct PictureSize {
  int id, width, height;
};
// About the dialog units of the templates at the usual font.
constexpr PictureSize kPictureSizes[] = {
    {951, 150, 150}, {952, 150, 56}, {957, 40, 40}, {958, 40, 40}, {959, 40, 40},
};
constexpr int kPictureWidth = 120, kPictureHeight = 72;
constexpr int kListHeight = 90;
constexpr int kPictureBackground = 0xFFFFFF;

bool Contains(std::span<const int> ids, int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// True by kind or by id, so a static or button whose id is listed is drawn as a picture too. Build
// asks this before it looks at the kind.
bool OwnerDrawn(const dlg::Control& c) { return c.kind == DLGITEM_PICTURE || Contains(kOwnerDrawnIds, c.id); }

// The kinds that may stand in one row with the static just before them.
bool IsField(DlgItemKind kind) {
  return kind == DLGITEM_EDIT || kind == DLGITEM_COMBO || kind == DLGITEM_LIST || kind == DLGITEM_TRACKBAR ||
         kind == DLGITEM_SCROLL || kind == DLGITEM_UPDOWN;
}

// A dialog text without its mnemonic marks ("&&" stays one '&').
std::string Plain(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Skips the mark and lets the character after it through unexamined: "&Open" gives "Open" and
    // "A && B" gives "A & B". A single '&' at the very end has nothing to mark and is dropped.
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    else if (text[i] == '&') continue;
    out += text[i];
  }
  return out;
}

// Has to stay a template: the requires test depends on D, so the branch that calls Paint is
// discarded, not rejected, when the dialog type has no such method.
template <class D>
std::vector<std::uint32_t> PaintOf(D& dialog, int id, int width, int height) {
  if constexpr (requires { dialog.Paint(id, width, height); })
    return dialog.Paint(id, width, height);
  else
    return {};  // a model that draws nothing yet: the window shows the control's text
}

}  // namespace

std::vector<std::uint32_t> PaintControl(dlg::Dialog& page, int id, int width, int height) {
  return PaintOf(page, id, width, height);
}

// Ties one control id to its widgets; only the pointers that suit the kind are set. The widgets
// belong to their GTK containers, not to this struct. Signal handlers of edits capture a reference
// to their Binding, so it must keep its address for as long as those handlers can run.
struct DialogView::Binding {
  int id = 0;
  DlgItemKind kind = DLGITEM_STATIC;
  Gtk::Widget* main = nullptr;  // shown, hidden, enabled as the control is
  Gtk::Label* label = nullptr;
  Gtk::Frame* frame = nullptr;
  Gtk::Button* button = nullptr;
  Gtk::ToggleButton* toggle = nullptr;
  Gtk::RadioButton* none = nullptr;  // a radio's hidden partner, active while the radio is not
  Gtk::Entry* entry = nullptr;
  Gtk::ComboBoxText* combo = nullptr;
  Gtk::ListBox* list = nullptr;
  Gtk::Scale* scale = nullptr;
  Gtk::Button* up = nullptr;
  Gtk::Button* down = nullptr;
  Gtk::DrawingArea* area = nullptr;
  // The item texts last put into the combo or list; RefreshControl rebuilds the rows only when the
  // model's texts differ from these.
  std::vector<std::string> shownItems;
  // Compared with the model's count for inequality only. Starting at -1 makes the first refresh
  // queue a draw even when the model's count is still 0.
  int shownInvalidations = -1;
};

DialogView::DialogView(std::function<dlg::Dialog*()> dialog, std::function<void()> afterAction)
    : dialog_(std::move(dialog)), afterAction_(std::move(afterAction)) {}

// Defined here because destroying the unique_ptrs needs the complete Binding, which the header
// only declares.
DialogView::~DialogView() = default;

// Takes the first binding with the id, so with duplicate ids the one laid out earliest answers.
Gtk::Widget* DialogView::ControlWidget(int id) {
  for (auto& b : bindings_)
    if (b->id == id) return b->main;
  return nullptr;
}

Gtk::Button* DialogView::SpinButton(int id, bool up) {
  for (auto& b : bindings_)
    if (b->id == id && b->kind == DLGITEM_UPDOWN) return up ? b->up : b->down;
  return nullptr;
}

// The reference stays valid while bindings_ grows, since the vector moves only the pointers. Make
// relies on this when it binds an up-down while the edit's Binding is still in use.
DialogView::Binding& DialogView::Bind(const dlg::Control& c) {
  bindings_.push_back(std::make_unique<Binding>());
  Binding& b = *bindings_.back();
  b.id = c.id;
  b.kind = c.kind;
  return b;
}

// An up-down's two arrows, each one step.
Gtk::Widget* DialogView::Arrows(Binding& b) {
  auto* pair = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
  b.up = Gtk::manage(new Gtk::Button);
  b.down = Gtk::manage(new Gtk::Button);
  b.up->set_image_from_icon_name("pan-up-symbolic");
  b.down->set_image_from_icon_name("pan-down-symbolic");
  const int id = b.id;
  b.up->signal_clicked().connect([this, id] { Act([id](dlg::Dialog& d) { d.Spin(id, +1); }); });
  b.down->signal_clicked().connect([this, id] { Act([id](dlg::Dialog& d) { d.Spin(id, -1); }); });
  pair->pack_start(*b.up, false, false);
  pair->pack_start(*b.down, false, false);
  return b.main = pair;
}

// The widget of control ids[i] (an edit takes the up-down after it along); what to pack.
Gtk::Widget* DialogView::Make(const dlg::Dialog& d, std::size_t& i) {
  // Expects ids[i] to name an existing control; Build checks that before each call. On return i
  // stands on the last id used, so the caller's own step moves to the next unused one.
  const std::vector<int>& ids = d.ItemIds();
  const dlg::Control& c = *d.Item(ids[i]);
  Binding& b = Bind(c);
  const int id = c.id;
  switch (c.kind) {
    case DLGITEM_STATIC: {
      b.label = Gtk::manage(new Gtk::Label(Plain(c.text)));
      b.label->set_xalign(0);
      b.label->set_line_wrap(true);
      return b.main = b.label;
    }
    case DLGITEM_EDIT: {
      b.entry = Gtk::manage(new Gtk::Entry);
      b.entry->set_width_chars(8);
      // Enter and loss of focus both commit. CommitEntry ignores text the model already holds, so
      // leaving the field after Enter does not type the same text twice.
      b.entry->signal_activate().connect([this, &b] { CommitEntry(b); });
      b.entry->signal_focus_out_event().connect([this, &b](GdkEventFocus*) {
        CommitEntry(b);
        // Returning false lets GTK's own focus-out handling run as well.
        return false;
      });
      // The entry is the main widget even when a box is returned for packing: the arrows have
      // their own Binding, so each of the two controls is shown and enabled by its own state.
      b.main = b.entry;
      const bool buddy = i + 1 < ids.size() && d.Item(ids[i + 1])->kind == DLGITEM_UPDOWN;
      if (!buddy) return b.entry;
      auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 2));
      box->pack_start(*b.entry, true, true);
      // Consumes the up-down so that Build does not lay it out again: with the edit at 3 and the
      // up-down at 4, i leaves as 4 and the loop goes on at 5.
      ++i;
      Binding& u = Bind(*d.Item(ids[i]));
      box->pack_start(*Arrows(u), false, false);
      return box;
    }
    case DLGITEM_UPDOWN:
      return Arrows(b);
    case DLGITEM_BUTTON: {
      b.button = Gtk::manage(new Gtk::Button(Plain(c.text)));
      b.button->signal_clicked().connect([this, id] { Act([id](dlg::Dialog& d) { d.Click(id); }); });
      b.button->set_halign(Gtk::ALIGN_START);
      return b.main = b.button;
    }
    case DLGITEM_CHECK: {
      auto* check = Gtk::manage(new Gtk::CheckButton(Plain(c.text)));
      b.button = b.toggle = check;
      check->signal_clicked().connect([this, id] { Act([id](dlg::Dialog& d) { d.Click(id); }); });
      return b.main = check;
    }
    case DLGITEM_RADIO: {
      // Each radio stands alone with a hidden partner, so the window shows
      // exactly what the model holds, whatever its groups are.
      auto* radio = Gtk::manage(new Gtk::RadioButton(Plain(c.text)));
      b.none = Gtk::manage(new Gtk::RadioButton);
      b.none->join_group(*radio);
      // Keeps the partner hidden when Build calls show_all on the whole content.
      b.none->set_no_show_all(true);
      b.button = b.toggle = radio;
      radio->signal_clicked().connect([this, id, radio] {
        // The signal also comes when the radio is turned off; only turning it on is a click for
        // the model.
        if (radio->get_active()) Act([id](dlg::Dialog& d) { d.Click(id); });
      });
      auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0));
      box->pack_start(*radio, true, true);
      box->pack_start(*b.none, false, false);
      b.main = radio;
      return box;
    }
    case DLGITEM_COMBO: {
      b.combo = Gtk::manage(new Gtk::ComboBoxText);
      b.combo->signal_changed().connect([this, id, combo = b.combo] {
        const int row = combo->get_active_row_number();
        // The row is -1 while nothing is active, which is no choice to pass on.
        if (row >= 0) Act([id, row](dlg::Dialog& d) { d.Select(id, row); });
      });
      return b.main = b.combo;
    }
    case DLGITEM_LIST: {
      b.list = Gtk::manage(new Gtk::ListBox);
      b.list->signal_row_selected().connect([this, id](Gtk::ListBoxRow* row) {
        // A null row means the selection was cleared.
        if (!row) return;
        const int index = row->get_index();
        Act([id, index](dlg::Dialog& d) { d.Select(id, index); });
      });
      auto* scrolled = Gtk::manage(new Gtk::ScrolledWindow);
      scrolled->set_min_content_height(kListHeight);
      scrolled->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
      scrolled->add(*b.list);
      // The scrolled window is the main widget, so hiding the control hides its scroll bars along
      // with the rows.
      return b.main = scrolled;
    }
    case DLGITEM_TRACKBAR:
    case DLGITEM_SCROLL: {
      b.scale = Gtk::manage(new Gtk::Scale(Gtk::ORIENTATION_HORIZONTAL));
      b.scale->set_digits(0);
      b.scale->set_increments(1, 10);
      b.scale->set_hexpand(true);
      b.scale->signal_value_changed().connect([this, id, scale = b.scale] {
        // The scale works in doubles while the model takes whole positions; RefreshControl rounds
        // the same way when it compares.
        const int position = static_cast<int>(std::lround(scale->get_value()));
        Act([id, position](dlg::Dialog& d) { d.Scroll(id, position); });
      });
      return b.main = b.scale;
    }
    case DLGITEM_GROUP:
    case DLGITEM_PICTURE:
      break;
  }
  // Fallback for a kind without a case of its own: its text as a label. Build handles groups and
  // pictures itself before it would call Make.
  b.label = Gtk::manage(new Gtk::Label(Plain(c.text)));
  return b.main = b.label;
}

void DialogView::Build(Gtk::Box& content) {
  const dlg::Dialog* shown = dialog_();
  // A second call changes nothing. With no dialog to show, built_ stays false, so a later call can
  // still lay the page out.
  if (built_ || !shown) return;
  const dlg::Dialog& d = *shown;
  auto* left = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6));
  auto* right = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6));
  content.pack_start(*left, true, true);
  content.pack_start(*right, false, false);
  Gtk::Box* target = left;  // the open group's box, or the column itself
  Gtk::Box* icons = nullptr;
  const std::vector<int>& ids = d.ItemIds();

  for (std::size_t i = 0; i < ids.size(); ++i) {
    const dlg::Control* c = d.Item(ids[i]);
    if (!c) continue;
    // Comes before the group and field cases, so a listed id becomes a picture whatever its kind.
    // It goes to the right column even when a group is open on the left.
    if (OwnerDrawn(*c)) {
      Binding& b = Bind(*c);
      b.area = Gtk::manage(new Gtk::DrawingArea);
      int width = kPictureWidth, height = kPictureHeight;
      for (const PictureSize& s : kPictureSizes)
        if (s.id == c->id) width = s.width, height = s.height;
      b.area->set_size_request(width, height);
      const int id = c->id;
      Gtk::DrawingArea* area = b.area;
      area->signal_draw().connect([this, id, area](const Cairo::RefPtr<Cairo::Context>& cr) {
        return DrawPicture(cr, id, *area);
      });
      b.main = area;
      if (Contains(kIconIds, c->id)) {
        // Made at the first icon, so the row stands in the right column where that icon comes in
        // template order.
        if (!icons) {
          icons = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6));
          right->pack_start(*icons, false, false);
        }
        icons->pack_start(*area, false, false);
      } else {
        right->pack_start(*area, false, false);
      }
      continue;
    }
    if (c->kind == DLGITEM_GROUP) {
      Binding& b = Bind(*c);
      b.frame = Gtk::manage(new Gtk::Frame(Plain(c->text)));
      // Nothing closes a group except the next one: every later control that is not owner-drawn
      // goes into this box, so a group has to precede its members in the template.
      target = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
      target->set_border_width(6);
      b.frame->add(*target);
      left->pack_start(*b.frame, false, false);
      b.main = b.frame;
      continue;
    }
    // A label and the field after it share a row.
    const bool labelsField = c->kind == DLGITEM_STATIC && i + 1 < ids.size() && d.Item(ids[i + 1]) &&
                             IsField(d.Item(ids[i + 1])->kind) && !OwnerDrawn(*d.Item(ids[i + 1]));
    if (labelsField) {
      auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
      row->pack_start(*Make(d, i), false, false);
      // Make leaves i on the static, so this steps to the field; the second Make may step once
      // more over an up-down. With static 5, edit 6 and up-down 7, all three share the row and the
      // loop goes on at 8.
      ++i;
      row->pack_start(*Make(d, i), true, true);
      target->pack_start(*row, false, false);
    } else {
      target->pack_start(*Make(d, i), false, false);
    }
  }
  built_ = true;
  // Shows controls the model has hidden as well; the next Refresh applies each control's visible
  // flag.
  content.show_all();
}

// The way in for every user action except typed text. It does nothing during a refresh or when
// there is no dialog to act on.
void DialogView::Act(const std::function<void(dlg::Dialog&)>& action) {
  if (refreshing_ || !dialog_()) return;
  // Text typed but not yet left counts, as the edit would lose the focus to the click.
  if (auto* top = dynamic_cast<Gtk::Window*>(bindings_.empty() ? nullptr : bindings_.front()->main->get_toplevel()))
    CommitFocused(top->get_focus());
  // Asked again because committing the text runs model code and afterAction_, either of which may
  // have ended the dialog.
  dlg::Dialog* d = dialog_();
  if (!d) return;
  action(*d);
  afterAction_();
}

// Has an effect only when the focus is on an entry of this view; other widgets match no binding.
void DialogView::CommitFocused(Gtk::Widget* focus) {
  if (!focus) return;
  for (auto& b : bindings_)
    if (b->entry && b->entry == focus) CommitEntry(*b);
}

// Calls Type itself instead of going through Act, because Act commits the focused entry first and
// would come back here.
void DialogView::CommitEntry(Binding& b) {
  dlg::Dialog* d = refreshing_ ? nullptr : dialog_();
  if (!d) return;
  const dlg::Control* c = d->Item(b.id);
  const std::string text = b.entry->get_text();
  // Compares the raw text, without Plain: in an edit '&' is an ordinary character.
  if (!c || c->text == text) return;
  d->Type(b.id, text);
  afterAction_();
}

void DialogView::Refresh() {
  if (!built_) return;  // a page is made when first shown, not on a refresh
  dlg::Dialog* d = dialog_();
  if (!d) return;
  // Must cover the whole loop, as setting text, selection or value can emit the signals connected
  // in Make.
  refreshing_ = true;
  for (auto& b : bindings_)
    if (const dlg::Control* c = d->Item(b->id)) RefreshControl(*b, *c);
  refreshing_ = false;
}
void DialogView::RefreshControl(Binding& b, const dlg::Control& c) {
  b.main->set_visible(c.visible);
  b.main->set_sensitive(c.enabled);
  // A picture has no widget text to update, so it is redrawn only when its invalidation count has
  // changed, and the kind is not looked at.
  if (b.area) {
    if (b.shownInvalidations != c.invalidations) b.area->queue_draw();
    b.shownInvalidations = c.invalidations;
    return;
  }
  const std::string text = Plain(c.text);
  switch (c.kind) {
    case DLGITEM_STATIC:
      if (b.label && b.label->get_text() != text) b.label->set_text(text);
      break;
    case DLGITEM_GROUP:
      if (b.frame && b.frame->get_label() != text) b.frame->set_label(text);
      break;
    case DLGITEM_BUTTON:
      if (b.button->get_label() != text) b.button->set_label(text);
      break;
    case DLGITEM_CHECK:
    case DLGITEM_RADIO:
      if (b.toggle->get_label() != text) b.toggle->set_label(text);
      // Any state but unchecked shows as ticked, a third state included. A radio cannot be
      // switched off directly within its GTK group, so its hidden partner is switched on instead;
      // a check box has no partner and is simply cleared.
      if (c.checked != BST_UNCHECKED) b.toggle->set_active(true);
      else if (b.none) b.none->set_active(true);
      else b.toggle->set_active(false);
      break;
    case DLGITEM_EDIT:
      // Caps the limit at 65535, the most a GTK entry takes: 100000 becomes 65535. To GTK, 0 means
      // no maximum.
      b.entry->set_max_length(static_cast<int>(std::min<std::size_t>(c.limit, 65535)));
      if (b.entry->get_text() != c.text) b.entry->set_text(c.text);
      break;
    case DLGITEM_COMBO:
    case DLGITEM_LIST: {
      std::vector<std::string> items;
      for (const dlg::ListItem& item : c.items) items.push_back(item.text);
      if (items != b.shownItems) {
        if (b.combo) {
          b.combo->remove_all();
          for (const std::string& item : items) b.combo->append(item);
        } else {
          // get_children returns a vector of its own, so removing rows does not disturb the loop.
          for (Gtk::Widget* row : b.list->get_children()) b.list->remove(*row);
          for (const std::string& item : items) {
            auto* label = Gtk::manage(new Gtk::Label(item));
            label->set_xalign(0);
            b.list->append(*label);
          }
          b.list->show_all();
        }
        b.shownItems = std::move(items);
      }
      // Applied after any rebuild, which loses the old selection. An index outside the items
      // counts as none: 5 with three items becomes -1, which clears the combo or the list.
      const int selection = c.selection >= 0 && c.selection < static_cast<int>(c.items.size()) ? c.selection : -1;
      if (b.combo) {
        if (b.combo->get_active_row_number() != selection) b.combo->set_active(selection);
      } else if (selection < 0) {
        b.list->unselect_all();
      } else {
        b.list->select_row(*b.list->get_row_at_index(selection));
      }
      break;
    }
    case DLGITEM_TRACKBAR:
    case DLGITEM_SCROLL:
      // Set before the value, because GTK clamps a value to the current range. The upper end is
      // kept at least one above the lower, so a model range of 0 to 0 becomes 0 to 1.
      b.scale->set_range(c.rangeMin, std::max(c.rangeMax, c.rangeMin + 1));
      if (std::lround(b.scale->get_value()) != c.position) b.scale->set_value(c.position);
      break;
    case DLGITEM_UPDOWN:
      b.up->set_sensitive(c.enabled);
      b.down->set_sensitive(c.enabled);
      break;
    case DLGITEM_PICTURE:
      break;
  }
}

// Asks the model for pixels at the allocated size, which may differ from the size requested in
// Build. Without a dialog it draws nothing; it returns true in every case, so GTK treats the draw
// as handled.
bool DialogView::DrawPicture(const Cairo::RefPtr<Cairo::Context>& cr, int id, Gtk::DrawingArea& area) {
  const int width = area.get_allocated_width();
  const int height = area.get_allocated_height();
  dlg::Dialog* shown = dialog_();
  if (width <= 0 || height <= 0 || !shown) return true;
  dlg::Dialog& d = *shown;
  const std::vector<std::uint32_t> pixels = PaintControl(d, id, width, height);
  // Only an exact pixel count is used, 150 by 56 being 8400; an empty or wrongly sized picture
  // falls through to the text box below.
  if (pixels.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    // RGB24 keeps each pixel as a native 32-bit 0x00RRGGBB, the model's own form.
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, width, height);
    // Cairo requires a flush before its memory is written directly and mark_dirty afterwards.
    surface->flush();
    unsigned char* data = surface->get_data();
    const int stride = surface->get_stride();
    // Copied row by row because the stride is cairo's to choose, in bytes, and need not equal the
    // width times four.
    for (int y = 0; y < height; ++y)
      std::memcpy(data + static_cast<std::ptrdiff_t>(y) * stride, &pixels[static_cast<std::size_t>(y) * width],
                  static_cast<std::size_t>(width) * sizeof(std::uint32_t));
    surface->mark_dirty();
    cr->set_source(surface, 0, 0);
    cr->paint();
    return true;
  }
  // Nothing painted: a framed box with the control's text.
  cr->set_source_rgb(((kPictureBackground >> 16) & 0xFF) / 255.0, ((kPictureBackground >> 8) & 0xFF) / 255.0,
                     (kPictureBackground & 0xFF) / 255.0);
  cr->paint();
  cr->set_source_rgb(0.5, 0.5, 0.5);
  cr->set_line_width(1);
  // The half-pixel offset centres the one-wide line on whole pixels: at width 40 it runs from 0.5
  // to 39.5, inside the area.
  cr->rectangle(0.5, 0.5, width - 1, height - 1);
  cr->stroke();
  const dlg::Control* c = d.Item(id);
  if (c && !c->text.empty()) {
    auto layout = area.create_pango_layout(Plain(c->text));
    // Leaves 4 pixels at each side, matching the move to (4, 4); Pango takes the width in its own
    // units, hence the scale.
    layout->set_width((width - 8) * Pango::SCALE);
    layout->set_wrap(Pango::WRAP_WORD_CHAR);
    cr->set_source_rgb(0, 0, 0);
    cr->move_to(4, 4);
    layout->show_in_cairo_context(cr);
  }
  return true;
}

}  // namespace rh5k::preferences
