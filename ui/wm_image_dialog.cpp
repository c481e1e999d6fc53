/*
 * Runs the modal dialog for a picture watermark. RunImageWatermarkDialog registers the control
 * list and opens the dialog, WMBMP_GetDlgSettings fills the controls from the working copy, and
 * WMBMP_CmdProc writes each accepted change straight back and repaints the preview. The caller
 * must therefore have set up Watermarks().working and Watermarks().editing beforehand. Cancelling
 * does not restore the working copy, so the returned IDOK or IDCANCEL decides whether its contents
 * count.
 */
#include "ui/wm_image_dialog.h"

#include <array>
#include <string>

#include "foundation/log.h"
#include "foundation/paths.h"
#include "ui/module_state.h"
#include "ui/sheets.h"
#include "ui/wm_dialog_common.h"

using namespace rh5k::ui;

namespace {

// In the order the list shows them: own size, shrink to page, tile.
constexpr TextRow kResizes[] = {
    {Text::kWmActualSize, kWMResizeOwn}, {Text::kWmShrinkToPage, kWMResizeFit}, {Text::kWmTile, kWMResizeTiled}};
// The values number a three by three grid row by row, as row * 3 + column: centre right is 1 * 3 +
// 2 = 5.
constexpr TextRow kPositions[] = {
    {Text::kWmTopLeft, 0},    {Text::kWmTopCenter, 1}, {Text::kWmTopRight, 2},
    {Text::kWmCenterLeft, 3}, {Text::kWmCenter, 4},    {Text::kWmCenterRight, 5},
    {Text::kWmBottomLeft, 6}, {Text::kWmBottomCenter, 7}, {Text::kWmBottomRight, 8}};
// Picture shades are levels 0 to 4, unlike the 20 to 100 of the text dialog, though both are kept
// in wDensity.
constexpr TextRow kDensities[] = {
    {Text::kWmLightest, 0}, {Text::kWmLight, 1}, {Text::kWmMedium, 2}, {Text::kWmDark, 3}, {Text::kWmDarkest, 4}};

struct Filter {
  Text name;
  const char* patterns;
};
// The first filter is the one preselected by nFilterIndex = 1 in ChooseFile, so the group of all
// picture types has to stay in front.
constexpr std::array<Filter, 4> kFilters = {{
    {Text::kWmImageFiles, "*.bmp;*.jpg;*.jpeg;*.tif;*.tiff"},
    {Text::kWmBmpFiles, "*.bmp"},
    {Text::kWmJpegFiles, "*.jpg;*.jpeg"},
    {Text::kWmTifFiles, "*.tif;*.tiff"},
}};

// The English captions are replaced in WMBMP_GetDlgSettings, which addresses them by id. A control
// added here with a caption also needs a row in kTexts there to be translated.
constexpr DLGITEM kItems[] = {
    {661, DLGITEM_STATIC, "Name :"},
    {kIdWmName, DLGITEM_EDIT, nullptr},
    {662, DLGITEM_STATIC, "File :"},
    {kIdWmString, DLGITEM_EDIT, nullptr},
    {kIdWmSpecify, DLGITEM_BUTTON, "Specify"},
    {664, DLGITEM_STATIC, "Size :"},
    {kIdWmResize, DLGITEM_COMBO, nullptr},
    {665, DLGITEM_STATIC, "Position :"},
    {kIdWmPosition, DLGITEM_COMBO, nullptr},
    {666, DLGITEM_STATIC, "Shading :"},
    {kIdWmShading, DLGITEM_COMBO, nullptr},
    {kIdPreview, DLGITEM_PICTURE, nullptr},
    {IDOK, DLGITEM_BUTTON, "OK"},
    {IDCANCEL, DLGITEM_BUTTON, "Cancel"},
};

// Selects the row of `value`. A stored value without a row is replaced by the first row's, through
// the reference into the entry, so the list and the entry agree: a position of 12 becomes 0, top
// left.
void Choose(HWND dlg, int id, std::span<const TextRow> rows, std::uint16_t& value) {
  if (FillChoice(dlg, id, rows, value) >= 0) return;
  value = static_cast<std::uint16_t>(rows.front().value);
  SendDlgItemMessageA(dlg, id, CB_SETCURSEL, 0, 0);
}

void ChooseFile(HWND dlg) {
  TyWM& entry = Watermarks().working;
  // Both strings are named locals because ofn keeps only pointers into them, which must hold until
  // the file dialog returns.
  const std::string filter = ImageFileFilter();
  const std::string folder = ImageStartFolder(entry.szString);
  // Zero-filled, since a first byte of NUL tells the file dialog that there is no initial file
  // name.
  std::array<char, kWmPathChars> file{};
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = dlg;
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  ofn.Flags = OFN_LONGNAMES | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  // Cancelling and failure both end here, with the path and thumbnail of the entry unchanged.
  if (!GetOpenFileNameA(&ofn)) return;
  entry.szString = file.data();
  SetDlgItemTextA(dlg, kIdWmString, entry.szString.c_str());
  // The thumbnail was made from the previous picture and would otherwise go on standing for the
  // new one.
  DiscardWorkingThumbnail();
}

// The preview makes the thumbnail from the chosen picture whenever it is
// drawn, so a chosen picture is what OK waits for.
bool HasPicture(const TyWM& entry) { return !entry.thumbnail.empty() || !entry.szString.empty(); }

bool Validate(HWND dlg) {
  WatermarkLists& wm = Watermarks();
  const TyWM& entry = wm.working;
  // A missing picture is answered like a blank name, with the focus on the name field. Both are
  // checked before the duplicate test, which may put up a message box.
  if (IsBlank(entry.szName) || !HasPicture(entry)) {
    SetFocus(GetDlgItem(dlg, kIdWmName));
    return false;
  }
  if (RefuseDuplicate(dlg, wm.image)) return false;
  LOG_Print(1, "WM_CreateMtiWM image %s, %s", entry.szName.c_str(), entry.szString.c_str());
  return true;
}

INT_PTR WMBMP_DlgProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
  // This dialog has no up-down controls, hence the false for stepsNotify.
  return WatermarkDialogProc(dlg, message, wParam, lParam, WMBMP_GetDlgSettings, WMBMP_CmdProc, false);
}

}  // namespace

