/*
 * Draws lines, rectangles, fills, pixel copies and text into 24-bit surfaces held in memory. A
 * context points at a selected bitmap, pen, brush and font; drawing calls find the bitmap's
 * surface, clip to it and write pixels, while glyphs are left to TextRun. SelectObject swaps one
 * of those pointers and keeps a count on the object that DeleteObject consults, so an object must
 * be swapped out, or its context deleted, before it can be freed. A surface also lists the texts
 * drawn on it, and copies between surfaces carry both.
 */
#include <algorithm>
#include <cstdlib>
#include <new>

#include "platform/gdi.h"
#include "platform/gdi_objects.h"

using rh5k::platform::gdi::Bitmap;
using rh5k::platform::gdi::Brush;
using rh5k::platform::gdi::Font;
using rh5k::platform::gdi::Pen;
using rh5k::platform::gdi::Surface;

// The own bitmap is the one object a context frees, and bitmap starts out pointing at it; whatever
// is selected later stays with its creator. CreateCompatibleDC fills the four pointers and
// SelectObject refuses null, which is why LineTo, Rectangle and TextOutA use the pen and font
// without a check.
struct GdiDC {
  std::unique_ptr<Bitmap> own;  // the 1 x 1 bitmap a memory context starts with, or a window's surface
  Bitmap* bitmap = nullptr;
  Pen* pen = nullptr;
  Brush* brush = nullptr;
  Font* font = nullptr;
  COLORREF textColour = 0;
  COLORREF bkColour = 0xFFFFFF;
  int bkMode = OPAQUE;
  int curX = 0, curY = 0;
};

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr int kMaxSide = 16384;  // a control or preview bitmap never comes near it
constexpr int kDotRun = 1;       // a dotted pen: one on, one off
constexpr int kDashRun = 3;      // a dashed pen: three on, three off

// The lambda behind the static bool runs once, on the first call, so the shared pens are set up
// before one is handed out. Black needs no line here because a Pen's colour starts at 0. The stock
// flag makes DeleteObject refuse them.
Pen& StockPen(int which) {
  static Pen white, black, none;
  static const bool init = [] {
    white.colour = kWhite;
    none.style = PS_NULL;
    for (Pen* p : {&white, &black, &none}) p->stock = true;
    return true;
  }();
  (void)init;
  return which == WHITE_PEN ? white : which == BLACK_PEN ? black : none;
}

// A Brush starts out white, so only black needs a colour set. The hollow one makes FillRect and
// Rectangle leave the inside as it was.
Brush& StockBrush(int which) {
  static Brush white, black, hollow;
  static const bool init = [] {
    black.colour = 0;
    hollow.hollow = true;
    for (Brush* b : {&white, &black, &hollow}) b->stock = true;
    return true;
  }();
  (void)init;
  return which == WHITE_BRUSH ? white : which == BLACK_BRUSH ? black : hollow;
}

// The heights are positive, so 16 and 13 pixels measure the whole cell and not the character. The
// face itself is opened later, when text is first measured or drawn.
Font& StockFont(int which) {
  static Font fixed, gui;
  static const bool init = [] {
    fixed.stock = gui.stock = true;
    fixed.lf.lfHeight = 16;
    fixed.lf.lfWeight = FW_NORMAL;
    std::snprintf(fixed.lf.lfFaceName, LF_FACESIZE, "%s", "monospace");
    gui.lf.lfHeight = 13;
    gui.lf.lfWeight = FW_NORMAL;
    std::snprintf(gui.lf.lfFaceName, LF_FACESIZE, "%s", "sans-serif");
    return true;
  }();
  (void)init;
  return which == SYSTEM_FIXED_FONT ? fixed : gui;
}

void InitSurface(Surface& s, int width, int height) {
  s.width = width;
  s.height = height;
  s.pixels.assign(static_cast<std::size_t>(width) * height, kWhite);
  s.texts.clear();
}

// The upper limit bounds memory too: 16384 by 16384 pixels of 4 bytes come to 1 GiB.
bool ValidSize(int width, int height) {
  return width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide;
}

GdiDC* D(HDC hdc) { return static_cast<GdiDC*>(hdc); }
// A null handle and a context without a bitmap both end as null here, so drawing calls have one
// pointer to test.
Surface* Target(HDC h) {
  GdiDC* hdc = D(h);
  return hdc && hdc->bitmap ? &hdc->bitmap->surface : nullptr;
}

