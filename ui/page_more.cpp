/*
 * Edits the printer's wait time-out and the two-colour settings, with MoreDlgInit loading the
 * controls and MoreCommand storing what the user does. The time-out is stored when its edit loses
 * focus, the colour difference as it is typed or scrolled. That difference is held by the record,
 * the edit and the scroll bar, and MoreScroll sends its value through the edit and MoreCommand to
 * keep the three in step. Switching twin colour updates ConflictFlag, applies the conflict rules
 * and reloads the page.
 */
#include "ui/page_more.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "foundation/log.h"
#include "settings/record.h"
#include "ui/module_state.h"
#include "ui/number_input.h"
#include "ui/sheets.h"

namespace {

using namespace rh5k::ui;
namespace fld = rh5k::settings::fld;

// A catalogue label containing this text is taken to state its range already, so MoreDlgInit
// appends none.
constexpr const char* kWaitRangeMark = "1800";
constexpr std::size_t kNumberText = 32;

constexpr DLGITEM kItems[] = {
    {kIdWaitLabel, DLGITEM_STATIC, "Wait Timeout"},
    {kIdWaitTimeout, DLGITEM_EDIT, nullptr},
    {kIdSecondLabel, DLGITEM_STATIC, "Second"},
    {kIdTwinColorGroup, DLGITEM_GROUP, "Twin color"},
    {kIdTwinColor, DLGITEM_CHECK, "Twin color"},
    {kIdTwinDiffBar, DLGITEM_SCROLL, nullptr},
    {kIdTwinDiff, DLGITEM_EDIT, nullptr},
    {-1, DLGITEM_STATIC, "(0 - 255)"},
    {kIdMonochromeBlack, DLGITEM_RADIO, "Monochrome Black"},
    {kIdMonochromeRed, DLGITEM_RADIO, "Monochrome Red"},
    {kIdPreview, DLGITEM_PICTURE, nullptr},
    {kIdPaperText, DLGITEM_STATIC, nullptr},
    {kIdIcon1, DLGITEM_PICTURE, nullptr},
    {kIdIcon2, DLGITEM_PICTURE, nullptr},
    {kIdIcon3, DLGITEM_PICTURE, nullptr},
};

// Makes a string of its own from the catalogue text, because the dialog calls need a terminated
// string and MoreDlgInit appends to one of them.
std::string Catalogue(Text text) { return std::string(UI_Text(text, Module().languageColumn)); }

// The edit as an unsigned number, as the dialog reads one: no number reads as
// 0; more digits than fit read as the largest value.
unsigned long ReadUnsigned(HWND page, int id) {
  char text[kNumberText];
  GetDlgItemTextA(page, id, text, static_cast<int>(kNumberText));
  std::string_view s(text);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  // Leading spaces are gone by now, so " 12" reads as 12, but "12 " with a trailing space, "-5"
  // and an empty edit all give 0.
  if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
    return 0;
  unsigned long value = 0;
  for (char c : s) {
    value = value * 10 + static_cast<unsigned long>(c - '0');
    // Leaving at the first value past the maximum keeps a long row of digits from overflowing; the
    // caller's clamp brings the result down to the maximum.
    if (value > kWaitTimeoutMax) return value;  // already past the clamp
  }
  return value;
}

void TwinDiffTo(HWND page, UIDATA& ui, int value) {
  // The cast keeps eight bits, so the value must lie in 0 to 255; 256 would be stored as 0. The
  // range passed to ValidatedNumber in MoreCommand ensures this.
  ui.env.Set(fld::TwinColorDiff, static_cast<std::uint8_t>(value));
  SendDlgItemMessageA(page, kIdTwinDiffBar, SBM_SETPOS, static_cast<WPARAM>(value), TRUE);
}

bool MoreCommand(HWND page, UIDATA& ui, WORD id, WORD code) {
  ENVIRONMENT& env = ui.env;
  switch (id) {
    case kIdWaitTimeout: {
      // Until the focus leaves, the edit is reported as changed but not stored. Clamping at each
      // keystroke would overwrite a number the user is still typing.
      if (code != EN_KILLFOCUS) return true;
      const unsigned long typed = ReadUnsigned(page, kIdWaitTimeout);
      const unsigned long seconds = std::clamp<unsigned long>(typed, kWaitTimeoutMin, kWaitTimeoutMax);
      env.Set(fld::WaitTimeout, static_cast<WORD>(seconds));
      // The text is rewritten just when clamping moved the number, so an entry within the range
      // stays exactly as typed.
      if (seconds != typed) SetDlgItemTextA(page, kIdWaitTimeout, std::to_string(seconds).c_str());
      return true;
    }
    case kIdTwinColor:
      env.Set(fld::TwinColorEnable, IsDlgButtonChecked(page, kIdTwinColor) == BST_CHECKED ? 1 : 0);
      // The conflict check below is given this flag, so the bit has to be right first. MoreDlgInit
      // then follows to enable or disable the difference controls for the new state.
      if (env.Get(fld::TwinColorEnable)) ui.ConflictFlag |= kCfTwinColor; else ui.ConflictFlag &= ~kCfTwinColor;
      Util_CheckConflictSettingNew(page, ui.ConflictFlag);
      MoreDlgInit(page, ui);
      return true;
    case kIdTwinDiff: {
      const unsigned options = NumberOptionsFor(code);
      if (!options) return false;
      const auto value = ValidatedNumber(page, kIdTwinDiff, kTwinDiffMin, kTwinDiffMax, options);
      if (!value) return false;
      TwinDiffTo(page, ui, *value);
      return true;
    }
    // The colour of one-colour printing is no change worth an Apply.
    case kIdMonochromeBlack:
      env.Set(fld::MonochromeType, 0);
      return false;
    case kIdMonochromeRed:
      env.Set(fld::MonochromeType, 1);
      return false;
    default:
      return false;
  }
}

bool MoreScroll(HWND page, UIDATA& ui, HWND control, WORD code, WORD position) {
  if (control != GetDlgItem(page, kIdTwinDiffBar)) return false;
  const int now = static_cast<int>(SendMessageA(control, SBM_GETPOS, 0, 0));
  int value = now;
  switch (code) {
    case SB_LINELEFT: value = now - kTwinDiffLine; break;
    case SB_LINERIGHT: value = now + kTwinDiffLine; break;
    case SB_PAGELEFT: value = now - kTwinDiffPage; break;
    case SB_PAGERIGHT: value = now + kTwinDiffPage; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: value = position; break;
    case SB_LEFT: value = kTwinDiffMin; break;
    case SB_RIGHT: value = kTwinDiffMax; break;
    default: return false;
  }
  // From 250 a page step right gives 260, which becomes 255; from 5 a page step left gives -5,
  // which becomes 0.
  value = std::clamp(value, kTwinDiffMin, kTwinDiffMax);
  // The edit takes the value and stores it as if typed.
  SetDlgItemTextA(page, kIdTwinDiff, std::to_string(value).c_str());
  // Called directly so that the record holds the new value before the scroll returns. The result
  // is not needed, as the scroll reports a change itself.
  MoreCommand(page, ui, kIdTwinDiff, EN_CHANGE);
  SendMessageA(control, SBM_SETPOS, static_cast<WPARAM>(value), TRUE);
  SetFocus(control);
  return true;
}

}  // namespace