namespace rh5k::ui {

// Builds the list by appending each NUL as a character, since appending a C string would drop it.
// One filter becomes its name, NUL, "*.bmp", NUL. The caller must keep the string whole, as a copy
// made from c_str() alone would end after the first name.
std::string ImageFileFilter() {
  std::string filter;
  for (const Filter& f : kFilters) {
    filter += UI_Text(f.name, Module().languageColumn);
    filter += '\0';
    filter += f.patterns;
    filter += '\0';
  }
  return filter;  // c_str() adds the second NUL
}

std::string ImageStartFolder(const std::string& currentPath) {
  const std::size_t slash = currentPath.find_last_of("/\\");
  // The folder is the part before the last slash of either kind: "/pics/logo.bmp" gives "/pics".
  // For "/logo.bmp" the slash is at 0 and one character is kept, giving "/" instead of an empty
  // string.
  if (slash != std::string::npos) return currentPath.substr(0, slash == 0 ? 1 : slash);
  std::string folder;
  // A path without a slash, or none at all, starts in the common documents folder. If that cannot
  // be found the result is empty, and ChooseFile then passes a null start folder.
  if (!MISC_GetPathName(folder, kMaxPathChars, kBaseCommonDocuments | kFileDirectory)) folder.clear();
  return folder;
}

INT_PTR RunImageWatermarkDialog(HWND owner, UIDATA& ui) {
  // The template has to be registered first, as DialogBoxParamA finds it by its number. Passing
  // the address of `ui` works because the call returns only after the dialog has closed.
  RegisterDialogTemplate(kDlgImageWatermark, kItems, static_cast<UINT>(std::size(kItems)));
  return DialogBoxParamA(nullptr, kDlgImageWatermark, owner, WMBMP_DlgProc, reinterpret_cast<LPARAM>(&ui));
}

}  // namespace rh5k::ui

