/*
 * Runs the modal dialog for a text watermark. WMText_GetDlgSettings loads the working copy into
 * the controls and first brings values outside the offered lists and ranges into line.
 * WMText_CmdProc then writes each accepted edit back to the working copy and repaints the preview
 * from it. Text refused by MISC_CheckString is rolled back to the last accepted one, which is held
 * outside the entry and must be seeded each time the dialog opens. Validate guards OK, while
 * Cancel closes without undoing the edits.
 */
#include "ui/wm_text_dialog.h"

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "foundation/paths.h"
#include "platform/font_match.h"
#include "ui/module_state.h"
#include "ui/number_input.h"
#include "ui/sheets.h"
#include "ui/wm_dialog_common.h"

using namespace rh5k::ui;

namespace {

// Bold is 1 and italic 2, so bold italic is their sum, 3.
constexpr TextRow kStyles[] = {
    {Text::kWmRegular, 0}, {Text::kWmBold, 1}, {Text::kWmItalic, 2}, {Text::kWmBoldItalic, 3}};
constexpr TextRow kPlacements[] = {{Text::kWmCenter, 0}, {Text::kWmTile, 1}};
constexpr TextRow kShades[] = {{Text::kWmLightest, 20}, {Text::kWmLight, 40}, {Text::kWmMedium, 60},
                               {Text::kWmDark, 80},     {Text::kWmDarkest, 100}};
// Has to be the value of a row in kShades. WMText_GetDlgSettings selects that row by its position,
// 2, so the three must change together.
constexpr int kDefaultShade = 60;

// The captions here are English placeholders that WMText_GetDlgSettings overwrites by id from its
// kTexts table. The controls with nullptr get their contents from the working copy instead.
constexpr DLGITEM kItems[] = {
    {714, DLGITEM_GROUP, "Watermark Edit"},
    {700, DLGITEM_STATIC, "Name :"},
    {kIdWmName, DLGITEM_EDIT, nullptr},
    {702, DLGITEM_STATIC, "String :"},
    {kIdWmString, DLGITEM_EDIT, nullptr},
    {718, DLGITEM_GROUP, "Font Setting"},
    {704, DLGITEM_STATIC, "Typeface :"},
    {kIdWmFace, DLGITEM_COMBO, nullptr},
    {706, DLGITEM_STATIC, "Style :"},
    {kIdWmStyle, DLGITEM_COMBO, nullptr},
    {708, DLGITEM_STATIC, "Position :"},
    {kIdWmPosition, DLGITEM_COMBO, nullptr},
    {715, DLGITEM_STATIC, "Shading :"},
    {kIdWmShading, DLGITEM_COMBO, nullptr},
    {716, DLGITEM_STATIC, "Size :"},
    {kIdWmSize, DLGITEM_EDIT, nullptr},
    {kIdWmSizeSpin, DLGITEM_UPDOWN, nullptr},
    {717, DLGITEM_STATIC, "Angle :"},
    {kIdWmAngle, DLGITEM_EDIT, nullptr},
    {kIdWmAngleSpin, DLGITEM_UPDOWN, nullptr},
    {kIdPreview, DLGITEM_PICTURE, nullptr},
    {IDOK, DLGITEM_BUTTON, "OK"},
    {IDCANCEL, DLGITEM_BUTTON, "Cancel"},
};

// The text the edit last held without a "|": what a refused change goes back to.
std::string& LastAcceptedText() {
  // Static, so it outlives the dialog and still holds the text of the previous session until it is
  // seeded again.
  static std::string text;
  return text;
}

// Fills the typeface list and selects the entry's face. The rows carry no item data, so the name
// itself is the value that WMText_CmdProc later reads back.
void FillFaces(HWND dlg, TyWM& entry) {
  std::vector<std::string> faces = rh5k::platform::TrueTypeFamilies();
  // The stored face stays offered even where it is not installed (fontconfig
  // draws it with its stand-in), so what the dialog shows is what is kept.
  if (!entry.face.empty() && std::ranges::find(faces, entry.face) == faces.end())
    faces.insert(faces.begin(), entry.face);
  int selected = -1;
  for (const std::string& face : faces) {
    const LRESULT at = SendDlgItemMessageA(dlg, kIdWmFace, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(face.c_str()));
    if (at >= 0 && face == entry.face) selected = static_cast<int>(at);
  }
  // Reached when the entry has no face yet, or its row could not be added. The first face is then
  // written into the entry too, so that the preview uses what the list shows. With no faces at
  // all, nothing is selected and the entry stays as it is.
  if (selected < 0 && !faces.empty()) {
    selected = 0;
    entry.face = faces.front();
  }
  if (selected >= 0) SendDlgItemMessageA(dlg, kIdWmFace, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

// Prepares a number field and its arrows with the same start value. The caller must have brought
// `value` into the range min to max, as it is written to the edit unchecked.
void SetupNumber(HWND dlg, int edit, int spin, int min, int max, int value) {
  // Three digits are enough for both upper limits, 288 and 360.
  SendDlgItemMessageA(dlg, edit, EM_LIMITTEXT, 3, 0);
  SendDlgItemMessageA(dlg, spin, UDM_SETRANGE32, static_cast<WPARAM>(min), max);
  SendDlgItemMessageA(dlg, spin, UDM_SETPOS32, 0, value);
  SetDlgItemTextA(dlg, edit, std::to_string(value).c_str());
}

// OK: a name, no other entry with the same name and text, a text.
bool Validate(HWND dlg) {
  WatermarkLists& wm = Watermarks();
  const TyWM& entry = wm.working;
  // Each refusal leads the user to its cause: the focus goes to the blank field, and a duplicate
  // gets a message box. The dialog stays open in all three cases.
  if (IsBlank(entry.szName)) {
    SetFocus(GetDlgItem(dlg, kIdWmName));
    return false;
  }
  if (RefuseDuplicate(dlg, wm.text)) return false;
  if (IsBlank(entry.szString)) {
    SetFocus(GetDlgItem(dlg, kIdWmString));
    return false;
  }
  LOG_Print(1, "WM_CreateMtiWM text %s, %s, %u", entry.szName.c_str(), entry.face.c_str(), entry.wFontSize);
  return true;
}

}  // namespace

namespace rh5k::ui {

INT_PTR RunTextWatermarkDialog(HWND owner, UIDATA& ui) {
  // Registration comes before the dialog is opened by the same number. The UIDATA address goes
  // along as the init parameter, where WatermarkDialogProc picks it up for the preview.
  RegisterDialogTemplate(kDlgTextWatermark, kItems, static_cast<UINT>(std::size(kItems)));
  return DialogBoxParamA(nullptr, kDlgTextWatermark, owner, WMText_DlgProc, reinterpret_cast<LPARAM>(&ui));
}

}  // namespace rh5k::ui

void WMText_GetDlgSettings(HWND dlg) {
  WatermarkLists& wm = Watermarks();
  TyWM& entry = wm.working;
  static constexpr std::pair<int, Text> kTexts[] = {
      {714, Text::kWmEditGroup}, {700, Text::kWmName},     {702, Text::kWmString},
      {704, Text::kWmTypeface},  {706, Text::kWmStyle},    {708, Text::kWmPosition},
      {718, Text::kWmFontGroup}, {715, Text::kWmShading},  {716, Text::kWmSize},
      {717, Text::kWmAngle},     {IDOK, Text::kOk},        {IDCANCEL, Text::kCancel},
  };
  SetItemTexts(dlg, kTexts);
  SetWatermarkCaption(dlg, wm.editing == 0);
  SendDlgItemMessageA(dlg, kIdWmName, EM_LIMITTEXT, kWmNameChars, 0);
  SendDlgItemMessageA(dlg, kIdWmString, EM_LIMITTEXT, kWmTextChars, 0);
  SetDlgItemTextA(dlg, kIdWmName, entry.szName.c_str());
  SetDlgItemTextA(dlg, kIdWmString, entry.szString.c_str());
  // Without this, a refused first edit would bring back the text of the entry edited before.
  LastAcceptedText() = entry.szString;
  FillFaces(dlg, entry);
  // A stored value that has no row leaves the list without a selection. The three blocks from here
  // on then set both the entry and the list to a default: regular, centred and the medium shade.
  if (FillChoice(dlg, kIdWmStyle, kStyles, entry.wStyle) < 0) {
    entry.wStyle = 0;
    SendDlgItemMessageA(dlg, kIdWmStyle, CB_SETCURSEL, 0, 0);
  }
  if (FillChoice(dlg, kIdWmPosition, kPlacements, entry.wPlacement) < 0) {
    entry.wPlacement = 0;
    SendDlgItemMessageA(dlg, kIdWmPosition, CB_SETCURSEL, 0, 0);
  }
  if (FillChoice(dlg, kIdWmShading, kShades, entry.wDensity) < 0) {
    entry.wDensity = kDefaultShade;
    // Position 2 is the third row of kShades, whose value is kDefaultShade.
    SendDlgItemMessageA(dlg, kIdWmShading, CB_SETCURSEL, 2, 0);
  }
  // Done before SetupNumber, so that entry, edit and arrows start out equal. An angle of 400
  // becomes 360, a size of 0 becomes 1 and a size of 300 becomes 288. The angle needs no lower
  // bound, since its minimum is 0 and the field is unsigned.
  entry.wAngleDegree = static_cast<std::uint16_t>(std::min<int>(entry.wAngleDegree, kWmAngleMax));
  entry.wFontSize = static_cast<std::uint16_t>(std::clamp<int>(entry.wFontSize, kWmSizeMin, kWmSizeMax));
  SetupNumber(dlg, kIdWmAngle, kIdWmAngleSpin, kWmAngleMin, kWmAngleMax, entry.wAngleDegree);
  SetupNumber(dlg, kIdWmSize, kIdWmSizeSpin, kWmSizeMin, kWmSizeMax, entry.wFontSize);
  SetFocus(GetDlgItem(dlg, kIdWmName));
}

// Handles one control notification. Returning early means that nothing relevant happened and the
// preview is left alone; a break leads to the repaint at the end.
void WMText_CmdProc(HWND dlg, WORD id, WORD code) {
  TyWM& entry = Watermarks().working;
  // Edits are read on each change, for a live preview, and once more when the field loses the
  // focus.
  const bool edited = code == EN_CHANGE || code == EN_KILLFOCUS;
  switch (id) {
    case kIdWmName:
      if (!edited) return;
      entry.szName = ItemText(dlg, kIdWmName);
      break;
    case kIdWmString: {
      if (!edited) return;
      const std::string text = ItemText(dlg, kIdWmString);
      // Only an accepted text reaches the entry, and it becomes the new fallback in the same step,
      // so the two stay equal.
      if (MISC_CheckString(text, text.size())) {
        entry.szString = text;
        LastAcceptedText() = text;
      } else {
        const std::string& last = LastAcceptedText();
        SetDlgItemTextA(dlg, kIdWmString, last.c_str());
        // Equal start and end select nothing and put the caret behind the last character, so that
        // typing can go on there.
        SendDlgItemMessageA(dlg, kIdWmString, EM_SETSEL, last.size(), static_cast<LPARAM>(last.size()));
      }
      break;
    }
    case kIdWmFace: {
      if (code != CBN_SELCHANGE) return;
      const LRESULT at = SendDlgItemMessageA(dlg, kIdWmFace, CB_GETCURSEL, 0, 0);
      const LRESULT length = at < 0 ? -1 : SendDlgItemMessageA(dlg, kIdWmFace, CB_GETLBTEXT, static_cast<WPARAM>(at), 0);
      if (length < 0) return;
      // One extra byte takes the terminator the list box text is copied with, and the resize below
      // removes it again: "Arial" needs 6 bytes and ends up with 5. Left in, the NUL would make
      // the name unequal to the same face in FillFaces.
      std::string face(static_cast<std::size_t>(length) + 1, '\0');
      SendDlgItemMessageA(dlg, kIdWmFace, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(face.data()));
      face.resize(static_cast<std::size_t>(length));
      entry.face = face;
      break;
    }
    case kIdWmStyle:
      if (code != CBN_SELCHANGE) return;
      entry.wStyle = static_cast<std::uint16_t>(ChosenValue(dlg, id, entry.wStyle));
      break;
    case kIdWmPosition:
      if (code != CBN_SELCHANGE) return;
      entry.wPlacement = static_cast<std::uint16_t>(ChosenValue(dlg, id, entry.wPlacement));
      break;
    case kIdWmShading:
      if (code != CBN_SELCHANGE) return;
      entry.wDensity = static_cast<std::uint16_t>(ChosenValue(dlg, id, entry.wDensity));
      break;
    case kIdWmSize:
    case kIdWmAngle: {
      // Size and angle share this code. A notification that yields no options is ignored, and
      // `size` picks the range, the field and the arrows.
      const unsigned options = NumberOptionsFor(code);
      if (!options) return;
      const bool size = id == kIdWmSize;
      const auto value = ValidatedNumber(dlg, id, size ? kWmSizeMin : kWmAngleMin, size ? kWmSizeMax : kWmAngleMax, options);
      // Without a valid number the entry keeps its last value and the preview is not redrawn.
      if (!value) return;
      (size ? entry.wFontSize : entry.wAngleDegree) = static_cast<std::uint16_t>(*value);
      // Keeps the arrows in step with typed input: after 45 is typed, the next step starts from 45
      // and not from the old position.
      SendDlgItemMessageA(dlg, size ? kIdWmSizeSpin : kIdWmAngleSpin, UDM_SETPOS32, 0, *value);
      break;
    }
    case IDOK:
      if (Validate(dlg)) EndDialog(dlg, IDOK);
      return;
    case IDCANCEL:
      // The edits remain in the working copy; IDCANCEL, returned by RunTextWatermarkDialog, tells
      // the caller not to use them.
      EndDialog(dlg, IDCANCEL);
      return;
    default:
      return;
  }
  // Only marks the preview as out of date; the drawing follows with WM_DRAWITEM, from the working
  // copy as it is then.
  InvalidateRect(GetDlgItem(dlg, kIdPreview), nullptr, FALSE);
}

INT_PTR WMText_DlgProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
  // True for stepsNotify, because the size and angle arrows send WM_NOTIFY for their steps.
  return WatermarkDialogProc(dlg, message, wParam, lParam, WMText_GetDlgSettings, WMText_CmdProc, true);
}