// Points off the surface are dropped here, so PenLine can walk past the edges. The mask clears the
// top byte and keeps stored pixels 24-bit.
void Plot(Surface& s, int x, int y, COLORREF colour) {
  if (x < 0 || y < 0 || x >= s.width || y >= s.height) return;
  s.pixels[static_cast<std::size_t>(y) * s.width + x] = colour & kWhite;
}

// Both inputs are 24-bit, so OR, AND and XOR stay in range, but a complement sets the top byte and
// needs the mask: ~0x00FF00 is 0xFFFF00FF and is stored as 0xFF00FF.
std::uint32_t Combine(std::uint32_t src, std::uint32_t dst, DWORD rop) {
  switch (rop) {
    case SRCPAINT: return src | dst;
    case SRCAND: return src & dst;
    case SRCINVERT: return src ^ dst;
    case NOTSRCCOPY: return ~src & kWhite;
    case DSTINVERT: return ~dst & kWhite;
    case BLACKNESS: return 0;
    case WHITENESS: return kWhite;
    default: return src;  // SRCCOPY and what the layer does not know
  }
}

// A pen's pattern: whether the step'th pixel along a line is drawn.
bool PenOn(const Pen& pen, int step) {
  if (pen.style == PS_DOT) return (step / kDotRun) % 2 == 0;
  // Steps 0 to 2 are drawn, 3 to 5 are skipped, and step 6 begins the next dash.
  if (pen.style == PS_DASH) return (step / kDashRun) % 2 == 0;
  return true;
}

// Bresenham's walk, where err decides whether the next step moves in x, in y or in both. The loop
// stops on reaching the end point without drawing it, so a line of zero length draws nothing. From
// (0,0) to (4,2) it sets (0,0), (1,1), (2,1) and (3,2).
void PenLine(Surface& s, const Pen& pen, int x0, int y0, int x1, int y1) {
  if (pen.style == PS_NULL) return;
  const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  const int thick = std::max(1, pen.width);
  for (int step = 0; x0 != x1 || y0 != y1; ++step) {
    // Extra thickness goes downwards on a mostly flat line and to the right on a steep one, so it
    // lies across the direction of travel.
    if (PenOn(pen, step))
      for (int t = 0; t < thick; ++t) Plot(s, dx >= -dy ? x0 : x0 + t, dx >= -dy ? y0 + t : y0, pen.colour);
    // Taken once before err changes, so that both tests judge the same position.
    const int e2 = 2 * err;
    if (e2 >= dy) { err += dy; x0 += sx; }
    if (e2 <= dx) { err += dx; y0 += sy; }
  }
}

// The rectangle is a copy, so clipping leaves the caller's alone. Left -5 and right 3 fill columns
// 0 to 2; a rectangle that is empty or reversed after clipping runs the loops zero times.
void Fill(Surface& s, RECT r, COLORREF colour) {
  r.left = std::max<LONG>(r.left, 0);
  r.top = std::max<LONG>(r.top, 0);
  r.right = std::min<LONG>(r.right, s.width);
  r.bottom = std::min<LONG>(r.bottom, s.height);
  for (LONG y = r.top; y < r.bottom; ++y)
    for (LONG x = r.left; x < r.right; ++x) s.pixels[static_cast<std::size_t>(y) * s.width + x] = colour & kWhite;
}

}  // namespace

rh5k::platform::gdi::Font::~Font() = default;

// Surfaces share one pixel format, so the context passed in has nothing to contribute and is
// ignored.
HDC CreateCompatibleDC(HDC) {
  auto* dc = new (std::nothrow) GdiDC;
  if (!dc) return nullptr;
  dc->own = std::make_unique<Bitmap>();
  InitSurface(dc->own->surface, 1, 1);
  dc->bitmap = dc->own.get();
  dc->pen = &StockPen(BLACK_PEN);
  dc->brush = &StockBrush(WHITE_BRUSH);
  dc->font = &StockFont(SYSTEM_FIXED_FONT);
  return dc;
}

