/*
 * Runs the page for orientation, copies, collation, density and print effects. RegisterBasicPage
 * hands its hooks to the sheet code; init and reload copy the working record into the controls,
 * and each command copies one control back into the record. Several settings exist twice in the
 * record, and the handlers write both fields together. CollationLock is applied again after
 * changes that concern it, since booklet flags override the user's choice.
 */
#include "ui/page_basic.h"

#include <string>

#include "foundation/log.h"
#include "settings/capability.h"
#include "ui/module_state.h"
#include "ui/number_input.h"
#include "ui/sheets.h"

namespace rh5k::ui {

namespace {

namespace fld = rh5k::settings::fld;

constexpr std::int16_t kPortraitValue = 1, kLandscapeValue = 2;

// The English texts here are replaced for the current language when the page is initialised;
// entries with a null text get none from the table.
constexpr DLGITEM kItems[] = {
    {kIdOrientationGroup, DLGITEM_GROUP, "Orientation"},
    {kIdPortrait, DLGITEM_RADIO, "Portrait"},
    {kIdLandscape, DLGITEM_RADIO, "Landscape"},
    {kIdCopiesGroup, DLGITEM_GROUP, "Copies"},
    {kIdCollationIcon, DLGITEM_PICTURE, nullptr},
    {kIdCopies, DLGITEM_EDIT, nullptr},
    {kIdCopiesSpin, DLGITEM_UPDOWN, nullptr},
    {kIdCollate, DLGITEM_CHECK, "Collate"},
    {kIdReverseOrder, DLGITEM_CHECK, "N to 1"},
    {kIdEffectGroup, DLGITEM_GROUP, "Effect"},
    {kIdQualityMode, DLGITEM_CHECK, "Quality Mode"},
    {kIdTextAsBlack, DLGITEM_CHECK, "Text as black"},
    {kIdDensityLabel, DLGITEM_STATIC, "Density :\n(Light 1-7 Dark)"},
    {kIdDensity, DLGITEM_EDIT, nullptr},
    {kIdDensitySpin, DLGITEM_UPDOWN, nullptr},
    {kIdTonerSave, DLGITEM_CHECK, "Toner Save"},
    {kIdNegative, DLGITEM_CHECK, "Invert"},
    {kIdPreview, DLGITEM_PICTURE, nullptr},
    {kIdPaperText, DLGITEM_STATIC, nullptr},
    {kIdIcon1, DLGITEM_PICTURE, nullptr},
    {kIdIcon2, DLGITEM_PICTURE, nullptr},
    {kIdIcon3, DLGITEM_PICTURE, nullptr},
};

struct Caption {
  int id;
  Text text;
};
// An item with a translatable text needs a row here as well as in kItems, otherwise it keeps its
// English text.
constexpr Caption kCaptions[] = {
    {kIdOrientationGroup, Text::kOrientation}, {kIdPortrait, Text::kPortrait},
    {kIdLandscape, Text::kLandscape},          {kIdCopiesGroup, Text::kCopies},
    {kIdCollate, Text::kCollate},              {kIdReverseOrder, Text::kNTo1},
    {kIdEffectGroup, Text::kEffect},           {kIdQualityMode, Text::kQualityMode},
    {kIdTextAsBlack, Text::kTextAsBlack},      {kIdDensityLabel, Text::kDensityLabel},
    {kIdTonerSave, Text::kTonerSave},          {kIdNegative, Text::kInvert},
};

UINT Check(bool on) { return on ? BST_CHECKED : BST_UNCHECKED; }
bool Checked(HWND page, int id) { return IsDlgButtonChecked(page, id) == BST_CHECKED; }

void ShowNumber(HWND page, int edit, int spin, int value, int min, int max, int chars) {
  SendDlgItemMessageA(page, edit, EM_LIMITTEXT, static_cast<WPARAM>(chars), 0);
  // The range is set before the position, so the spin control does not judge the new value by its
  // old limits.
  SendDlgItemMessageA(page, spin, UDM_SETRANGE32, static_cast<WPARAM>(min), max);
  // Only the display is limited: with a range of 1 to 999, a stored 0 shows as 1 while the record
  // keeps 0 until the edit is read back.
  const int shown = value < min ? min : value > max ? max : value;
  SendDlgItemMessageA(page, spin, UDM_SETPOS32, 0, shown);
  SetDlgItemTextA(page, edit, std::to_string(shown).c_str());
}

// Booklets collate by themselves: the box shows it and cannot be cleared.
void CollationLock(HWND page, const UIDATA& ui) {
  // Either booklet flag is enough to lock the box. Only the control changes here; the record's
  // collate fields are not written.
  const bool booklet = (ui.ConflictFlag & (kCfBooklet173 | kCfBooklet174)) != 0;
  if (booklet) CheckDlgButton(page, kIdCollate, BST_CHECKED);
  EnableWindow(GetDlgItem(page, kIdCollate), booklet ? FALSE : TRUE);
}

// Serves as the reload hook too, so it sets each control from the record and does not rely on its
// earlier state.
void BasicInit(HWND page, UIDATA& ui) {
  ENVIRONMENT& env = ui.env;
  LOG_Print(1, "FEATURE = %08x", GetFeatureCapability(IniPath()));
  for (const Caption& c : kCaptions)
    SetDlgItemTextA(page, c.id, std::string(UI_Text(c.text, Module().languageColumn)).c_str());

  // Any value other than portrait, including an unset one, selects landscape, so one radio button
  // is always marked.
  const bool portrait = env.Get(fld::dmOrientation) == kPortraitValue;
  CheckDlgButton(page, kIdPortrait, Check(portrait));
  CheckDlgButton(page, kIdLandscape, Check(!portrait));

  ShowNumber(page, kIdCopies, kIdCopiesSpin, env.Get(fld::dmCopies), kCopiesMin, kCopiesMax, kCopiesChars);

  // When the two collate fields disagree, Collate wins and is copied over dmCollate before the box
  // is drawn.
  if (env.Get(fld::Collate) != env.Get(fld::dmCollate)) env.Set(fld::dmCollate, env.Get(fld::Collate));
  CheckDlgButton(page, kIdCollate, Check(env.Get(fld::dmCollate) != 0));

  CheckDlgButton(page, kIdReverseOrder, Check(env.Get(fld::ReverseOrder) != 0));
  CheckDlgButton(page, kIdQualityMode, Check(env.Get(fld::QualityMode) != 0));
  CheckDlgButton(page, kIdTextAsBlack, Check(env.Get(fld::TextAsBlack) != 0));

  // The signed view matters for damaged values: 0xFFFFFFFF reads as -1 and is shown as the
  // minimum.
  ShowNumber(page, kIdDensity, kIdDensitySpin, static_cast<std::int32_t>(env.Get(fld::Density)),
             static_cast<int>(kDensityMin), static_cast<int>(kDensityMax), kDensityChars);

  CheckDlgButton(page, kIdTonerSave, Check(env.Get(fld::TonerSaving) != 0));
  CheckDlgButton(page, kIdNegative, Check(env.Get(fld::Negative) != 0));

  // Comes last because it may tick the collate box that was set from the record above.
  CollationLock(page, ui);
}

// Returns true when a control's value was taken into the record, and false for unknown controls,
// other notifications and numbers that were not accepted.
bool BasicCommand(HWND page, UIDATA& ui, WORD id, WORD code) {
  ENVIRONMENT& env = ui.env;
  switch (id) {
    case kIdPortrait:
    case kIdLandscape: {
      const std::int16_t value = id == kIdPortrait ? kPortraitValue : kLandscapeValue;
      // Both orientation fields are written together so that readers of either one see the same
      // choice.
      env.Set(fld::dmOrientation, value);
      env.Set(fld::Orientation, value);
      return true;
    }
    case kIdCopies: {
      const unsigned options = NumberOptionsFor(code);
      // Other edit notifications, such as gaining the focus, give no options and must not change
      // the record.
      if (!options) return false;
      const auto copies = ValidatedNumber(page, kIdCopies, kCopiesMin, kCopiesMax, options);
      // Text that is unfinished or out of range leaves the last good number in the record.
      if (!copies) return false;
      env.Set(fld::dmCopies, static_cast<std::int16_t>(*copies));
      env.Set(fld::Copies, static_cast<std::int16_t>(*copies));
      return true;
    }
    case kIdCollate: {
      const std::int16_t on = Checked(page, kIdCollate) ? 1 : 0;
      env.Set(fld::dmCollate, on);
      env.Set(fld::Collate, on);
      CollationLock(page, ui);
      // The icon is repainted after the record is set, because its bitmaps are chosen from the
      // record's fields.
      InvalidateRect(GetDlgItem(page, kIdCollationIcon), nullptr, TRUE);
      return true;
    }
    case kIdReverseOrder:
      env.Set(fld::ReverseOrder, Checked(page, kIdReverseOrder) ? 1 : 0);
      CollationLock(page, ui);
      InvalidateRect(GetDlgItem(page, kIdCollationIcon), nullptr, TRUE);
      return true;
    case kIdDensity: {
      const unsigned options = NumberOptionsFor(code);
      if (!options) return false;
      const auto density = ValidatedNumber(page, kIdDensity, static_cast<int>(kDensityMin),
                                           static_cast<int>(kDensityMax), options);
      // As with the copies, a rejected number keeps the previous density.
      if (!density) return false;
      env.Set(fld::Density, static_cast<DWORD>(*density));
      return true;
    }
    case kIdNegative:
      env.Set(fld::Negative, Checked(page, kIdNegative) ? 1 : 0);
      return true;
    case kIdTonerSave:
      env.Set(fld::TonerSaving, Checked(page, kIdTonerSave) ? 1 : 0);
      return true;
    case kIdQualityMode:
      env.Set(fld::QualityMode, Checked(page, kIdQualityMode) ? 1 : 0);
      CollationLock(page, ui);
      return true;
    case kIdTextAsBlack: {
      const bool on = Checked(page, kIdTextAsBlack);
      env.Set(fld::TextAsBlack, on ? 1 : 0);
      // Not in the record's flags: only a switch made on this page counts.
      if (on) ui.ConflictFlag |= kCfTextAsBlack; else ui.ConflictFlag &= ~kCfTextAsBlack;
      CollationLock(page, ui);
      return true;
    }
    default:
      return false;
  }
}

// The job's vertical resolution follows the chosen print quality.
void BasicLeave(HWND, UIDATA& ui) { ui.env.Set(fld::dmYResolution, ui.env.Get(fld::dmPrintQuality)); }

}  // namespace

// Picks two consecutive-range bitmaps from the record: the first shows the page order, the second
// is base + 2 in both orders. Collated and reversed, for example, gives kBitmapCollated + 1 and
// kBitmapCollated + 2.
CollationBitmaps CollationBitmap(const ENVIRONMENT& env) {
  // One of the two fields is enough, so the icon shows collation even if they differ.
  const bool collated = env.Get(fld::dmCollate) == 1 || env.Get(fld::Collate) == 1;
  const int base = collated ? kBitmapCollated : kBitmapUncollated;
  return {env.Get(fld::ReverseOrder) == 1 ? base + 1 : base, base + 2};
}

void RegisterBasicPage() {
  PageHooks hooks;
  hooks.init = BasicInit;
  hooks.command = BasicCommand;
  // Reloading repeats the full initialisation, so controls changed by another page's settings are
  // brought up to date.
  hooks.reload = BasicInit;
  hooks.leave = BasicLeave;
  SetPageHooks(kDlgBasic, hooks, kItems);
}

}  // namespace rh5k::ui
