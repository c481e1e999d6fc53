/*
 * Loads the layout controls from the record and writes the user's choices back, keeping N-up,
 * scale and paper fitting consistent. LayoutCommand stores the field behind a control and then
 * calls Finish for the follow-up work; the scroll handler writes the scale edit, whose
 * notification takes the same path. Locking the scale and enabling the N-up lists depend on
 * ConflictFlag, so they come after AfterChange. The page's writes to its own edits raise
 * notifications too, and LayoutCommand compares the record before and after to keep these from
 * counting as user changes.
 */
#include "ui/page_layout.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "settings/layout.h"
#include "ui/catalogue.h"
#include "ui/module_state.h"
#include "ui/number_input.h"
#include "ui/paper_lists.h"
#include "ui/sheets.h"

namespace rh5k::ui {

namespace fld = rh5k::settings::fld;

namespace {

constexpr int kIdScalePercent = 620, kIdFitPercent = 621;  // the "%" after the two numbers
constexpr int kFullScale = 100;
constexpr int kPerMilleToPercent = 10;
constexpr int kOnePagePerSheet = 1;
// A mask for testing: either bit set means a booklet.
constexpr DWORD kBooklet = kCfBooklet173 | kCfBooklet174;

constexpr DLGITEM kItems[] = {
    {kIdNupGroup, DLGITEM_GROUP, "N-up"},
    {kIdNupLabel, DLGITEM_STATIC, "N-up :"},
    {kIdNupList, DLGITEM_COMBO, nullptr},
    {kIdBorderLabel, DLGITEM_STATIC, "Border :"},
    {kIdBorderList, DLGITEM_COMBO, nullptr},
    {kIdStyleLabel, DLGITEM_STATIC, "N-up Style :"},
    {kIdStyleList, DLGITEM_COMBO, nullptr},
    {kIdOutputGroup, DLGITEM_GROUP, "Output Paper Size"},
    {kIdUserScale, DLGITEM_RADIO, "User Define Scale :"},
    {kIdScaleBar, DLGITEM_SCROLL, nullptr},
    {kIdScaleEdit, DLGITEM_EDIT, nullptr},
    {kIdScalePercent, DLGITEM_STATIC, "%"},
    {kIdFitToPaper, DLGITEM_RADIO, "Fit to Paper :"},
    {kIdFitList, DLGITEM_COMBO, nullptr},
    {kIdFitScale, DLGITEM_EDIT, nullptr},
    {kIdFitPercent, DLGITEM_STATIC, "%"},
    {kIdCenter, DLGITEM_CHECK, "Center"},
    {kIdPreview, DLGITEM_PICTURE, nullptr},
    {kIdPaperText, DLGITEM_STATIC, nullptr},
    {kIdIcon1, DLGITEM_PICTURE, nullptr},
    {kIdIcon2, DLGITEM_PICTURE, nullptr},
    {kIdIcon3, DLGITEM_PICTURE, nullptr},
};

// The number in each pair is the value the record holds and travels as the combo's item data, so
// choosing the fourth entry yields 9, not its index 3.
constexpr std::array<std::pair<int, Text>, 5> kNupEntries = {
    {{1, Text::kNupOff}, {2, Text::kNup2}, {4, Text::kNup4}, {9, Text::kNup9}, {16, Text::kNup16}}};
constexpr std::array<std::pair<int, Text>, 3> kBorderEntries = {
    {{0, Text::kBorderNone}, {1, Text::kBorderLine}, {2, Text::kBorderDashed}}};
constexpr std::array<std::pair<int, Text>, 4> kStyleEntries = {{{1, Text::kStyleRightDown},
                                                                {2, Text::kStyleDownRight},
                                                                {3, Text::kStyleLeftDown},
                                                                {4, Text::kStyleDownLeft}}};

template <std::size_t N>
void FillTexts(HWND page, int id, const std::array<std::pair<int, Text>, N>& entries, int current) {
  std::array<ComboEntry, N> named{};
  for (std::size_t i = 0; i < N; ++i)
    named[i] = {entries[i].first, UI_Text(entries[i].second, Module().languageColumn)};
  FillCombo(page, id, named, current);
}

void Invalidate(HWND page, int id, bool erase) {
  InvalidateRect(GetDlgItem(page, id), nullptr, erase ? TRUE : FALSE);
}

void InvalidateIcons(HWND page) {
  for (int id : {kIdIcon1, kIdIcon2, kIdIcon3}) Invalidate(page, id, true);
}

// The border and style lists mean something only with N-up.
void EnableNupLists(HWND page, const UIDATA& ui) {
  // The N-up bit of ConflictFlag decides here, not the NUP field, so the flag has to be current
  // before this runs. The null checks let a page without these lists get here through
  // Layout_ScaleLock.
  const BOOL nup = (ui.ConflictFlag & kCfNup) ? TRUE : FALSE;
  if (HWND style = GetDlgItem(page, kIdStyleList)) EnableWindow(style, nup);
  if (HWND border = GetDlgItem(page, kIdBorderList)) EnableWindow(border, nup);
}

// Returns the record value attached to the selected entry, or nothing when no entry is selected;
// callers then leave the record untouched. CB_ERR is -1, so -1 cannot serve as an entry's value.
std::optional<int> Selected(HWND page, int id) {
  const LRESULT at = SendDlgItemMessageA(page, id, CB_GETCURSEL, 0, 0);
  if (at < 0) return std::nullopt;
  const LRESULT data = SendDlgItemMessageA(page, id, CB_GETITEMDATA, static_cast<WPARAM>(at), 0);
  if (data == CB_ERR) return std::nullopt;
  return static_cast<int>(data);
}

void ShowFitScale(HWND page, const UIDATA& ui) {
  const ENVIRONMENT& env = ui.env;
  const int scale = Lib_CalculatePaperResizeScale(env.Get(fld::ScaleOption), kOnePagePerSheet,
                                                  env.Get(fld::dmPaperSize), env.Get(fld::ScaleToPage),
                                                  env.Get(fld::dmPaperWidth), env.Get(fld::dmPaperLength), IniPath());
  // The integer division drops the remainder: a scale of 707 per mille is shown as 70.
  WriteOwnText(page, kIdFitScale, std::to_string(scale / kPerMilleToPercent));
}

void RebuildFitList(HWND page, UIDATA& ui) {
  int target = ui.env.Get(fld::ScaleToPage);
  EntryList list;
  Paper_BuildPaperList(list, ui.env, target, ui.env.Get(fld::DuplexEnable) != 0);
  // The target is stored again after the build so that the record and the selected entry name the
  // same paper.
  ui.env.Set(fld::ScaleToPage, static_cast<std::int16_t>(target));
  FillCombo(page, kIdFitList, list, target);
}

// What every accepted change ends with; the N-up lists come after the
// conflict table, which knows nothing of them.
bool Finish(HWND page, UIDATA& ui, bool lockScale) {
  AfterChange(page, ui);
  // LayoutCommand stores NUP without touching the N-up bit itself, and the lock tests that bit, so
  // the lock has to follow AfterChange.
  if (lockScale) Layout_ScaleLock(page, ui);
  EnableNupLists(page, ui);
  InvalidateIcons(page);
  SendMessageA(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
  return false;  // reported here: the skeleton would redo the conflict table over the lists
}

// Switching between scaling and fitting, or picking another target, changes the paper that
// two-sided printing is judged by, so suitability is checked again before the percentage is
// recomputed.
void ScaleUpdate(HWND page, UIDATA& ui) {
  CheckDuplexSuitability(ui);
  ShowFitScale(page, ui);
}

bool LayoutCommand(HWND page, UIDATA& ui, WORD id, WORD code) {
  ENVIRONMENT& env = ui.env;
  const ENVIRONMENT before = env;
  const bool own = InOwnWrite();
  bool lockScale = true;
  switch (id) {
    case kIdNupList: {
      const auto nup = code == CBN_SELCHANGE ? Selected(page, id) : std::nullopt;
      if (!nup) return false;
      env.Set(fld::NUP, static_cast<DWORD>(*nup));
      break;
    }
    case kIdBorderList: {
      const auto border = code == CBN_SELCHANGE ? Selected(page, id) : std::nullopt;
      if (!border) return false;
      env.Set(fld::NUPBorder, static_cast<DWORD>(*border));
      lockScale = false;
      break;
    }
    case kIdStyleList: {
      const auto style = code == CBN_SELCHANGE ? Selected(page, id) : std::nullopt;
      if (!style) return false;
      env.Set(fld::NUPLayoutStyle, static_cast<DWORD>(*style));
      break;
    }
    case kIdScaleEdit: {
      const unsigned options = NumberOptionsFor(code);
      if (!options) return false;
      const auto ratio = ValidatedNumber(page, id, kScaleMin, kScaleMax, options);
      if (!ratio) return false;
      env.Set(fld::ScaleRatio, static_cast<std::int16_t>(*ratio));
      SendDlgItemMessageA(page, kIdScaleBar, SBM_SETPOS, static_cast<WPARAM>(*ratio), 0);
      Invalidate(page, kIdPaperText, true);
      lockScale = false;  // the lock writes this edit itself
      break;
    }
    case kIdUserScale:
    case kIdFitToPaper:
      if (code != BN_CLICKED) return false;
      env.Set(fld::ScaleOption, id == kIdFitToPaper ? kScaleOptionFitToPage : kScaleOptionRatio);
      ScaleUpdate(page, ui);
      break;
    case kIdFitList: {
      const auto target = code == CBN_SELCHANGE ? Selected(page, id) : std::nullopt;
      if (!target) return false;
      env.Set(fld::ScaleToPage, static_cast<std::int16_t>(*target));
      ScaleUpdate(page, ui);
      break;
    }
    case kIdCenter:
      if (code != BN_CLICKED) return false;
      env.Set(fld::CenterImage, IsDlgButtonChecked(page, kIdCenter) == BST_CHECKED ? 1 : 0);
      break;
    default:
      return false;
  }
  // When loading writes 80 into the scale edit, the record already holds 80, so the notification
  // ends here and the sheet is not marked as changed. This also breaks the circle in which Finish
  // runs the lock, the lock writes the edit and the edit calls LayoutCommand again.
  if (own && env == before) return false;
  return Finish(page, ui, lockScale);
}

bool LayoutScroll(HWND page, UIDATA& ui, HWND control, WORD code, WORD position) {
  (void)ui;
  HWND bar = GetDlgItem(page, kIdScaleBar);
  if (!bar || control != bar) return false;
  int value = static_cast<int>(SendMessageA(bar, SBM_GETPOS, 0, 0));
  switch (code) {
    case SB_LINELEFT: value -= kScaleLine; break;
    case SB_LINERIGHT: value += kScaleLine; break;
    case SB_PAGELEFT: value -= kScalePage; break;
    case SB_PAGERIGHT: value += kScalePage; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: value = position; break;
    case SB_LEFT: value = kScaleMin; break;
    case SB_RIGHT: value = kScaleMax; break;
    default: return false;
  }
  // A step can pass either end: from one below kScaleMax a page step of 10 lands nine beyond it
  // and is pulled back to kScaleMax.
  value = std::clamp(value, kScaleMin, kScaleMax);
  // The edit stores it, as if typed.
  SetDlgItemTextA(page, kIdScaleEdit, std::to_string(value).c_str());
  SendMessageA(bar, SBM_SETPOS, static_cast<WPARAM>(value), 0);
  SetFocus(bar);
  // The edit's notification has already stored the value and reported the change through Finish,
  // so it is not reported a second time.
  return false;
}

INT_PTR LayoutSiblings(HWND page, UIDATA& ui, WPARAM, LPARAM) {
  // The list is built from the record, including its duplex state, which another page may just
  // have changed.
  RebuildFitList(page, ui);
  Invalidate(page, kIdPreview, false);
  Invalidate(page, kIdPaperText, true);
  return 0;  // the other pages hear it too
}

void InitPage(HWND page, UIDATA& ui) {
  const int column = Module().languageColumn;
  const std::pair<int, Text> texts[] = {
      {kIdNupGroup, Text::kNupGroup},        {kIdNupLabel, Text::kNupLabel},
      {kIdBorderLabel, Text::kBorderLabel},  {kIdStyleLabel, Text::kNupStyleLabel},
      {kIdOutputGroup, Text::kOutputPaperSize}, {kIdUserScale, Text::kUserDefineScale},
      {kIdFitToPaper, Text::kFitToPaper},    {kIdCenter, Text::kCenter}};
  for (const auto& [id, text] : texts) SetDlgItemTextA(page, id, std::string(UI_Text(text, column)).c_str());
  Layout_GetDlgSettings(page, ui);
  // The lock comes last because loading has just put the stored ratio into the edit and the bar;
  // under N-up or a booklet that ratio must give way to 100.
  Layout_ScaleLock(page, ui);
}

void Reload(HWND page, UIDATA& ui) {
  Layout_GetDlgSettings(page, ui);
  AfterChange(page, ui);  // the fit-to-paper target may have moved
  Layout_ScaleLock(page, ui);
}

}  // namespace

void Layout_ScaleLock(HWND page, UIDATA& ui) {
  if (ui.ConflictFlag & (kBooklet | kCfNup)) {
    // The record gets 100 before the edit does, so the edit's notification finds nothing changed
    // and LayoutCommand drops it. In the reverse order it would count as a change and run Finish
    // again.
    ui.env.Set(fld::ScaleRatio, kFullScale);
    if (HWND bar = GetDlgItem(page, kIdScaleBar)) {
      SendMessageA(bar, SBM_SETPOS, kFullScale, 0);
      EnableWindow(bar, FALSE);
    }
    if (GetDlgItem(page, kIdScaleEdit)) WriteOwnText(page, kIdScaleEdit, std::to_string(kFullScale));
  }
  EnableNupLists(page, ui);
}

void Layout_GetDlgSettings(HWND page, UIDATA& ui) {
  ENVIRONMENT& env = ui.env;
  FillTexts(page, kIdNupList, kNupEntries, static_cast<int>(env.Get(fld::NUP)));
  FillTexts(page, kIdStyleList, kStyleEntries, static_cast<int>(env.Get(fld::NUPLayoutStyle)));
  FillTexts(page, kIdBorderList, kBorderEntries, static_cast<int>(env.Get(fld::NUPBorder)));
  int ratio = env.Get(fld::ScaleRatio);
  if (ratio < kScaleMin || ratio > kScaleMax) {
    ratio = kFullScale;
    // The record is corrected along with the local copy, so that edit, bar and record agree on 100
    // after an out-of-range ratio.
    env.Set(fld::ScaleRatio, kFullScale);
  }
  const bool fit = env.Get(fld::ScaleOption) == kScaleOptionFitToPage;
  CheckDlgButton(page, kIdFitToPaper, fit ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(page, kIdUserScale, fit ? BST_UNCHECKED : BST_CHECKED);
  // This may store a different ScaleToPage, which ShowFitScale reads, so the list is rebuilt
  // before the percentage is shown.
  RebuildFitList(page, ui);
  ShowFitScale(page, ui);
  SendDlgItemMessageA(page, kIdScaleEdit, EM_LIMITTEXT, kScaleEditChars, 0);
  // The range is set before the position because a scroll bar limits a position to the range it
  // has at that moment.
  SendDlgItemMessageA(page, kIdScaleBar, SBM_SETRANGE, kScaleMin, kScaleMax);
  SendDlgItemMessageA(page, kIdScaleBar, SBM_SETPOS, static_cast<WPARAM>(ratio), 0);
  WriteOwnText(page, kIdScaleEdit, std::to_string(ratio));
  CheckDlgButton(page, kIdCenter, env.Get(fld::CenterImage) != 0 ? BST_CHECKED : BST_UNCHECKED);
}

void RegisterLayoutPage() {
  PageHooks hooks;
  hooks.init = InitPage;
  hooks.command = LayoutCommand;
  hooks.scroll = LayoutScroll;
  hooks.reload = Reload;
  hooks.siblings = LayoutSiblings;
  SetPageHooks(kDlgLayout, hooks, kItems);
}

}  // namespace rh5k::ui