// Counts are taken back first, so the caller can then pass its own bitmap, pen, brush or font to
// DeleteObject. Deleting the context also frees own, which ends the life of a pointer SurfaceOf
// gave to that surface.
BOOL DeleteDC(HDC hdcHandle) {
  GdiDC* hdc = D(hdcHandle);
  if (!hdc) return FALSE;
  for (GdiObject* o : {static_cast<GdiObject*>(hdc->bitmap), static_cast<GdiObject*>(hdc->pen),
                       static_cast<GdiObject*>(hdc->brush), static_cast<GdiObject*>(hdc->font)})
    if (o) --o->selections;
  delete hdc;
  return TRUE;
}

HGDIOBJ CreateCompatibleBitmap(HDC, int width, int height) {
  if (!ValidSize(width, height)) return nullptr;
  auto* b = new (std::nothrow) Bitmap;
  if (!b) return nullptr;
  InitSurface(b->surface, width, height);
  return b;
}

HPEN CreatePen(int style, int width, COLORREF colour) {
  auto* p = new (std::nothrow) Pen;
  if (!p) return nullptr;
  p->style = style;
  p->width = width;
  p->colour = colour & kWhite;
  return p;
}

HBRUSH CreateSolidBrush(COLORREF colour) {
  auto* b = new (std::nothrow) Brush;
  if (!b) return nullptr;
  b->colour = colour & kWhite;
  return b;
}

HFONT CreateFontIndirectA(const LOGFONTA* lf) {
  if (!lf) return nullptr;
  auto* f = new (std::nothrow) Font;
  if (!f) return nullptr;
  f->lf = *lf;
  // A caller may fill all 32 bytes of the name; ending it here lets it be read as a C string
  // later.
  f->lf.lfFaceName[LF_FACESIZE - 1] = '\0';
  return f;
}

HGDIOBJ GetStockObject(int which) {
  switch (which) {
    case WHITE_BRUSH:
    case BLACK_BRUSH:
    case NULL_BRUSH: return &StockBrush(which);
    case WHITE_PEN:
    case BLACK_PEN: return &StockPen(which);
    case SYSTEM_FIXED_FONT:
    case DEFAULT_GUI_FONT: return &StockFont(which);
    default: return nullptr;
  }
}

// The object's kind picks the slot, which makes the downcast valid. The previous object is
// returned so the caller can select it again when done.
HGDIOBJ SelectObject(HDC hdcHandle, HGDIOBJ object) {
  GdiDC* hdc = D(hdcHandle);
  if (!hdc || !object) return nullptr;
  GdiObject* before = nullptr;
  switch (object->kind) {
    case GdiObject::Kind::Bitmap:
      before = hdc->bitmap;
      hdc->bitmap = static_cast<Bitmap*>(object);
      break;
    case GdiObject::Kind::Pen:
      before = hdc->pen;
      hdc->pen = static_cast<Pen*>(object);
      break;
    case GdiObject::Kind::Brush:
      before = hdc->brush;
      hdc->brush = static_cast<Brush*>(object);
      break;
    case GdiObject::Kind::Font:
      before = hdc->font;
      hdc->font = static_cast<Font*>(object);
      break;
  }
  ++object->selections;
  if (before) --before->selections;
  return before;
}

// Refusal while selected matters because the context holds a bare pointer to the object.
// GdiObject's virtual destructor lets this delete free the real type.
BOOL DeleteObject(HGDIOBJ object) {
  if (!object || object->stock || object->selections > 0) return FALSE;
  delete object;
  return TRUE;
}

BOOL GetBitmapSize(HGDIOBJ bitmap, SIZE* size) {
  if (!bitmap || bitmap->kind != GdiObject::Kind::Bitmap || !size) return FALSE;
  const Surface& s = static_cast<Bitmap*>(bitmap)->surface;
  *size = {s.width, s.height};
  return TRUE;
}

BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc,
                int widthSrc, int heightSrc, DWORD rop) {
  Surface* d = Target(dst);
  if (!d || width <= 0 || height <= 0) return FALSE;
  // These three operations depend on the destination at most, so they work with a null source and
  // no source size.
  const bool needsSource = rop != DSTINVERT && rop != BLACKNESS && rop != WHITENESS;
  const Surface* s = Target(src);
  if (needsSource && (!s || widthSrc <= 0 || heightSrc <= 0)) return FALSE;
  // Rows above the surface are skipped by the starting value: y = -3 begins at ty = 3, which still
  // maps to the right source row.
  for (int ty = std::max(0, -y); ty < height && y + ty < d->height; ++ty) {
    // Nearest-row scaling, rounded down: stretching 2 rows to 4 reads 0, 0, 1, 1, and shrinking 4
    // to 2 reads 0 and 2. The long long keeps the product from overflowing.
    const int sy = needsSource ? ySrc + static_cast<int>(static_cast<long long>(ty) * heightSrc / height) : 0;
    for (int tx = std::max(0, -x); tx < width && x + tx < d->width; ++tx) {
      std::uint32_t sp = kWhite;
      if (needsSource) {
        const int sx = xSrc + static_cast<int>(static_cast<long long>(tx) * widthSrc / width);
        // Places outside the source keep the white set above and still go through the raster
        // operation.
        if (sx >= 0 && sy >= 0 && sx < s->width && sy < s->height) sp = s->At(sx, sy);
      }
      std::uint32_t& dp = d->pixels[static_cast<std::size_t>(y + ty) * d->width + (x + tx)];
      dp = Combine(sp, dp, rop);
    }
  }
  // The texts go along with the pixels they were drawn in.
  if (needsSource && s != d)
    for (const rh5k::platform::gdi::DrawnText& t : s->texts) {
      // The text's origin alone decides: a run that starts inside the source goes along whole.
      // Leaving out copies within one surface also keeps push_back from growing the list this loop
      // is walking.
      if (t.x < xSrc || t.y < ySrc || t.x >= xSrc + widthSrc || t.y >= ySrc + heightSrc) continue;
      rh5k::platform::gdi::DrawnText moved = t;
      // Positions scale like the pixels: an origin at 12 with xSrc 10, stretched from 20 to 40
      // wide at x = 5, lands at 5 + 2 * 40 / 20 = 9.
      moved.x = x + static_cast<int>(static_cast<long long>(t.x - xSrc) * width / widthSrc);
      moved.y = y + static_cast<int>(static_cast<long long>(t.y - ySrc) * height / heightSrc);
      if (rop == NOTSRCCOPY) moved.colour = ~moved.colour & kWhite;
      d->texts.push_back(std::move(moved));
    }
  return TRUE;
}

BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop) {
  return StretchBlt(dst, x, y, width, height, src, xSrc, ySrc, width, height, rop);
}

// A hollow brush paints nothing yet counts as success; 0 reports unusable arguments.
int FillRect(HDC hdcHandle, const RECT* rect, HBRUSH brush) {
  GdiDC* hdc = D(hdcHandle);
  Surface* s = Target(hdc);
  if (!s || !rect || !brush || brush->kind != GdiObject::Kind::Brush) return 0;
  const auto* b = static_cast<const Brush*>(brush);
  if (!b->hollow) Fill(*s, *rect, b->colour);
  return 1;
}

BOOL Rectangle(HDC hdcHandle, int left, int top, int right, int bottom) {
  GdiDC* hdc = D(hdcHandle);
  Surface* s = Target(hdc);
  if (!s || right <= left || bottom <= top) return FALSE;
  // The fill stays one pixel inside the edges, leaving that ring to the pen.
  if (hdc->brush && !hdc->brush->hollow) Fill(*s, {left + 1, top + 1, right - 1, bottom - 1}, hdc->brush->colour);
  const Pen& pen = *hdc->pen;
  // Each side leaves out its end point and the next side starts there, so the corners are drawn
  // once. For a solid one-pixel pen, 0,0,4,3 gives 3 + 2 + 3 + 2 = 10 outline pixels around 2
  // inside.
  PenLine(*s, pen, left, top, right - 1, top);
  PenLine(*s, pen, right - 1, top, right - 1, bottom - 1);
  PenLine(*s, pen, right - 1, bottom - 1, left, bottom - 1);
  PenLine(*s, pen, left, bottom - 1, left, top);
  return TRUE;
}

BOOL MoveToEx(HDC hdcHandle, int x, int y, void*) {
  GdiDC* hdc = D(hdcHandle);
  if (!hdc) return FALSE;
  hdc->curX = x;
  hdc->curY = y;
  return TRUE;
}

