/*
 * Paints the sheet's owner-drawn controls: the page preview, the paper size text, the status icons
 * and the device details. DrawPreviewItem and DrawDeviceItem pick the painter by control id. The
 * preview is built in two layers: the sheet bitmap is scaled and copied to the screen, then one
 * off-screen bitmap is whitened, receives watermarks, cell borders and page numbers, and is
 * combined with the screen by AND, so its white leaves the sheet visible. The paper size text and
 * the preview take their paper from the same helper, which keeps them in step.
 */
#include "ui/preview.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>

#include "foundation/log.h"
#include "imaging/bmp_read.h"
#include "imaging/text_watermark.h"
#include "settings/layout.h"
#include "settings/record.h"
#include "ui/bitmaps.h"
#include "ui/module_state.h"
#include "ui/sheets.h"
#include "ui/thumbnail.h"

namespace fld = rh5k::settings::fld;

namespace rh5k::ui {

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBlack = 0x000000;
constexpr int kScaleMin = 25, kScaleMax = 400;
constexpr int kOrientLandscape = 2;
constexpr int kQuality600 = 600, kQualityOther = 1200;
constexpr int kHundredthsMmPerInch = 2540;
constexpr int kMaskIdMax = 8999;
constexpr int kWhiteMargin = 2;
constexpr int kPreviewMinFontSize = 18;
constexpr int kPreviewDivisor = 1;
constexpr double kAspectMin = 0.01, kAspectMax = 100.0;
constexpr std::int16_t kFitToPaper = 1;
constexpr std::int16_t kDuplexLongEdge = 171;
constexpr std::int16_t kSecureModeSecure = 2;

// A memory context with its own bitmap, both freed on the way out.
class OffScreen {
 public:
  // The bitmap is selected only when both objects exist; callers check ok() before they draw.
  OffScreen(int width, int height)
      : dc_(CreateCompatibleDC(nullptr)), bitmap_(CreateCompatibleBitmap(nullptr, width, height)) {
    if (dc_ && bitmap_) old_ = SelectObject(dc_, bitmap_);
  }
  ~OffScreen() {
    // GDI does not delete a bitmap that is still selected, so the old one goes back in before the
    // context and the bitmap are freed.
    if (dc_ && old_) SelectObject(dc_, old_);
    if (dc_) DeleteDC(dc_);
    if (bitmap_) DeleteObject(bitmap_);
  }
  OffScreen(const OffScreen&) = delete;
  OffScreen& operator=(const OffScreen&) = delete;
  bool ok() const { return dc_ && bitmap_; }
  HDC dc() const { return dc_; }

 private:
  HDC dc_;
  HGDIOBJ bitmap_;
  HGDIOBJ old_ = nullptr;
};

// A pen selected for the life of the object.
class PenScope {
 public:
  // If the pen cannot be created, the context keeps its current pen and drawing goes on with that.
  // The scope has to end before the context is deleted, because the destructor selects the old pen
  // back.
  PenScope(HDC dc, int style, COLORREF colour) : dc_(dc), pen_(CreatePen(style, 1, colour)) {
    if (pen_) old_ = SelectObject(dc_, pen_);
  }
  ~PenScope() {
    if (old_) SelectObject(dc_, old_);
    if (pen_) DeleteObject(pen_);
  }
  PenScope(const PenScope&) = delete;
  PenScope& operator=(const PenScope&) = delete;

