/*
 * Fills the paper, tray and media combos and turns what the user picks, types or steps into sizes
 * and codes in the settings record. The record is the master: handlers write it first, then redraw
 * the controls from it and call Refresh for the conflict state. PaperDlgInit serves both the first
 * display and every reload, settling the tray before the lists that depend on it. The user-defined
 * entry in the shared paper table is rewritten with the current custom size, so the table and the
 * record have to move together.
 */
#include "ui/page_paper.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <string>

#include "foundation/log.h"
#include "ui/catalogue.h"
#include "ui/module_state.h"
#include "ui/page_layout.h"
#include "ui/paper_lists.h"
#include "ui/sheets.h"

namespace rh5k::ui {

namespace fld = rh5k::settings::fld;

namespace {

// Three units meet here: a table width of 21000 is 2100 in the record and "21.00 cm" in the edit.
constexpr int kTableToRecord = 10;     // table 0.01 mm, record 0.1 mm
constexpr double kCmToRecord = 100.0;  // the edits show centimetres
// The product can land just below the whole number in binary floating point, and the cast in
// ReadSize truncates.
constexpr double kRounding = 0.001;    // "21.59" * 100 must read 2159
constexpr double kLargestSize = 1e6;   // far beyond any limit, before the integer cast
constexpr std::size_t kNumberBytes = 260;
constexpr int kSizeText = 32;
constexpr const char* kUnit = "cm";

// This list replaces the common items of the page's slot in SetPageHooks, so the preview, paper
// text and icon controls have to be repeated at its end.
constexpr DLGITEM kItems[] = {
    {kIdPaperGroup, DLGITEM_GROUP, "Paper"},
    {kIdSizeLabel, DLGITEM_STATIC, "Original Size :"},
    {kIdPaperList, DLGITEM_COMBO, nullptr},
    {kIdPaperIcon, DLGITEM_PICTURE, nullptr},
    {kIdWidthLabel, DLGITEM_STATIC, "Width (cm):"},
    {kIdWidthEdit, DLGITEM_EDIT, nullptr},
    {kIdWidthSpin, DLGITEM_UPDOWN, nullptr},
    {kIdLengthLabel, DLGITEM_STATIC, "Height (cm):"},
    {kIdLengthEdit, DLGITEM_EDIT, nullptr},
    {kIdLengthSpin, DLGITEM_UPDOWN, nullptr},
    {kIdTrayLabel, DLGITEM_STATIC, "Tray :"},
    {kIdTrayList, DLGITEM_COMBO, nullptr},
    {kIdMediaLabel, DLGITEM_STATIC, "Media Type :"},
    {kIdMediaList, DLGITEM_COMBO, nullptr},
    {kIdPreview, DLGITEM_PICTURE, nullptr},
    {kIdPaperText, DLGITEM_STATIC, nullptr},
    {kIdIcon1, DLGITEM_PICTURE, nullptr},
    {kIdIcon2, DLGITEM_PICTURE, nullptr},
    {kIdIcon3, DLGITEM_PICTURE, nullptr},
};

// The limits of one size edit (0.1 mm).
struct SizeEdit {
  int edit;
  Field<std::int16_t> field;
  // Both limits are inclusive.
  int min;
  int max;
};

// A configured width of zero or less counts as not set and gives the built-in default.
int MaxPaperWidth() {
  const int configured = Module().gMaxPaperWidth;
  return configured > 0 ? configured : kDefaultMaxPaperWidth;
}

// Built on each call because the upper width limit is looked up in the module state at run time.
SizeEdit WidthEdit() { return {kIdWidthEdit, fld::dmPaperWidth, kCustomWidthMin, MaxPaperWidth()}; }
SizeEdit LengthEdit() { return {kIdLengthEdit, fld::dmPaperLength, kCustomLengthMin, kCustomLengthMax}; }

// The upper limit first, then anything at or below the lower one is the lower one.
int Clamp(int value, const SizeEdit& e) {
  // With limits that cross (max below min) the lower limit wins; std::clamp has no defined result
  // for such a pair.
  value = std::min(value, e.max);
  return value <= e.min ? e.min : value;
}

// "21.59 cm": two decimals whatever the locale, as Paper_atof reads them.
std::string SizeText(int tenths) {
  // 2159 becomes "21.59". The longest int gives far fewer than 32 characters, so the conversion
  // cannot run out of room. to_chars writes no terminator, hence the string is built from the end
  // pointer.
  std::array<char, kSizeText> buffer{};
  const auto r = std::to_chars(buffer.data(), buffer.data() + buffer.size(), tenths / kCmToRecord,
                               std::chars_format::fixed, 2);
  return std::string(buffer.data(), r.ptr) + " " + kUnit;
}

// The edit's number in 0.1 mm (0 for an empty text).
int ReadSize(HWND page, int edit) {
  char text[kSizeText];
  const UINT length = GetDlgItemTextA(page, edit, text, kSizeText);
  if (length == 0) return 0;
  // "21.59 cm" gives 21.59, then 2159.001, and the cast leaves 2159. The clamp has to come before
  // the cast, since converting a double outside the int range is undefined.
  const double value = std::clamp(Paper_atof(text, length) * kCmToRecord + kRounding, -kLargestSize, kLargestSize);
  return static_cast<int>(value);
}

void Invalidate(HWND page, int id, bool erase) {
  InvalidateRect(GetDlgItem(page, id), nullptr, erase ? TRUE : FALSE);
}

// ConflictFlag from the record, the conflict table, the preview; booklet and
// N-up print at 100 %.
void Refresh(HWND page, UIDATA& ui) {
  AfterChange(page, ui);
  Layout_ScaleLock(page, ui);
}

// Walks the shared table up to its end mark, the first entry with code 0. The pointer leads into
// that table, so what callers write through it stays there; null means the user-defined size is
// not offered.
PAPERFORMAT* UserEntry() {
  for (PAPERFORMAT& p : Module().paper) {
    if (p.code == 0) break;
    if (p.code == kPaperUser && (p.Support & kSupportOffered)) return &p;
  }
  return nullptr;
}

// Compares item data, not the shown text, and returns the first match. If the count fails with
// CB_ERR (-1) the loop does not run and the result is -1.
int ListIndexOf(HWND list, int code) {
  const LRESULT count = SendMessageA(list, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i)
    if (SendMessageA(list, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == code) return static_cast<int>(i);
  return -1;
}

// The item data of the combo's selection; none without one.
std::optional<int> Selected(HWND page, int id) {
  const LRESULT at = SendDlgItemMessageA(page, id, CB_GETCURSEL, 0, 0);
  if (at < 0) return std::nullopt;
  const LRESULT data = SendDlgItemMessageA(page, id, CB_GETITEMDATA, static_cast<WPARAM>(at), 0);
  // CB_ERR is -1, so an item whose data is -1 would also count as no selection.
  if (data == CB_ERR) return std::nullopt;
  return static_cast<int>(data);
}

void BuildPaperCombo(HWND page, UIDATA& ui) {
  ENVIRONMENT& env = ui.env;
  // Two-sided printing counts here only without fit-to-page; with it the sheet printed on is
  // ScaleToPage, which PaperDlgInit checks instead.
  const bool twoSided = env.Get(fld::ScaleOption) != kScaleOptionFitToPage && env.Get(fld::DuplexEnable) != 0;
  int paper = env.Get(fld::dmPaperSize);
  EntryList list;
  if (Paper_BuildPaperList(list, env, paper, twoSided) == 0) LOG_Print(1, "DMPaper_Support = 0!");
  // The code is written back after the build, so that the record and the combo's selection agree
  // even if the builder settled on another paper.
  env.Set(fld::dmPaperSize, static_cast<std::int16_t>(paper));
  FillCombo(page, kIdPaperList, list, paper);
}

void BuildMediaCombo(HWND page, UIDATA& ui) {
  DWORD media = ui.env.Get(fld::dmMediaType);
  EntryList list;
  if (Paper_BuildMediaList(list, ui.env, media) == 0) LOG_Print(1, "DMMedia_Support = 0!");
  ui.env.Set(fld::dmMediaType, media);
  // The media value travels through the combo as an int and is cast back to DWORD when the user
  // selects a line.
  FillCombo(page, kIdMediaList, list, static_cast<int>(media));
}

void InitPage(HWND page, UIDATA& ui) { PaperDlgInit(page, ui); }

}  // namespace

// The order matters. The tray comes first because papers and media follow it, the two-sided check
// precedes the paper list because the list reads DuplexEnable, and the size is shown after the
// list because building it may change the paper code.
void PaperDlgInit(HWND page, UIDATA& ui) {
  ENVIRONMENT& env = ui.env;
  const int column = Module().languageColumn;
  const std::pair<int, Text> texts[] = {{kIdPaperGroup, Text::kPaper},   {kIdSizeLabel, Text::kOriginalSize},
                                        {kIdWidthLabel, Text::kPaperWidthCm}, {kIdLengthLabel, Text::kPaperHeightCm},
                                        {kIdTrayLabel, Text::kTray},      {kIdMediaLabel, Text::kMediaType}};
  for (const auto& [id, text] : texts) SetDlgItemTextA(page, id, std::string(UI_Text(text, column)).c_str());

  SetBin(page, ui, env.Get(fld::dmDefaultSource));
  const int reference = env.Get(fld::ScaleOption) == kScaleOptionFitToPage ? env.Get(fld::ScaleToPage)
                                                                            : env.Get(fld::dmPaperSize);
  // Either attribute is enough to keep two-sided printing; a paper with neither bit switches
  // DuplexEnable to 0.
  if (!(PaperAttrib(reference) & (kAttribDuplexUnit | kAttribManualDuplex)) && env.Get(fld::DuplexEnable) != 0) {
    LOG_Print(1, "paper %d not two-sided, duplex off", reference);
    env.Set(fld::DuplexEnable, 0);
  }
  BuildPaperCombo(page, ui);
  SendDlgItemMessageA(page, kIdWidthSpin, UDM_SETRANGE32, kCustomWidthMin, MaxPaperWidth());
  SendDlgItemMessageA(page, kIdLengthSpin, UDM_SETRANGE32, kCustomLengthMin, kCustomLengthMax);
  Paper_SetPaperInfo(page, env);
  BuildMediaCombo(page, ui);
  AfterChange(page, ui);  // tray, paper or two-sided may have moved
}

// Settles the tray in steps: automatic gives way to the main tray under manual two-sided printing,
// an unlisted tray is replaced, and the result goes into the record and the combo. An automatic
// choice picked in the combo comes back here through PaperDlgInit and is replaced the same way.
void SetBin(HWND page, UIDATA& ui, int binCode) {
  ENVIRONMENT& env = ui.env;
  // Manual two-sided printing feeds the second sides by hand: no automatic choice.
  const bool noAuto = env.Get(fld::DuplexEnable) != 0 && env.Get(fld::Duplex) == kDuplexManual;
  if (noAuto && binCode == kTrayAuto) {
    binCode = kTrayMain;
    LOG_Print(1, "set to tray1");
  }
  EntryList trays;
  BuildTrayList(trays);
  const auto firstChoice = std::ranges::find_if(trays, [noAuto](const ListEntry& e) { return !noAuto || e.code != kTrayAuto; });
  const auto listed = [&trays](int bin) {
    return std::ranges::any_of(trays, [bin](const ListEntry& e) { return e.code == bin; });
  };
  if (!listed(binCode)) {
    // The main tray, or the first the printer has when it lacks even that one.
    binCode = listed(kTrayMain) || firstChoice == trays.end() ? kTrayMain : firstChoice->code;
    LOG_Print(1, "set default tray is %d", binCode);
  }
  env.Set(fld::dmDefaultSource, static_cast<std::int16_t>(binCode));
  FillCombo(page, kIdTrayList, trays, binCode);
  if (trays.empty()) LOG_Print(1, "DMInbin_Support = 0!");
}

// Brings the record's size into line with its paper code, then shows it in the edits.
void Paper_SetPaperInfo(HWND page, ENVIRONMENT& env) {
  const int code = env.Get(fld::dmPaperSize);
  if (code == kPaperUser) {
    // The record's own size stays (a job's custom size is not replaced by the
    // last one saved); the user-defined entry shows it.
    const int width = Clamp(env.Get(fld::dmPaperWidth), WidthEdit());
    const int length = Clamp(env.Get(fld::dmPaperLength), LengthEdit());
    env.Set(fld::dmPaperWidth, static_cast<std::int16_t>(width));
    env.Set(fld::dmPaperLength, static_cast<std::int16_t>(length));
    // The table works in hundredths of a millimetre, so a record width of 2159 is stored as 21590.
    if (PAPERFORMAT* user = UserEntry()) {
      user->PaperWidth = width * kTableToRecord;
      user->PaperLength = length * kTableToRecord;
    }
  } else if (const PAPERFORMAT* p = AvailablePaper(code)) {
    env.Set(fld::dmPaperWidth, static_cast<std::int16_t>(p->PaperWidth / kTableToRecord));
    env.Set(fld::dmPaperLength, static_cast<std::int16_t>(p->PaperLength / kTableToRecord));
  }
  // A paper the printer does not offer keeps the record's size.
  const std::string width = SizeText(env.Get(fld::dmPaperWidth));
  const std::string length = SizeText(env.Get(fld::dmPaperLength));
  // Changing an edit's text sends its notifications back to Paper_CmdProc, which asks InOwnWrite
  // to tell these writes from typing.
  WriteOwnText(page, kIdWidthEdit, width);
  WriteOwnText(page, kIdLengthEdit, length);
}

void Paper_CheckPaperInfoEnable(HWND page, const ENVIRONMENT&) {
  // What counts is that the user-defined size is listed, not that it is selected: typing a size
  // while another paper is selected is how SelectCustomSize comes to switch papers.
  const BOOL user = ListIndexOf(GetDlgItem(page, kIdPaperList), kPaperUser) >= 0 ? TRUE : FALSE;
  EnableWindow(GetDlgItem(page, kIdWidthEdit), user);
  EnableWindow(GetDlgItem(page, kIdLengthEdit), user);
}

// Finds the paper that fits the record's size and selects it; the first match in list order wins.
// If none fits and no user-defined entry is offered, the paper code stays as it was.
void SelectCustomSize(HWND page, HWND paperList, ENVIRONMENT& env) {
  (void)page;
  const int width = env.Get(fld::dmPaperWidth), length = env.Get(fld::dmPaperLength);
  const LRESULT count = SendMessageA(paperList, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const auto code = static_cast<int>(SendMessageA(paperList, CB_GETITEMDATA, static_cast<WPARAM>(i), 0));
    const PAPERFORMAT* p = AvailablePaper(code);
    // Compared in record units, so the last table digit is ignored: 21590 and 21595 both match
    // 2159.
    if (!p || p->PaperWidth / kTableToRecord != width || p->PaperLength / kTableToRecord != length) continue;
    if (env.Get(fld::dmPaperSize) != code) LOG_Print(1, "exist paper size change %d", code);
    env.Set(fld::dmPaperSize, static_cast<std::int16_t>(code));
    SendMessageA(paperList, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
    return;
  }
  // No listed paper has the size: the user-defined one takes it, when offered.
  const int user = ListIndexOf(paperList, kPaperUser);
  PAPERFORMAT* entry = UserEntry();
  if (user < 0 || !entry) return;
  env.Set(fld::dmPaperSize, kPaperUser);
  SendMessageA(paperList, CB_SETCURSEL, static_cast<WPARAM>(user), 0);
  entry->PaperWidth = width * kTableToRecord;
  entry->PaperLength = length * kTableToRecord;
}

double Paper_atof(const char* text, std::size_t length) {
  if (!text) return 0;
  // Looks at no more than the given length, the text up to its terminator, or kNumberBytes,
  // whichever is shortest.
  std::string number(text, std::min({length, std::char_traits<char>::length(text), kNumberBytes}));
  // The unit and anything after it end the number.
  const auto letter = std::ranges::find_if(number, [](unsigned char c) { return std::isalpha(c) != 0; });
  // An exponent is cut off as well: "1e5" reads as 1.
  number.erase(letter, number.end());
  std::size_t start = number.find_first_not_of(" \t");
  if (start == std::string::npos) return 0;
  // from_chars accepts a minus sign but no plus sign. It also ignores the locale, so "21,59" stops
  // at the comma and reads as 21.
  if (number[start] == '+') ++start;
  double value = 0;
  const auto r = std::from_chars(number.data() + start, number.data() + number.size(), value);
  return r.ec == std::errc() ? value : 0;
}

// The result tells PageSkeleton whether to report a change to the sheet; false means that the
// command was not for this page or changed nothing.
bool Paper_CmdProc(HWND page, UIDATA& ui, WORD id, WORD code) {
  ENVIRONMENT& env = ui.env;
  const ENVIRONMENT before = env;
  // Asked on entry, because it describes the message being handled and not the writes made further
  // down.
  const bool own = InOwnWrite();
  switch (id) {
    case kIdPaperList: {
      if (code != CBN_SELCHANGE) return false;
      const auto paper = Selected(page, kIdPaperList);
      const PAPERFORMAT* p = paper ? AvailablePaper(*paper) : nullptr;
      if (!p) return false;
      env.Set(fld::dmPaperSize, p->code);
      // Copied here because Paper_SetPaperInfo keeps the record's size for the user-defined paper;
      // without this the previous paper's size would remain.
      env.Set(fld::dmPaperWidth, static_cast<std::int16_t>(p->PaperWidth / kTableToRecord));
      env.Set(fld::dmPaperLength, static_cast<std::int16_t>(p->PaperLength / kTableToRecord));
      Paper_SetPaperInfo(page, env);
      Refresh(page, ui);
      Invalidate(page, kIdPaperIcon, true);
      break;
    }
    case kIdMediaList: {
      if (code != CBN_SELCHANGE) return false;
      const auto media = Selected(page, kIdMediaList);
      if (!media) return false;
      env.Set(fld::dmMediaType, static_cast<DWORD>(*media));
      Refresh(page, ui);
      break;
    }
    case kIdTrayList: {
      if (code != CBN_SELCHANGE) return false;
      const auto tray = Selected(page, kIdTrayList);
      if (!tray) return false;
      // Stored before PaperDlgInit, which reads the tray from the record.
      env.Set(fld::dmDefaultSource, static_cast<std::int16_t>(*tray));
      PaperDlgInit(page, ui);  // papers and media follow the tray
      Paper_CheckPaperInfoEnable(page, env);
      Refresh(page, ui);
      // The Layout page's fit-to-paper list follows the tray too.
      SendMessageA(GetParent(page), PSM_QUERYSIBLINGS, 0, 0);
      break;
    }
    case kIdWidthEdit:
    case kIdLengthEdit: {
      // The text is read only when the edit loses the focus, so half-typed numbers are not
      // clamped. Other notifications leave the size alone and just match the paper again.
      if (code == EN_KILLFOCUS) {
        const SizeEdit e = id == kIdWidthEdit ? WidthEdit() : LengthEdit();
        const int typed = ReadSize(page, e.edit);
        const int size = Clamp(typed, e);
        env.Set(e.field, static_cast<std::int16_t>(size));
        // Text within the limits stays as typed; an empty edit reads as 0 and is replaced by the
        // lower limit if that is above 0.
        if (size != typed) WriteOwnText(page, e.edit, SizeText(size));
      }
      SelectCustomSize(page, GetDlgItem(page, kIdPaperList), env);
      Paper_CheckPaperInfoEnable(page, env);
      Refresh(page, ui);
      Invalidate(page, kIdPaperIcon, true);
      break;
    }
    default:
      return false;
  }
  Util_CheckConflictSettingNew(page, ui.ConflictFlag);
  // The page's own writes into the size edits count only when they moved the record.
  return own ? env != before : true;
}

INT_PTR PaperDlgNotify(HWND page, UIDATA& ui, const NMHDR& hdr, LPARAM lParam) {
  if (hdr.code != UDN_DELTAPOS || !lParam) return 0;
  if (hdr.idFrom != static_cast<std::uintptr_t>(kIdWidthSpin) && hdr.idFrom != static_cast<std::uintptr_t>(kIdLengthSpin))
    return 0;
  const auto* step = reinterpret_cast<const NMUPDOWN*>(lParam);
  const SizeEdit e = hdr.idFrom == static_cast<std::uintptr_t>(kIdWidthSpin) ? WidthEdit() : LengthEdit();
  // Only the sign of iDelta counts: each notification moves one record unit, so 21.59 becomes
  // 21.60. The step starts from the edit's text, so a number typed but not yet stored is included.
  const int size = Clamp(ReadSize(page, e.edit) + (step->iDelta > 0 ? 1 : -1), e);
  // Stored before the text is written, since the edit's change notification runs SelectCustomSize
  // on the record's size.
  ui.env.Set(e.field, static_cast<std::int16_t>(size));
  WriteOwnText(page, e.edit, SizeText(size));
  Refresh(page, ui);
  // PageSkeleton reports changes after commands and scrolling but not after notifications, so the
  // page tells the sheet itself.
  SendMessageA(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
  // The page stepped the size itself: the control neither moves nor writes its buddy.
  SetWindowLongPtrA(page, DWLP_MSGRESULT, 1);
  return 1;
}

void RegisterPaperPage() {
  PageHooks hooks;
  hooks.init = InitPage;
  hooks.command = Paper_CmdProc;
  // Runs whenever the page becomes active, so two-sided or scaling changes made on other pages are
  // checked against the paper again.
  hooks.reload = PaperDlgInit;
  hooks.notify = PaperDlgNotify;
  SetPageHooks(kDlgPaper, hooks, kItems);
}

}  // namespace rh5k::ui