BOOL LineTo(HDC hdcHandle, int x, int y) {
  GdiDC* hdc = D(hdcHandle);
  Surface* s = Target(hdc);
  if (!s) return FALSE;
  PenLine(*s, *hdc->pen, hdc->curX, hdc->curY, x, y);
  // Moving the position to the end point lets chained calls join up: the point this line left out
  // is the first of the next.
  hdc->curX = x;
  hdc->curY = y;
  return TRUE;
}

COLORREF GetPixel(HDC hdcHandle, int x, int y) {
  GdiDC* hdc = D(hdcHandle);
  const Surface* s = Target(hdc);
  if (!s || x < 0 || y < 0 || x >= s->width || y >= s->height) return 0xFFFFFFFF;  // CLR_INVALID
  return s->At(x, y);
}

COLORREF SetPixel(HDC hdcHandle, int x, int y, COLORREF colour) {
  GdiDC* hdc = D(hdcHandle);
  Surface* s = Target(hdc);
  if (!s) return 0xFFFFFFFF;
  Plot(*s, x, y, colour);
  return colour & kWhite;
}

COLORREF SetTextColor(HDC hdcHandle, COLORREF colour) {
  GdiDC* hdc = D(hdcHandle);
  if (!hdc) return 0xFFFFFFFF;
  const COLORREF before = hdc->textColour;
  hdc->textColour = colour & kWhite;
  return before;
}

COLORREF SetBkColor(HDC hdcHandle, COLORREF colour) {
  GdiDC* hdc = D(hdcHandle);
  if (!hdc) return 0xFFFFFFFF;
  const COLORREF before = hdc->bkColour;
  hdc->bkColour = colour & kWhite;
  return before;
}

int SetBkMode(HDC hdcHandle, int mode) {
  GdiDC* hdc = D(hdcHandle);
  if (!hdc) return 0;
  const int before = hdc->bkMode;
  hdc->bkMode = mode;
  return before;
}

// Opaque mode measures the run first, with no surface, and paints its cell before the glyphs,
// since the fill would otherwise cover them.
BOOL TextOutA(HDC hdcHandle, int x, int y, const char* text, int length) {
  GdiDC* hdc = D(hdcHandle);
  Surface* s = Target(hdc);
  if (!s || !text || length < 0) return FALSE;
  const std::string run(text, static_cast<std::size_t>(length));
  if (hdc->bkMode == OPAQUE) {
    const SIZE extent = rh5k::platform::gdi::TextRun(*hdc->font, nullptr, x, y, run, 0, false);
    Fill(*s, {x, y, x + extent.cx, y + extent.cy}, hdc->bkColour);
  }
  rh5k::platform::gdi::TextRun(*hdc->font, s, x, y, run, hdc->textColour, true);
  // Recorded whole, even where the glyphs were clipped at the surface's edge.
  s->texts.push_back({run, x, y, hdc->textColour});
  return TRUE;
}

BOOL GetTextExtentPoint32A(HDC hdcHandle, const char* text, int length, SIZE* size) {
  GdiDC* hdc = D(hdcHandle);
  if (!hdc || !text || !size || length < 0) return FALSE;
  *size = rh5k::platform::gdi::TextRun(*hdc->font, nullptr, 0, 0,
                                       std::string(text, static_cast<std::size_t>(length)), 0, false);
  return TRUE;
}

BOOL GetTextMetricsA(HDC hdcHandle, TEXTMETRICA* metrics) {
  GdiDC* hdc = D(hdcHandle);
  if (!hdc || !metrics) return FALSE;
  *metrics = rh5k::platform::gdi::FontMetrics(*hdc->font);
  return TRUE;
}

namespace rh5k::platform::gdi {

// The context's own bitmap is already selected, so resizing its surface in place is enough.
HDC CreateSurfaceDC(int width, int height) {
  if (!ValidSize(width, height)) return nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return nullptr;
  InitSurface(D(dc)->own->surface, width, height);
  return dc;
}

const Surface* SurfaceOf(HDC hdc) { return Target(hdc); }

const Surface* BitmapSurface(HGDIOBJ bitmap) {
  return bitmap && bitmap->kind == GdiObject::Kind::Bitmap ? &static_cast<Bitmap*>(bitmap)->surface : nullptr;
}

}  // namespace rh5k::platform::gdi