 private:
  HDC dc_;
  HPEN pen_;
  HGDIOBJ old_ = nullptr;
};

void FillColour(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  if (!brush) return;
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// Repaints each row with the colour of its left-most pixel.
void EraseRows(HDC dc, const RECT& r) {
  for (LONG y = r.top; y < r.bottom; ++y) {
    const COLORREF c = GetPixel(dc, r.left, y);
    // GetPixel returns CLR_INVALID, 0xFFFFFFFF, for a point outside the clipping region. That is
    // above kWhite, so such a row is left as it is.
    if (c > kWhite) continue;
    FillColour(dc, {r.left, y, r.right, y + 1}, c);
  }
}

// Takes `scale` percent of a value, rounded to the nearest whole number for values of 0 and up: 33
// at 50 gives (1650 + 50) / 100 = 17, where plain division would give 16.
int Round(int value, int scale) { return (value * scale + 50) / 100; }

std::span<const PAPERFORMAT> WorkPaperTable() {
  ModuleState& m = Module();
  // Until the module's working tables are set up, the built-in table serves, so a preview can be
  // drawn early.
  return m.tablesInitialised ? std::span<const PAPERFORMAT>(m.paper) : PaperTable();
}

const PAPERFORMAT& PaperRow(int code) {
  const std::span<const PAPERFORMAT> table = WorkPaperTable();
  return table[static_cast<std::size_t>(Lib_LocatePaperFormatIdx(code, table))];
}

// The watermark the record names: the list slot in use with its name and text.
TyWM* NamedWatermark(const ENVIRONMENT& env) {
  const std::string name = env.GetText(fld::wmName);
  const std::string text = env.GetText(fld::wmString);
  if (name.empty()) return nullptr;
  WatermarkLists& lists = Watermarks();
  // WMBGEnable decides which list is searched; an image and a text entry with the same name are
  // therefore not confused. The pointer returned leads into the shared list, not to a copy.
  const bool image = env.Get(fld::WMBGEnable) != kWMTypeText;
  auto find = [&](auto& list) -> TyWM* {
    // The search starts at slot 1, so slot 0 is not matched. Name and text must both agree, which
    // tells entries with equal names apart.
    for (std::size_t i = 1; i < list.size(); ++i)
      if (list[i].valid && list[i].szName == name && list[i].szString == text) return &list[i];
    return nullptr;
  };
  return image ? find(lists.image) : find(lists.text);
}

// A 1-bit (or any) BMP file as a bitmap; null when it cannot be read.
HGDIOBJ LoadBmpBitmap(const std::string& path) {
  BmpImage image;
  if (ReadBmpFile(path, image) != 1) return nullptr;
  const int w = image.headers.width, h = image.headers.height;
  HGDIOBJ bitmap = CreateCompatibleBitmap(nullptr, w, h);
  if (!bitmap) return nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) {
    DeleteObject(bitmap);
    return nullptr;
  }
  HGDIOBJ old = SelectObject(dc, bitmap);
  const int depth = image.headers.bitCount;
  for (int y = 0; y < h; ++y) {
    // Stored lines are read from the last to the first, so the picture stands upright with y
    // counted from the top.
    const auto line = image.Line(static_cast<std::size_t>(h - 1 - y));
    for (int x = 0; x < w; ++x) {
      std::uint32_t v = BmpGetPixel(line, depth, static_cast<std::size_t>(x));
      if (depth <= 8) {
        // Up to 8 bits the pixel is an index into a table of four bytes per colour. An index
        // beyond the table falls back to black for 0 and white for the rest.
        const std::size_t at = static_cast<std::size_t>(v) * 4;
        v = at + 2 < image.colorTable.size()
                ? (image.colorTable[at + 2] << 16) | (image.colorTable[at + 1] << 8) | image.colorTable[at]
                : (v ? kWhite : kBlack);
      }
      if ((v & kWhite) != kWhite) SetPixel(dc, x, y, v & kWhite);
    }
  }
  // A bitmap can be selected into only one context at a time, so it is released here before the
  // caller selects it into its own. The caller also has to delete it.
  SelectObject(dc, old);
  DeleteDC(dc);
  return bitmap;
}

void DrawTextWatermark(HDC dc, const RECT& cell, const TyWM& wm, int nup) {
  const int w = cell.right - cell.left, h = cell.bottom - cell.top;
  if (w < 1 || h < 1) return;
  try {
    rh5k::imaging::text::MemoryDC canvas(w, h);
    ovDrawWatermarkText(canvas, RECTL{0, 0, w, h}, wm, kPreviewMinFontSize, kPreviewDivisor, 0,
                        std::max(nup, 1), WMTextCopy::Preview);
    // The canvas knows only black and not black; the density becomes the grey used for its black
    // pixels. A level of 55 gives 255 - 55 = 200, the shade 0xC8C8C8. Other pixels are not
    // written, so what the cell already holds stays.
    const int level = rh5k::imaging::text::WatermarkShadeLevel(wm.wDensity);
    const int grey = std::clamp(255 - level, 0, 255);
    const COLORREF shade = (static_cast<COLORREF>(grey) << 16) | (grey << 8) | grey;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (canvas.IsBlack(x, y)) SetPixel(dc, cell.left + x, cell.top + y, shade);
  } catch (const std::bad_alloc&) {
    LOG_Print(kLogLevelError, "no memory for the watermark preview");
  }
}

void DrawImageWatermark(HDC dc, const RECT& cell, TyWM& wm, int paperDotsW, int paperDotsH, int dpi) {
  const int cw = cell.right - cell.left, ch = cell.bottom - cell.top;
  if (cw < 1 || ch < 1 || paperDotsW < 1 || paperDotsH < 1) return;
  // The smaller ratio keeps the whole page inside the cell: a 100 x 150 cell for 5000 x 6000 dots
  // gives min(0.02, 0.025) = 0.02.
  const double scale = std::min(static_cast<double>(cw) / paperDotsW, static_cast<double>(ch) / paperDotsH);
  // Has to come before the load, which takes the file path from wm.thumbnail. On failure the cell
  // simply has no watermark.
  if (!Util_CreateThumbnail(cw, ch, dpi, wm, scale)) return;
  HGDIOBJ thumb = LoadBmpBitmap(wm.thumbnail);
  if (!thumb) return;
  SIZE size{};
  GetBitmapSize(thumb, &size);
  int pw = cw, ph = ch;
  switch (wm.wResize()) {
    case kWMResizeFit: {
      // Fills the cell's width first and turns to its height when that is too tall. In a 100 x 120
      // cell, a 200 x 100 thumbnail becomes 100 x 50; a 50 x 100 one would be 200 high, so it
      // becomes 60 x 120. Extreme shapes are not drawn.
      const double aspect = static_cast<double>(size.cx) / size.cy;
      if (aspect < kAspectMin || aspect > kAspectMax) {
        DeleteObject(thumb);
        return;
      }
      pw = cw;
      ph = static_cast<int>(cw / aspect);
      if (ph > ch) {
        ph = ch;
        pw = static_cast<int>(ch * aspect);
      }
      break;
    }
    case kWMResizeOwn:
      // A quarter of the thumbnail's size, but at least one pixel each way, so that a tiny image
      // still shows.
      pw = std::max(1, static_cast<int>(size.cx / 4));
      ph = std::max(1, static_cast<int>(size.cy / 4));
      break;
    default:  // tiled, and 3: the whole cell
      break;
  }
  // Positions run row by row through three columns. Position 5 is column 2, row 1: the whole spare
  // width goes to the left and half the spare height above, which puts the image at the right
  // edge, centred vertically.
  const int position = std::min<int>(wm.wPosition(), kWMPositions - 1);
  const int column = position % 3, row = position / 3;
  const int x = cell.left + (cw - pw) * column / 2;
  const int y = cell.top + (ch - ph) * row / 2;
  HDC src = CreateCompatibleDC(nullptr);
  if (src) {
    HGDIOBJ old = SelectObject(src, thumb);
    // SRCAND lets the thumbnail's white areas keep what is already in the cell.
    StretchBlt(dc, x, y, pw, ph, src, 0, 0, size.cx, size.cy, SRCAND);
    SelectObject(src, old);
    DeleteDC(src);
  }
  DeleteObject(thumb);
}

// The page number of a cell by NUPLayoutStyle.
int PageNumber(int style, int nup, bool portrait, const NupCells& cells, int row, int column) {
  const int cellIndex = row * cells.columns + column;
  // Two pages have their own rule: only portrait with style 3 or 4 reverses them, giving 2 and
  // then 1.
  if (nup == 2) return portrait && (style == 3 || style == 4) ? 2 - cellIndex : cellIndex + 1;
  // In a 2 x 2 grid the top left cell is page 1 in styles other than 3 and 4. Style 2 counts down
  // the columns, so the top right cell is 1 * 2 + 0 + 1 = 3. Style 3 counts rows from the right,
  // making the top left cell 2; style 4 counts columns from the right, making it 3.
  switch (style) {
    case 2: return column * cells.rows + row + 1;
    case 3: return row * cells.columns + (cells.columns - 1 - column) + 1;
    case 4: return (cells.columns - 1 - column) * cells.rows + row + 1;
    default: return cellIndex + 1;
  }
}

void DrawIcon(HDC dc, const RECT& r, int image) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  // The mask is taken from the id after the picture's, so icon bitmaps have to be numbered in such
  // pairs.
  Util_DrawBitmapFunc(nullptr, nullptr, w, h, image, dc, r.left, r.top, image + 1, 0, 100, kDrawCentreY);
}

