// The owner-drawn controls of the pages: the sheet preview (951), the paper
// size text (952), the status icons (957-959), the collation icon (504), the
// paper icon (558) and the device page's picture and lines.
#pragma once
#include "imaging/wm_store.h"
#include "platform/gdi.h"
#include "settings/tables.h"
#include "ui/uidata.h"

namespace rh5k::ui {

inline constexpr int kIdCollationIcon = 504;
inline constexpr int kIdPaperIcon = 558;
inline constexpr COLORREF kPageNumberColour = 0x0000FF;  // blue
inline constexpr COLORREF kPaperTextColour = 0x0000FF;

// Flags of Util_DrawBitmapFunc.
inline constexpr UINT kDrawCentreX = 0x10;
inline constexpr UINT kDrawCentreY = 0x20;
// Flags of Util_DrawDlgItemText.
inline constexpr UINT kTextItalic = 0x2;
inline constexpr UINT kTextUnderline = 0x4;
inline constexpr UINT kTextStrikeOut = 0x8;
inline constexpr UINT kTextCentre = 0x10;
inline constexpr UINT kTextLargeGothic = 0x100;
inline constexpr UINT kTextGui16 = 0x200;
inline constexpr UINT kTextGui12 = 0x400;

// Draws the common owner-drawn controls and 504 / 558 for any page; false
// for a control id that is none of them.
bool DrawPreviewItem(HWND page, UIDATA& ui, const DRAWITEMSTRUCT& item);
// The device page's owner-drawn controls (800, 802-804).
bool DrawDeviceItem(HWND page, UIDATA* ui, const DRAWITEMSTRUCT& item);

// The content scale of the preview in percent (ScaleRatio x dmScale for one
// page per sheet, else 100) and the paper it refers to.
int PreviewContentScale(const ENVIRONMENT& env);
int PreviewReferencePaper(const ENVIRONMENT& env);

}  // namespace rh5k::ui

// The one bitmap blitter: the cached bitmap imageId (fitted into width x
// height, flags 0x10/0x20 centre it) or, without one, the source context,
// onto the target at (x, y); a mask id draws transparently (AND mask, XOR
// image). A scale above 100 enlarges and cuts, below 100 shrinks.
BOOL Util_DrawBitmapFunc(rh5k::ui::UIDATA* ui, HDC source, int width, int height, int imageId,
                         HDC target, int x, int y, int maskId, DWORD rop, int scale, UINT flags);
// The sheet preview of the record into rcItem of dc; `wm` is the watermark to
// show (the dialogs' working copy), or null for the one the record names.
BOOL Util_DrawNupParer(rh5k::ui::UIDATA* ui, HDC dc, const RECT* rcItem, TyWM* wm);
// Text into the item with a transparent background at its top (flags above);
// `out` receives the text's rectangle.
BOOL Util_DrawDlgItemText(const DRAWITEMSTRUCT* item, COLORREF colour, UINT flags, const char* text,
                          RECT* out);
// The paper-size text "%4.2f x %4.2f cm", centred, in blue.
BOOL Util_SetPaperInfo(const DRAWITEMSTRUCT* item, const ENVIRONMENT& env);
// The longest offered paper of the built-in table.
const PAPERFORMAT* Lib_LocateMaxPaperDim();