void WMBMP_GetDlgSettings(HWND dlg) {
  WatermarkLists& wm = Watermarks();
  TyWM& entry = wm.working;
  static constexpr std::pair<int, Text> kTexts[] = {
      {661, Text::kWmName},     {662, Text::kWmFile},    {kIdWmSpecify, Text::kWmSpecify},
      {664, Text::kWmSize},     {665, Text::kWmPosition}, {666, Text::kWmShading},
      {IDOK, Text::kOk},        {IDCANCEL, Text::kCancel},
  };
  SetItemTexts(dlg, kTexts);
  SetWatermarkCaption(dlg, wm.editing == 0);
  SendDlgItemMessageA(dlg, kIdWmName, EM_LIMITTEXT, kWmNameChars, 0);
  // The limit does not count the terminator, so at most 259 characters can be typed, matching the
  // 260 byte buffer of the file dialog.
  SendDlgItemMessageA(dlg, kIdWmString, EM_LIMITTEXT, kWmPathChars - 1, 0);
  SetDlgItemTextA(dlg, kIdWmName, entry.szName.c_str());
  SetDlgItemTextA(dlg, kIdWmString, entry.szString.c_str());
  // A picture entry reuses the fields of a text entry: wFontSize holds the size mode, wStyle the
  // grid position and wDensity the shade level.
  Choose(dlg, kIdWmResize, kResizes, entry.wFontSize);
  Choose(dlg, kIdWmPosition, kPositions, entry.wStyle);
  Choose(dlg, kIdWmShading, kDensities, entry.wDensity);
  // The position list is usable only while the picture is not tiled. WMBMP_CmdProc repeats this
  // whenever the size mode changes.
  EnableWindow(GetDlgItem(dlg, kIdWmPosition), entry.wResize() != kWMResizeTiled);
  SetFocus(GetDlgItem(dlg, kIdWmName));
}

// A case that breaks has dealt with a change and goes on to repaint the preview; one that returns
// leaves it alone. The path has no case here, as it reaches the entry through ChooseFile.
void WMBMP_CmdProc(HWND dlg, WORD id, WORD code) {
  TyWM& entry = Watermarks().working;
  switch (id) {
    case kIdWmName:
      if (code != EN_CHANGE && code != EN_KILLFOCUS) return;
      entry.szName = ItemText(dlg, kIdWmName);
      break;
    case kIdWmSpecify:
      if (code != BN_CLICKED) return;
      ChooseFile(dlg);
      break;
    case kIdWmPosition:
      if (code != CBN_SELCHANGE) return;
      // The current value is the fallback, so a list without a selection changes nothing.
      entry.wStyle = static_cast<std::uint16_t>(ChosenValue(dlg, id, entry.wStyle));
      break;
    case kIdWmShading:
      if (code != CBN_SELCHANGE) return;
      entry.wDensity = static_cast<std::uint16_t>(ChosenValue(dlg, id, entry.wDensity));
      break;
    case kIdWmResize:
      if (code != CBN_SELCHANGE) return;
      entry.wFontSize = static_cast<std::uint16_t>(ChosenValue(dlg, id, entry.wFontSize));
      EnableWindow(GetDlgItem(dlg, kIdWmPosition), entry.wResize() != kWMResizeTiled);
      break;
    case IDOK:
      // When validation refuses, the dialog stays open with the edits kept.
      if (Validate(dlg)) EndDialog(dlg, IDOK);
      return;
    case IDCANCEL:
      // A thumbnail made during this session would be left behind on disk; one that a stored entry
      // uses keeps its file.
      DiscardWorkingThumbnail();
      EndDialog(dlg, IDCANCEL);
      return;
    default:
      return;
  }
  InvalidateRect(GetDlgItem(dlg, kIdPreview), nullptr, FALSE);
}