void DrawStatusIcon(const DRAWITEMSTRUCT& item, const ENVIRONMENT& env) {
  // Changes of focus or selection alone paint nothing; the icon looks the same in those states.
  if (!(item.itemAction & ODA_DRAWENTIRE)) return;
  int image = 0;
  switch (item.CtlID) {
    case kIdIcon1:
      if (env.Get(fld::AccountingEnable)) image = kBmpAccounting;
      break;
    case kIdIcon2:
      if (env.Get(fld::SecuryEnable))
        image = env.Get(fld::SecuryMode) == kSecureModeSecure ? kBmpSecure : kBmpStorage;
      break;
    default:
      if (env.Get(fld::DuplexEnable))
        image = env.Get(fld::Duplex) == kDuplexLongEdge ? kBmpDuplexLong : kBmpDuplexOther;
      break;
  }
  if (image) DrawIcon(item.hDC, item.rcItem, image);
}

}  // namespace

// The percentage by which the page content is scaled on the sheet. ScaleRatio and dmScale
// multiply: 80 and 50 give 40. If either is outside 25 to 400, or several pages share a sheet, the
// result is 100. Fit-to-paper also gives 100, because the target paper is then the reference
// paper.
int PreviewContentScale(const ENVIRONMENT& env) {
  if (env.Get(fld::ScaleOption) == kFitToPaper) return 100;
  const int ratio = env.Get(fld::ScaleRatio);
  const int dmScale = env.Get(fld::dmScale);
  const bool inRange = ratio >= kScaleMin && ratio <= kScaleMax && dmScale >= kScaleMin && dmScale <= kScaleMax;
  return env.Get(fld::NUP) <= 1 && inRange ? ratio * dmScale / 100 : 100;
}

