/*
 * Builds a fixed-size printer status window from dialog-unit positions scaled to the measured
 * font. The constructor settles the scale first, because Place multiplies each coordinate by it,
 * then places the controls and connects their signals. From then on Update rewrites the texts and
 * focus for a new dialog, while button clicks and a close by the window manager leave through the
 * one action handler. Nothing here shows or hides the window itself; that is left to its owner.
 */
#include "hosts/statusmon/gtk_status_window.h"

#include <algorithm>
#include <cmath>

namespace rh5k::statusmon_host {

namespace {

using rh5k::statusmon::DialogAction;

// The dialog template: 190 x 90 dialog units in a 10-point monospace font.
constexpr const char* kFont = "Monospace 10";
constexpr const char* kFontCss = "window { font-family: Monospace; font-size: 10pt; }";
constexpr int kDialogWidth = 190;
constexpr int kDialogHeight = 90;
struct Box {
  int x, y, width, height;
};
// The message box spans rows 19 to 51 and the second line starts at row 42, so the two overlap.
// Update keeps the second line empty; text in both could be drawn on top of each other.
constexpr Box kMessageBox{12, 19, 145, 32};      // control 1001
constexpr Box kSecondLineBox{12, 42, 145, 11};   // control 1002
constexpr Box kGroupBox{7, 7, 176, 51};          // control 1118
constexpr Box kPictureBox{7, 65, 81, 22};        // bitmap 1120
constexpr Box kContinueBox{91, 65, 45, 18};      // control 1119
constexpr Box kDeleteBox{138, 65, 45, 18};       // control 1117
// Dialog units per average character width and per character height.
constexpr double kUnitsPerCharX = 4.0;
constexpr double kUnitsPerCharY = 8.0;
// What a 10-point monospace font gives at 96 dpi, when the font cannot be measured.
constexpr double kFallbackCharWidth = 8.0;
constexpr double kFallbackCharHeight = 16.0;

}  // namespace

// onAction must hold a callable, since the click and close handlers call it without a test and an
// empty std::function throws.
StatusWindow::StatusWindow(ActionHandler onAction) : onAction_(std::move(onAction)) {
  auto css = Gtk::CssProvider::create();
  css->load_from_data(kFontCss);
  get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

  // Dialog units from the font, as the dialog manager derives them.
  double charWidth = kFallbackCharWidth;
  double charHeight = kFallbackCharHeight;
  // Pango gives metrics in 1/PANGO_SCALE of a pixel. The fallbacks are replaced only as a pair, so
  // width and height come from the same source.
  if (auto pango = create_pango_context()) {
    const Pango::FontMetrics metrics = pango->get_metrics(Pango::FontDescription(kFont));
    const double w = static_cast<double>(metrics.get_approximate_char_width()) / PANGO_SCALE;
    const double h = static_cast<double>(metrics.get_ascent() + metrics.get_descent()) / PANGO_SCALE;
    if (w > 0 && h > 0) {
      charWidth = w;
      charHeight = h;
    }
  }
  // With the 8 x 16 fallback both units are 2 pixels, which makes the window area 380 x 180.
  unitX_ = charWidth / kUnitsPerCharX;
  unitY_ = charHeight / kUnitsPerCharY;

  set_title("MFP Status Monitor");
  set_resizable(false);
  set_keep_above(true);
  set_type_hint(Gdk::WINDOW_TYPE_HINT_DIALOG);
  set_position(Gtk::WIN_POS_CENTER);

  fixed_.set_size_request(static_cast<int>(std::lround(kDialogWidth * unitX_)),
                          static_cast<int>(std::lround(kDialogHeight * unitY_)));
  add(fixed_);

  Place(group_, kGroupBox.x, kGroupBox.y, kGroupBox.width, kGroupBox.height);
  message_.set_line_wrap(true);
  message_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  message_.set_xalign(0);
  message_.set_yalign(0);
  // 145 / 4 is cut to 36 characters, so a long message wraps instead of asking for a wider label.
  message_.set_max_width_chars(static_cast<int>(kMessageBox.width / kUnitsPerCharX));
  Place(message_, kMessageBox.x, kMessageBox.y, kMessageBox.width, kMessageBox.height);
  secondLine_.set_xalign(0);
  Place(secondLine_, kSecondLineBox.x, kSecondLineBox.y, kSecondLineBox.width, kSecondLineBox.height);
  picture_.signal_draw().connect(sigc::mem_fun(*this, &StatusWindow::DrawPrinter));
  Place(picture_, kPictureBox.x, kPictureBox.y, kPictureBox.width, kPictureBox.height);
  Place(continue_, kContinueBox.x, kContinueBox.y, kContinueBox.width, kContinueBox.height);
  Place(delete_, kDeleteBox.x, kDeleteBox.y, kDeleteBox.width, kDeleteBox.height);
  continue_.set_can_focus(true);
  delete_.set_can_focus(true);
  // Must come before show_all below, which would otherwise show Continue before a dialog asks for
  // it.
  continue_.set_no_show_all(true);  // shown only for the dialogs that offer it

  continue_.signal_clicked().connect([this] { onAction_(DialogAction::Continue); });
  delete_.signal_clicked().connect([this] { onAction_(DialogAction::Delete); });
  fixed_.show_all();
}

// Position and size are rounded separately. At 1.75 pixels a unit, x 91 becomes 159 and width 45
// becomes 79.
void StatusWindow::Place(Gtk::Widget& widget, int x, int y, int width, int height) {
  widget.set_size_request(static_cast<int>(std::lround(width * unitX_)),
                          static_cast<int>(std::lround(height * unitY_)));
  fixed_.put(widget, static_cast<int>(std::lround(x * unitX_)), static_cast<int>(std::lround(y * unitY_)));
}

void StatusWindow::Update(const rh5k::statusmon::StatusDialog& dialog) {
  set_title(dialog.caption);
  group_.set_label(dialog.group);
  delete_.set_label(dialog.deleteText);
  continue_.set_label(dialog.continueText);
  message_.set_text(dialog.message);
  secondLine_.set_text("");
  // Set before the focus moves, because a hidden button cannot take it.
  continue_.set_visible(dialog.showContinue);
  set_keep_above(true);
  (dialog.showContinue ? continue_ : delete_).grab_focus();
}

bool StatusWindow::on_delete_event(GdkEventAny*) {
  // The monitor decides what closing means; it hides the window itself.
  onAction_(DialogAction::Close);
  // True stops the default handling, which would take the window away without the monitor's
  // decision.
  return true;
}

// The printer picture: a sheet going into a desktop laser printer.
bool StatusWindow::DrawPrinter(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = picture_.get_allocated_width();
  const double h = picture_.get_allocated_height();
  // The smaller ratio keeps the picture's proportions. An area of 162 x 44 pixels gives s = 2 and
  // fills exactly.
  const double s = std::min(w / 81.0, h / 22.0);  // the picture's own units
  cr->scale(s, s);

  // Sheet in the feeder.
  cr->rectangle(10, 1, 22, 9);
  cr->set_source_rgb(1, 1, 1);
  // fill_preserve keeps the path, so the stroke below outlines the same rectangle.
  cr->fill_preserve();
  cr->set_source_rgb(0.35, 0.35, 0.35);
  cr->set_line_width(0.6);
  cr->stroke();
  // Text lines at 3.5, 5.5 and 7.5 form one path, drawn by the single stroke after the loop. The
  // body is painted later from y = 7 and covers the last one, so the sheet seems to enter the
  // printer.
  for (double y = 3.5; y < 9; y += 2) {
    cr->move_to(13, y);
    cr->line_to(29, y);
  }
  cr->set_line_width(0.4);
  cr->stroke();

  // Body.
  cr->rectangle(3, 7, 40, 13);
  cr->set_source_rgb(0.55, 0.58, 0.62);
  cr->fill_preserve();
  cr->set_source_rgb(0.2, 0.2, 0.25);
  cr->set_line_width(0.8);
  cr->stroke();
  // Output slot and panel.
  cr->rectangle(8, 11, 24, 2);
  cr->set_source_rgb(0.15, 0.15, 0.18);
  cr->fill();
  cr->rectangle(34, 10, 7, 8);
  cr->set_source_rgb(0.3, 0.32, 0.36);
  cr->fill();
  // Ready lamp.
  cr->arc(37.5, 14, 1.4, 0, 2 * M_PI);
  cr->set_source_rgb(0.1, 0.75, 0.2);
  cr->fill();
  return true;
}

}  // namespace rh5k::statusmon_host
