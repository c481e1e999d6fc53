// Drawing for owner-drawn controls: device contexts and bitmaps over
// in-memory 24-bit surfaces, the few raster operations, pens, brushes and
// fonts the interface library uses. Colours are 0xRRGGBB throughout (not the
// 0x00BBGGRR of the system's COLORREF), as the surfaces hold them. Like the
// dialog services, a library leaves these undefined and the host that loads
// it exports them (gdi_surface.cpp).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/types.h"

extern "C" {

struct GdiObject;  // a bitmap, pen, brush or font (bitmaps travel as HGDIOBJ)
struct GdiDC;      // a device context
using HDC = void*;  // a GdiDC, untyped as the printer-interface records have it
using HGDIOBJ = GdiObject*;
using HPEN = GdiObject*;
using HBRUSH = GdiObject*;
using HFONT = GdiObject*;
using COLORREF = DWORD;  // 0xRRGGBB

struct RECT {
  LONG left;
  LONG top;
  LONG right;   // exclusive
  LONG bottom;  // exclusive
};
struct SIZE {
  LONG cx;
  LONG cy;
};

// ---- Owner-drawn controls ---------------------------------------------------------
inline constexpr UINT ODT_STATIC = 5;
inline constexpr UINT ODA_DRAWENTIRE = 0x1;
inline constexpr UINT ODA_SELECT = 0x2;
inline constexpr UINT ODA_FOCUS = 0x4;
inline constexpr UINT ODS_DISABLED = 0x4;

// WM_DRAWITEM's lParam (wParam is the control id).
struct DRAWITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemAction;
  UINT itemState;
  HWND hwndItem;
  HDC hDC;
  RECT rcItem;
  std::uintptr_t itemData;
};

// ---- Raster operations (the system's numbers) -----------------------------------
inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr DWORD SRCPAINT = 0x00EE0086;
inline constexpr DWORD SRCAND = 0x008800C6;
inline constexpr DWORD SRCINVERT = 0x00660046;
inline constexpr DWORD NOTSRCCOPY = 0x00330008;
inline constexpr DWORD DSTINVERT = 0x00550009;
inline constexpr DWORD BLACKNESS = 0x00000042;
inline constexpr DWORD WHITENESS = 0x00FF0062;

// ---- Pens, brushes, fonts ----------------------------------------------------------
inline constexpr int PS_SOLID = 0;
inline constexpr int PS_DASH = 1;
inline constexpr int PS_DOT = 2;
inline constexpr int PS_NULL = 5;

inline constexpr int WHITE_BRUSH = 0;
inline constexpr int BLACK_BRUSH = 4;
inline constexpr int NULL_BRUSH = 5;
inline constexpr int WHITE_PEN = 6;
inline constexpr int BLACK_PEN = 7;
inline constexpr int SYSTEM_FIXED_FONT = 16;  // a monospace face
inline constexpr int DEFAULT_GUI_FONT = 17;   // the sans-serif face

inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_BOLD = 700;
inline constexpr int LF_FACESIZE = 32;

struct LOGFONTA {
  LONG lfHeight;  // > 0 cell height, < 0 character height, in pixels; 0 the default
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  char lfFaceName[LF_FACESIZE];  // UTF-8
};
struct TEXTMETRICA {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmAveCharWidth;
};

// ---- Services -------------------------------------------------------------------
// A memory context holding a 1 x 1 white bitmap until another is selected.
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
// A white bitmap of that size; null for a size below 1 or too large.
HGDIOBJ CreateCompatibleBitmap(HDC hdc, int width, int height);
HPEN CreatePen(int style, int width, COLORREF colour);
HBRUSH CreateSolidBrush(COLORREF colour);
HFONT CreateFontIndirectA(const LOGFONTA* lf);
HGDIOBJ GetStockObject(int which);
// The object before; null for a null object or context.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);
// Stock objects are kept; a bitmap still selected into a context is refused.
BOOL DeleteObject(HGDIOBJ object);
// The size of a bitmap; FALSE for anything else.
BOOL GetBitmapSize(HGDIOBJ bitmap, SIZE* size);

BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc,
                int widthSrc, int heightSrc, DWORD rop);
BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop);
int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
// The outline with the pen, the inside with the brush (the stock null brush leaves it).
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
BOOL MoveToEx(HDC hdc, int x, int y, void* previous);
// A line with the pen to (x, y), the end point left out.
BOOL LineTo(HDC hdc, int x, int y);
COLORREF GetPixel(HDC hdc, int x, int y);
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF colour);

COLORREF SetTextColor(HDC hdc, COLORREF colour);
COLORREF SetBkColor(HDC hdc, COLORREF colour);
int SetBkMode(HDC hdc, int mode);
// (x, y) the top left of the text's cell; the text is noted in the surface's record.
BOOL TextOutA(HDC hdc, int x, int y, const char* text, int length);
BOOL GetTextExtentPoint32A(HDC hdc, const char* text, int length, SIZE* size);
BOOL GetTextMetricsA(HDC hdc, TEXTMETRICA* metrics);

using PFN_StretchBlt = BOOL (*)(HDC, int, int, int, int, HDC, int, int, int, int, DWORD);
}

namespace rh5k::platform::gdi {

// One text drawn, in the surface's coordinates.
struct DrawnText {
  std::string text;
  int x = 0;
  int y = 0;
  COLORREF colour = 0;
};

// What a context draws on: pixels row by row (0xRRGGBB) and every text drawn
// on it; a copy carries the texts whose origins it copies along.
struct Surface {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::vector<DrawnText> texts;
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// A context drawing on a new white surface of that size (a window's client
// area); the surface lives until DeleteDC.
HDC CreateSurfaceDC(int width, int height);
// The surface a context draws on; null for none.
const Surface* SurfaceOf(HDC hdc);
// The surface of a bitmap; null for anything else.
const Surface* BitmapSurface(HGDIOBJ bitmap);

}  // namespace rh5k::platform::gdi