int PreviewReferencePaper(const ENVIRONMENT& env) {
  return env.Get(fld::ScaleOption) == kFitToPaper ? env.Get(fld::ScaleToPage) : env.Get(fld::dmPaperSize);
}

// False means the control is not one of these and nothing was painted; true means it was handled,
// even if the action needed no drawing.
bool DrawPreviewItem(HWND, UIDATA& ui, const DRAWITEMSTRUCT& item) {
  const ENVIRONMENT& env = ui.env;
  switch (item.CtlID) {
    case kIdPreview:
      Util_DrawNupParer(&ui, item.hDC, &item.rcItem, nullptr);
      return true;
    case kIdPaperText:
      Util_SetPaperInfo(&item, env);
      return true;
    case kIdIcon1:
    case kIdIcon2:
    case kIdIcon3:
      DrawStatusIcon(item, env);
      return true;
    case kIdCollationIcon: {
      if (!(item.itemAction & ODA_DRAWENTIRE)) return true;
      const bool collate = env.Get(fld::dmCollate) == 1 || env.Get(fld::Collate) == 1;
      const int base = collate ? kBmpCollated : kBmpUncollated;
      // Needs three bitmaps in a row from each base: normal order, reversed order, and the mask
      // that both share.
      const int image = base + (env.Get(fld::ReverseOrder) == 1 ? 1 : 0);
      const RECT& r = item.rcItem;
      Util_DrawBitmapFunc(&ui, nullptr, r.right - r.left, r.bottom - r.top, image, item.hDC, r.left,
                          r.top, base + 2, 0, 100, 0);
      return true;
    }
    case kIdPaperIcon: {
      const RECT& r = item.rcItem;
      Util_DrawBitmapFunc(&ui, nullptr, r.right - r.left, r.bottom - r.top, kBmpPaper, item.hDC,
                          r.left, r.top, kBmpPaperMask, 0, 100, 0);
      return true;
    }
    default:
      return false;
  }
}

