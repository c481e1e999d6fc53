// Dialogs and property sheets as the printer interface library drives them:
// our own window handles, messages and notification codes (the numbers are
// the conventional ones, so logged values read as usual) and the C services
// a page calls on its dialog. A library leaves the services undefined; the
// host that loads it exports them over its dialog model (dialog_model.h),
// headless or drawn by a toolkit. Nothing of C++ crosses.
#pragma once
#include <cstdint>

#include "platform/types.h"

extern "C" {

struct DlgWindow;  // a dialog, one of its controls, or a property sheet
using HWND = DlgWindow*;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using INT_PTR = std::intptr_t;
using LONG_PTR = std::intptr_t;

using DLGPROC = INT_PTR (*)(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);

// ---- Messages -------------------------------------------------------------------
inline constexpr UINT WM_NOTIFY = 0x004E;
inline constexpr UINT WM_DRAWITEM = 0x002B;
inline constexpr UINT WM_HELP = 0x0053;
inline constexpr UINT WM_CONTEXTMENU = 0x007B;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_HSCROLL = 0x0114;
inline constexpr UINT WM_USER = 0x0400;

// Button, edit and combo-box notifications (high word of WM_COMMAND's wParam).
inline constexpr UINT BN_CLICKED = 0;
inline constexpr UINT CBN_SELCHANGE = 1;
inline constexpr UINT CBN_KILLFOCUS = 4;
inline constexpr UINT LBN_SELCHANGE = 1;
inline constexpr UINT EN_KILLFOCUS = 0x0200;
inline constexpr UINT EN_CHANGE = 0x0300;

// Scroll codes (low word of WM_HSCROLL's wParam; the high word is the position).
inline constexpr UINT SB_THUMBPOSITION = 4;
inline constexpr UINT SB_THUMBTRACK = 5;
inline constexpr UINT SB_ENDSCROLL = 8;

// Property-sheet notifications (NMHDR code) and messages to the sheet.
inline constexpr UINT PSN_FIRST = 0u - 200u;
inline constexpr UINT PSN_SETACTIVE = PSN_FIRST - 0;
inline constexpr UINT PSN_KILLACTIVE = PSN_FIRST - 1;
inline constexpr UINT PSN_APPLY = PSN_FIRST - 2;
inline constexpr UINT PSN_RESET = PSN_FIRST - 3;
inline constexpr UINT PSN_HELP = PSN_FIRST - 5;
inline constexpr UINT PSM_CHANGED = WM_USER + 104;
inline constexpr UINT PSM_QUERYSIBLINGS = WM_USER + 108;
inline constexpr UINT PSM_UNCHANGED = WM_USER + 109;

// Control messages the model answers.
inline constexpr UINT BM_GETCHECK = 0x00F0;
inline constexpr UINT BM_SETCHECK = 0x00F1;
inline constexpr UINT CB_ADDSTRING = 0x0143;
inline constexpr UINT CB_RESETCONTENT = 0x014B;
inline constexpr UINT CB_GETCOUNT = 0x0146;
inline constexpr UINT CB_GETCURSEL = 0x0147;
inline constexpr UINT CB_GETLBTEXT = 0x0148;
inline constexpr UINT CB_SETCURSEL = 0x014E;
inline constexpr UINT CB_GETITEMDATA = 0x0150;
inline constexpr UINT CB_SETITEMDATA = 0x0151;
inline constexpr UINT EM_SETSEL = 0x00B1;
inline constexpr UINT EM_LIMITTEXT = 0x00C5;  // wParam: the most characters the user may type
inline constexpr UINT EM_UNDO = 0x00C7;       // back to the text before the user's last change
inline constexpr UINT TBM_GETPOS = WM_USER;
inline constexpr UINT TBM_SETPOS = WM_USER + 5;
inline constexpr UINT TBM_SETRANGE = WM_USER + 6;  // lParam: low word min, high word max
// Up-down controls (the buddy is the edit listed just before them).
inline constexpr UINT UDM_SETRANGE32 = WM_USER + 111;  // wParam min, lParam max
inline constexpr UINT UDM_GETRANGE32 = WM_USER + 112;  // wParam, lParam: int* min, int* max
inline constexpr UINT UDM_SETPOS32 = WM_USER + 113;    // lParam: the position
inline constexpr UINT UDM_GETPOS32 = WM_USER + 114;
inline constexpr UINT UDN_DELTAPOS = 0u - 722u;        // WM_NOTIFY; lParam: NMUPDOWN*
inline constexpr LRESULT CB_ERR = -1;

// Scroll bar controls and the scroll codes an arrow, the trough or a key sends.
inline constexpr UINT SBM_SETPOS = 0x00E0;    // wParam: the position
inline constexpr UINT SBM_GETPOS = 0x00E1;
inline constexpr UINT SBM_SETRANGE = 0x00E2;  // wParam min, lParam max
inline constexpr UINT SBM_GETRANGE = 0x00E3;  // wParam, lParam: int* min, int* max
inline constexpr UINT SB_LINELEFT = 0;
inline constexpr UINT SB_LINERIGHT = 1;
inline constexpr UINT SB_PAGELEFT = 2;
inline constexpr UINT SB_PAGERIGHT = 3;
inline constexpr UINT SB_LEFT = 6;
inline constexpr UINT SB_RIGHT = 7;

inline constexpr UINT BST_UNCHECKED = 0;
inline constexpr UINT BST_CHECKED = 1;

// Dialog user data slots.
inline constexpr int DWLP_MSGRESULT = 0;
inline constexpr int DWLP_USER = 16;

inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOW = 5;

inline constexpr WORD LOWORD(WPARAM v) { return static_cast<WORD>(v & 0xFFFF); }
inline constexpr WORD HIWORD(WPARAM v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
inline constexpr WPARAM MAKEWPARAM(WORD low, WORD high) {
  return static_cast<WPARAM>(low) | (static_cast<WPARAM>(high) << 16);
}

struct NMHDR {
  HWND hwndFrom;
  std::uintptr_t idFrom;
  UINT code;
};
// UDN_DELTAPOS: the position before the step and the step; a nonzero answer refuses it.
struct NMUPDOWN {
  NMHDR hdr;
  int iPos;
  int iDelta;
};
// WM_NOTIFY's lParam for PSN_*: lParam of PSN_APPLY is 1 when the sheet closes (OK).
struct PSHNOTIFY {
  NMHDR hdr;
  LPARAM lParam;
};

// ---- Dialog templates -----------------------------------------------------------
enum DlgItemKind : UINT {
  DLGITEM_STATIC = 0,
  DLGITEM_EDIT = 1,
  DLGITEM_BUTTON = 2,
  DLGITEM_CHECK = 3,
  DLGITEM_RADIO = 4,
  DLGITEM_COMBO = 5,
  DLGITEM_LIST = 6,
  DLGITEM_TRACKBAR = 7,
  DLGITEM_SCROLL = 8,
  DLGITEM_GROUP = 9,
  DLGITEM_PICTURE = 10,  // owner-drawn
  DLGITEM_UPDOWN = 11,   // steps the edit listed before it
};
struct DLGITEM {
  int id;
  UINT kind;        // DlgItemKind
  const char* text; // initial text (UTF-8), may be null
};

// ---- Property sheets (the common property sheet UI's shapes) -------------------
struct PROPSHEETPAGE {
  DWORD dwSize;
  DWORD dwFlags;
  void* hInstance;
  int dialogId;
  const char* pszTitle;    // UTF-8
  DLGPROC pfnDlgProc;
  LPARAM lParam;           // handed to WM_INITDIALOG
  const DLGITEM* pItems;   // the dialog's controls
  UINT cItems;
};
inline constexpr DWORD PSP_USETITLE = 0x8;

using PFNCOMPROPSHEET = LONG_PTR (*)(void* hComPropSheet, UINT function, LPARAM lParam1,
                                     LPARAM lParam2);
inline constexpr UINT CPSFUNC_ADD_PROPSHEETPAGEW = 1;
inline constexpr UINT CPSFUNC_SET_RESULT = 9;
inline constexpr LONG CPSUI_CANCEL = 0;
inline constexpr LONG CPSUI_OK = 1;

inline constexpr DWORD PROPSHEETUI_REASON_INIT = 0;
inline constexpr DWORD PROPSHEETUI_REASON_GET_INFO_HEADER = 1;
inline constexpr DWORD PROPSHEETUI_REASON_DESTROY = 2;
inline constexpr DWORD PROPSHEETUI_REASON_SET_RESULT = 3;

struct PROPSHEETUI_INFO {
  WORD cbSize;
  WORD Version;
  WORD Flags;
  WORD Reason;
  void* hComPropSheet;
  PFNCOMPROPSHEET pfnComPropSheet;
  LPARAM lParamInit;
  LONG_PTR UserData;
  LONG_PTR Result;
};
struct PROPSHEETUI_INFO_HEADER {
  WORD cbSize;
  WORD Flags;
  const char* pTitle;  // UTF-8
  HWND hWndParent;
  void* hInst;
  LONG_PTR IconID;
};
inline constexpr WORD PSUIHDRF_NOAPPLYNOW = 0x2;
inline constexpr WORD PSUIHDRF_PROPTITLE = 0x4;

struct SETRESULT_INFO {
  WORD cbSize;
  WORD wReserved;
  void* hSetResult;
  LRESULT Result;
};

using PFNPROPSHEETUI = LONG (*)(PROPSHEETUI_INFO* pPSUIInfo, LPARAM lParam);

// ---- Services on dialogs and controls ------------------------------------------
LRESULT SendMessageA(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendDlgItemMessageA(HWND hDlg, int id, UINT message, WPARAM wParam, LPARAM lParam);
HWND GetDlgItem(HWND hDlg, int id);
HWND GetParent(HWND hWnd);
LONG_PTR SetWindowLongPtrA(HWND hWnd, int index, LONG_PTR value);
LONG_PTR GetWindowLongPtrA(HWND hWnd, int index);
BOOL SetDlgItemTextA(HWND hDlg, int id, const char* text);
UINT GetDlgItemTextA(HWND hDlg, int id, char* text, int maxChars);
BOOL CheckDlgButton(HWND hDlg, int id, UINT check);
UINT IsDlgButtonChecked(HWND hDlg, int id);
BOOL EnableWindow(HWND hWnd, BOOL enable);
BOOL IsWindowEnabled(HWND hWnd);
BOOL ShowWindow(HWND hWnd, int show);
BOOL InvalidateRect(HWND hWnd, const void* rect, BOOL erase);
// The control with the keyboard focus in its dialog; SetFocus answers the one before.
HWND SetFocus(HWND hWnd);
HWND GetFocus();

// Opens a property sheet whose pages pfnPropSheetUI adds; *pResult receives
// the sheet's result. −1 when no sheet can be shown.
LONG CommonPropertySheetUIW(HWND hWndOwner, PFNPROPSHEETUI pfnPropSheetUI, LPARAM lParam,
                            DWORD* pResult);

// ---- List boxes ---------------------------------------------------------------------
// The combo-box messages above serve drop-down lists; these a list box.
inline constexpr UINT LB_ADDSTRING = 0x0180;
inline constexpr UINT LB_INSERTSTRING = 0x0181;  // wParam: the index, -1 for the end
inline constexpr UINT LB_DELETESTRING = 0x0182;
inline constexpr UINT LB_RESETCONTENT = 0x0184;
inline constexpr UINT LB_SETCURSEL = 0x0186;
inline constexpr UINT LB_GETCURSEL = 0x0188;
inline constexpr UINT LB_GETTEXT = 0x0189;
inline constexpr UINT LB_GETTEXTLEN = 0x018A;
inline constexpr UINT LB_GETCOUNT = 0x018B;
inline constexpr UINT LB_GETITEMDATA = 0x0199;
inline constexpr UINT LB_SETITEMDATA = 0x019A;
inline constexpr LRESULT LB_ERR = -1;
// The same for drop-down lists.
inline constexpr UINT CB_DELETESTRING = 0x0144;
inline constexpr UINT CB_INSERTSTRING = 0x014A;

// ---- Modal dialogs ----------------------------------------------------------------
// A library registers the controls of its dialogs by id (the host copies
// them); DialogBoxParamA runs one modally and answers what EndDialog was
// given, -1 when the template is unknown.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
BOOL RegisterDialogTemplate(int dialogId, const DLGITEM* items, UINT count);
INT_PTR DialogBoxParamA(void* hInstance, int dialogId, HWND hWndParent, DLGPROC proc, LPARAM init);
BOOL EndDialog(HWND hDlg, INT_PTR result);
// A dialog's caption, or a control's text.
BOOL SetWindowTextA(HWND hWnd, const char* text);

// ---- Message boxes ----------------------------------------------------------------
inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_ICONEXCLAMATION = 0x30;
int MessageBoxA(HWND hWnd, const char* text, const char* caption, UINT flags);

// ---- The open-file dialog ---------------------------------------------------------
inline constexpr DWORD OFN_READONLY = 0x1;
inline constexpr DWORD OFN_HIDEREADONLY = 0x4;
inline constexpr DWORD OFN_NOCHANGEDIR = 0x8;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x1000;
inline constexpr DWORD OFN_LONGNAMES = 0x200000;
struct OPENFILENAMEA {
  DWORD lStructSize;
  HWND hwndOwner;
  void* hInstance;
  const char* lpstrFilter;  // name and pattern pairs, each ending in NUL, the list in a second NUL
  DWORD nFilterIndex;       // 1 for the first pair
  char* lpstrFile;          // in: the file shown first; out: the chosen path
  DWORD nMaxFile;           // characters at lpstrFile, the terminator included
  const char* lpstrInitialDir;
  const char* lpstrTitle;
  DWORD Flags;
};
// TRUE with the chosen path in lpstrFile; FALSE when the user chose none.
BOOL GetOpenFileNameA(OPENFILENAMEA* ofn);

// The types a host checks its services against.
using PFN_SendMessageA = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using PFN_CommonPropertySheetUIW = LONG (*)(HWND, PFNPROPSHEETUI, LPARAM, DWORD*);
}