namespace rh5k::ui {

void RegisterMorePage() {
  PageHooks hooks;
  hooks.init = MoreDlgInit;
  hooks.command = MoreCommand;
  hooks.scroll = MoreScroll;
  hooks.reload = MoreDlgInit;
  SetPageHooks(kDlgMore, hooks, kItems);
}

}  // namespace rh5k::ui

void MoreDlgInit(HWND page, UIDATA& ui) {
  const ENVIRONMENT& env = ui.env;
  std::string wait = Catalogue(Text::kWaitTimeout);
  SetDlgItemTextA(page, kIdSecondLabel, Catalogue(Text::kSecond).c_str());
  SetDlgItemTextA(page, kIdTwinColorGroup, Catalogue(Text::kTwinColor).c_str());
  SetDlgItemTextA(page, kIdTwinColor, Catalogue(Text::kTwinColor).c_str());
  SetDlgItemTextA(page, kIdMonochromeBlack, Catalogue(Text::kMonochromeBlack).c_str());
  SetDlgItemTextA(page, kIdMonochromeRed, Catalogue(Text::kMonochromeRed).c_str());

  const bool red = env.Get(fld::MonochromeType) != 0;
  CheckDlgButton(page, kIdMonochromeRed, red ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(page, kIdMonochromeBlack, red ? BST_UNCHECKED : BST_CHECKED);

  if (wait.find(kWaitRangeMark) == std::string::npos)
    wait += " (" + std::to_string(kWaitTimeoutMin) + " - " + std::to_string(kWaitTimeoutMax) + "):";
  SetDlgItemTextA(page, kIdWaitLabel, wait.c_str());

  SetDlgItemTextA(page, kIdWaitTimeout, std::to_string(env.Get(fld::WaitTimeout)).c_str());
  const bool twin = env.Get(fld::TwinColorEnable) != 0;
  CheckDlgButton(page, kIdTwinColor, twin ? BST_CHECKED : BST_UNCHECKED);

  const int diff = env.Get(fld::TwinColorDiff);
  SendDlgItemMessageA(page, kIdTwinDiffBar, SBM_SETRANGE, kTwinDiffMin, kTwinDiffMax);
  SendDlgItemMessageA(page, kIdTwinDiffBar, SBM_SETPOS, static_cast<WPARAM>(diff), TRUE);
  SetDlgItemTextA(page, kIdTwinDiff, std::to_string(diff).c_str());
  // The colour difference can be edited only while twin colour is on; its stored value is shown
  // either way.
  EnableWindow(GetDlgItem(page, kIdTwinDiffBar), twin ? TRUE : FALSE);
  EnableWindow(GetDlgItem(page, kIdTwinDiff), twin ? TRUE : FALSE);
}