bool DrawDeviceItem(HWND page, UIDATA* ui, const DRAWITEMSTRUCT& item) {
  const RECT& r = item.rcItem;
  switch (item.CtlID) {
    case kIdDeviceBitmap:
      Util_DrawBitmapFunc(ui, nullptr, r.right - r.left, r.bottom - r.top, kBmpPrinter, item.hDC,
                          r.left, r.top, kBmpPrinterMask, 0, 100, kDrawCentreX | kDrawCentreY);
      return true;
    case kIdDeviceVersion:
    case kIdDeviceKind:
    case kIdDeviceNote: {
      char text[kNameChars] = {};
      // The text comes from the control itself, so setting the control's text is enough to change
      // what is drawn. Text longer than the buffer is cut.
      GetDlgItemTextA(page, static_cast<int>(item.CtlID), text, static_cast<int>(sizeof text));
      Util_DrawDlgItemText(&item, kBlack, 0, text, nullptr);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace rh5k::ui

using namespace rh5k::ui;

// Looks for the greatest length, not the greatest width, among the offered papers of the built-in
// table. The user-defined size is passed over so that it cannot change the preview's scale. Equal
// lengths keep the earlier row; null means nothing is offered.
const PAPERFORMAT* Lib_LocateMaxPaperDim() {
  LOG_FUNCTION();
  const PAPERFORMAT* longest = nullptr;
  for (const PAPERFORMAT& p : PaperTable()) {
    if (p.code == 0) break;
    if (p.code == kPaperUser || p.Support != kSupportOffered) continue;
    if (!longest || p.PaperLength > longest->PaperLength) longest = &p;
  }
  if (longest) LOG_Print(1, "max paper %d, %d x %d", longest->code, longest->PaperWidth, longest->PaperLength);
  return longest;
}

BOOL Util_DrawBitmapFunc(UIDATA*, HDC source, int width, int height, int imageId, HDC target, int x,
                         int y, int maskId, DWORD rop, int scale, UINT flags) {
  if (!target || width < 1 || height < 1) return FALSE;
  int srcW = width, srcH = height;
  int dstW = width, dstH = height;
  // Above 100 a smaller part of the source is stretched over the full target: 200 with a width of
  // 100 reads 50 pixels. Below 100 the target shrinks instead: 50 writes 50 pixels. A scale of 0
  // or less counts as 100.
  if (scale > 100) {
    srcW = width * 100 / scale;
    srcH = height * 100 / scale;
  } else if (scale > 0 && scale < 100) {
    dstW = width * scale / 100;
    dstH = height * scale / 100;
  }
  // Without an image id, the `source` context is copied and the mask and centring flags play no
  // part.
  if (!imageId) {
    if (!source || dstW < 1 || dstH < 1 || srcW < 1 || srcH < 1) return FALSE;
    return StretchBlt(target, x, y, dstW, dstH, source, 0, 0, srcW, srcH, rop ? rop : SRCCOPY);
  }
  HGDIOBJ image = CachedBitmap(imageId);
  SIZE size{};
  if (!image || !GetBitmapSize(image, &size) || size.cx < 1 || size.cy < 1) return FALSE;
  // The smaller percentage decides, which keeps the bitmap's proportions. A 50 x 25 bitmap in a
  // 100 x 100 area has ratios 200 and 400, so it is drawn 100 wide and 200 * 25 / 100 = 50 high.
  const int xRatio = dstW * 100 / size.cx;
  const int yRatio = dstH * 100 / size.cy;
  int fitW = dstW, fitH = dstH;
  if (xRatio < yRatio)
    fitH = xRatio * size.cy / 100;
  else
    fitW = yRatio * size.cx / 100;
  if (flags & kDrawCentreX) x += (dstW - fitW) / 2;
  if (flags & kDrawCentreY) y += (dstH - fitH) / 2;
  if (fitW < 1 || fitH < 1) return FALSE;
  HDC src = CreateCompatibleDC(target);
  if (!src) return FALSE;
  HGDIOBJ old = SelectObject(src, image);
  BOOL done = TRUE;
  HGDIOBJ mask = maskId >= 1 && maskId <= kMaskIdMax && maskId != imageId ? CachedBitmap(maskId) : nullptr;
  if (mask) {
    // The AND pass keeps the target where the mask is white and blackens it where the mask is
    // black; the XOR pass then puts the picture into the black part. The order matters, and the
    // picture has to be black wherever the mask is white. `rop` is ignored here.
    SelectObject(src, mask);
    done = StretchBlt(target, x, y, fitW, fitH, src, 0, 0, size.cx, size.cy, SRCAND);
    SelectObject(src, image);
    done = done && StretchBlt(target, x, y, fitW, fitH, src, 0, 0, size.cx, size.cy, SRCINVERT);
  } else {
    done = StretchBlt(target, x, y, fitW, fitH, src, 0, 0, size.cx, size.cy, rop ? rop : SRCCOPY);
  }
  // The bitmaps come from the cache and are only deselected, not deleted, so that they can be used
  // again.
  SelectObject(src, old);
  DeleteDC(src);
  return done;
}

BOOL Util_DrawNupParer(UIDATA* ui, HDC dc, const RECT* rcItem, TyWM* wm) {
  LOG_FUNCTION();
  if (!ui || !dc || !rcItem) return FALSE;
  const ENVIRONMENT& env = ui->env;
  const int nup = static_cast<int>(env.Get(fld::NUP));
  const int orientation = env.Get(fld::dmOrientation);
  const bool portrait = orientation != kOrientLandscape;
  const bool negative = env.Get(fld::Negative) != 0;
  const int border = static_cast<int>(env.Get(fld::NUPBorder));
  const int style = static_cast<int>(env.Get(fld::NUPLayoutStyle));
  const bool center = env.Get(fld::CenterImage) != 0;
  const bool firstPageOnly = env.Get(fld::WMBGApply) == 2;

  const int contentScale = PreviewContentScale(env);
  const int nupIndex = NupIndex(nup);
  // A page count without a sheet bitmap counts as success, with the control left unpainted.
  if (nupIndex < 0) {
    LOG_Print(1, "no preview for NUP %d", nup);
    return TRUE;
  }
  const int sheetId = (portrait ? kBmpSheetPortrait : kBmpSheetLandscape) + nupIndex;
  const PAPERFORMAT& paper = PaperRow(PreviewReferencePaper(env));
  const PAPERFORMAT* longest = Lib_LocateMaxPaperDim();
  if (!longest || longest->PaperWidth <= 0) return FALSE;

  // Preview scale: this paper's width against the widest offered.
  const SIZE frame = SheetFrame(sheetId);
  // The divisor is the width of the longest offered paper. With widths 21000 and 29700 the scale
  // is 70, so a 100 x 140 frame becomes 70 x 98.
  int previewScale = paper.PaperWidth * 100 / longest->PaperWidth;
  int tw = frame.cx * previewScale / 100, th = frame.cy * previewScale / 100;
  const int cw = rcItem->right - rcItem->left, ch = rcItem->bottom - rcItem->top;
  // When the sheet is too wide, previewScale shrinks along with it, because the cells are sized
  // from it later and must still match. The height check below then works on the reduced size.
  if (tw > cw && tw > 0) {
    const int f = cw * 100 / tw;
    tw = tw * f / 100, th = th * f / 100, previewScale = previewScale * f / 100;
  }
  if (th > ch && th > 0) {
    const int f = ch * 100 / th;
    tw = tw * f / 100, th = th * f / 100, previewScale = previewScale * f / 100;
  }
  if (tw < 1 || th < 1) return FALSE;
  const int x0 = rcItem->left + std::max(1, (cw - tw) / 2);
  const int y0 = rcItem->top + std::max(0, (ch - th) / 2);

  // Clears the previous preview first; the final AND can only darken, so old marks would otherwise
  // show through.
  EraseRows(dc, *rcItem);
  if (contentScale < 100)
    FillColour(dc, {x0 - kWhiteMargin, y0 - kWhiteMargin, x0 + tw + kWhiteMargin, y0 + th + kWhiteMargin}, kWhite);

  OffScreen off(tw, th);
  if (!off.ok()) return FALSE;
  Util_DrawBitmapFunc(ui, nullptr, tw, th, sheetId, off.dc(), 0, 0, 0, SRCCOPY, 100, 0);
  int cx = x0, cy = y0;
  // Only shrunk content can be centred: at 50 percent a 200 pixel wide sheet moves right by (200 -
  // 100) / 2 = 50.
  if (center && contentScale < 100) {
    cx += (tw - tw * contentScale / 100) / 2;
    cy += (th - th * contentScale / 100) / 2;
  }
  Util_DrawBitmapFunc(ui, off.dc(), tw, th, 0, dc, cx, cy, 0, negative ? NOTSRCCOPY : SRCCOPY,
                      contentScale, 0);

  // The same off-screen bitmap now becomes the overlay, so this must follow the copy above. Marks
  // drawn from here on are neither scaled by contentScale nor inverted by Negative.
  FillColour(off.dc(), {0, 0, tw, th}, kWhite);
  if (!wm) wm = NamedWatermark(env);
  // The kind comes from the record even when the caller passes `wm`, so a caller's watermark has
  // to be of the kind that WMBGEnable names.
  const bool imageWatermark = env.Get(fld::WMBGEnable) != kWMTypeText;
  const int dpi = env.Get(fld::dmPrintQuality) == kQuality600 ? kQuality600 : kQualityOther;
  // The paper size in printer dots: 21000 hundredths of a millimetre at 600 dpi are 21000 * 600 /
  // 2540 = 4960. The product is formed in 64 bits to avoid overflow.
  const int paperDotsW = static_cast<int>(static_cast<long long>(paper.PaperWidth) * dpi / kHundredthsMmPerInch);
  const int paperDotsH = static_cast<int>(static_cast<long long>(paper.PaperLength) * dpi / kHundredthsMmPerInch);

  const NupCells& cells = *NupCellLayout(nup, portrait);
  const int cellW = Round(cells.cellWidth, previewScale), cellH = Round(cells.cellHeight, previewScale);
  const int gapX = Round(cells.gapX, previewScale), gapY = Round(cells.gapY, previewScale);
  const std::span<const int> layout = nup >= 2 ? Lib_GetNUPLayout(orientation, nup, style) : std::span<const int>{};
  for (int row = 0; row < cells.rows; ++row)
    for (int column = 0; column < cells.columns; ++column) {
      const int k = row * cells.columns + column;
      const RECT cell{cells.startX + column * (cellW + gapX), cells.startY + row * (cellH + gapY),
                      cells.startX + column * (cellW + gapX) + cellW, cells.startY + row * (cellH + gapY) + cellH};
      bool showWatermark = wm != nullptr;
      // With a single page the first-page setting hides nothing, as the page shown is the first.
      // Otherwise the cell whose layout value is 0 is chosen, or the first cell when there is no
      // layout.
      if (showWatermark && firstPageOnly && nup >= 2) {
        // The cell that holds the sheet's first page.
        showWatermark = layout.empty() ? k == 0 : static_cast<std::size_t>(k) < layout.size() && layout[k] == 0;
      }
      if (showWatermark) {
        if (imageWatermark)
          DrawImageWatermark(off.dc(), cell, *wm, paperDotsW, paperDotsH, dpi);
        else
          DrawTextWatermark(off.dc(), cell, *wm, nup);
      }
      if (nup >= 2 && (border == 1 || border == 2)) {
        PenScope pen(off.dc(), border == 1 ? PS_SOLID : PS_DOT, kBlack);
        // Rectangle also fills its inside with the current brush; the null brush keeps the
        // watermark under the border visible.
        HGDIOBJ oldBrush = SelectObject(off.dc(), GetStockObject(NULL_BRUSH));
        Rectangle(off.dc(), cell.left, cell.top, cell.right, cell.bottom);
        SelectObject(off.dc(), oldBrush);
      }
      if (nup >= 2) {
        const std::string number = std::to_string(PageNumber(style, nup, portrait, cells, row, column));
        HGDIOBJ oldFont = SelectObject(off.dc(), GetStockObject(SYSTEM_FIXED_FONT));
        SetTextColor(off.dc(), kPageNumberColour);
        SetBkMode(off.dc(), TRANSPARENT);
        TextOutA(off.dc(), cell.left + 1, cell.top + 1, number.c_str(), static_cast<int>(number.size()));
        SelectObject(off.dc(), oldFont);
      }
    }
  // White overlay pixels leave the sheet unchanged and darker ones mark it. The outline follows,
  // so the overlay cannot cover it.
  BitBlt(dc, x0, y0, tw, th, off.dc(), 0, 0, SRCAND);

  // The sheet's outline; a cut page shows dashed right and bottom edges.
  {
    PenScope pen(dc, PS_SOLID, kBlack);
    MoveToEx(dc, x0, y0 + th - 1, nullptr);
    LineTo(dc, x0, y0);
    LineTo(dc, x0 + tw, y0);
  }
  {
    PenScope pen(dc, contentScale > 100 ? PS_DASH : PS_SOLID, kBlack);
    MoveToEx(dc, x0 + tw - 1, y0, nullptr);
    LineTo(dc, x0 + tw - 1, y0 + th);
    MoveToEx(dc, x0, y0 + th - 1, nullptr);
    LineTo(dc, x0 + tw, y0 + th - 1);
  }
  return TRUE;
}

BOOL Util_DrawDlgItemText(const DRAWITEMSTRUCT* item, COLORREF colour, UINT flags, const char* text,
                          RECT* out) {
  if (!item || !item->hDC || !text) return FALSE;
  LOGFONTA lf{};
  // The first size flag that matches wins: kTextGui16, then kTextGui12, then kTextLargeGothic.
  // Italic, underline and strikeout can be added to whichever font was chosen.
  if (flags & kTextGui16) {
    lf.lfHeight = 16, lf.lfWeight = 300;
    std::snprintf(lf.lfFaceName, LF_FACESIZE, "%s", "sans-serif");
  } else if (flags & kTextGui12) {
    lf.lfHeight = 12, lf.lfWeight = 300;
    std::snprintf(lf.lfFaceName, LF_FACESIZE, "%s", "sans-serif");
  } else if (flags & kTextLargeGothic) {
    lf.lfHeight = 26, lf.lfWeight = 500;
    std::snprintf(lf.lfFaceName, LF_FACESIZE, "%s", "MS UI Gothic");
  } else {
    lf.lfHeight = 16, lf.lfWeight = FW_NORMAL;
    std::snprintf(lf.lfFaceName, LF_FACESIZE, "%s", "monospace");
  }
  lf.lfItalic = (flags & kTextItalic) != 0;
  lf.lfUnderline = (flags & kTextUnderline) != 0;
  lf.lfStrikeOut = (flags & kTextStrikeOut) != 0;
  HFONT font = CreateFontIndirectA(&lf);
  if (!font) return FALSE;
  HDC dc = item->hDC;
  HGDIOBJ old = SelectObject(dc, font);
  const int length = static_cast<int>(std::char_traits<char>::length(text));
  SIZE extent{};
  GetTextExtentPoint32A(dc, text, length, &extent);
  const RECT& r = item->rcItem;
  int x = r.left;
  // Text wider than the item starts at its left edge instead of moving out to the left; a 60 pixel
  // text in a 100 pixel item starts 20 pixels in.
  if (flags & kTextCentre) x += std::max(0, static_cast<int>((r.right - r.left - extent.cx) / 2));
  SetTextColor(dc, colour);
  SetBkMode(dc, TRANSPARENT);
  const BOOL done = TextOutA(dc, x, r.top, text, length);
  SelectObject(dc, old);
  DeleteObject(font);
  // Reports the rectangle of the measured text, which can be wider than the item itself.
  if (out) *out = {x, r.top, x + extent.cx, r.top + extent.cy};
  return done;
}

BOOL Util_SetPaperInfo(const DRAWITEMSTRUCT* item, const ENVIRONMENT& env) {
  if (!item || !item->hDC) return FALSE;
  const PAPERFORMAT& paper = PaperRow(PreviewReferencePaper(env));
  char text[64];
  // Hundredths of a millimetre divided by 1000 are centimetres: 21000 and 29700 print as "21.00 x
  // 29.70 cm". Orientation does not swap the two.
  std::snprintf(text, sizeof text, "%4.2f x %4.2f cm", paper.PaperWidth / 1000.0, paper.PaperLength / 1000.0);
  // The text is drawn with a transparent background, so the old size has to be wiped first or both
  // would be visible.
  EraseRows(item->hDC, item->rcItem);
  return Util_DrawDlgItemText(item, kPaperTextColour, kTextCentre, text, nullptr);
}
