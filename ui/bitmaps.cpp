/*
 * Paints small pictures with GDI calls and keeps the finished bitmaps in one table indexed by id.
 * A request enters at CachedBitmap; if the slot is empty, Make picks a drawing function from the
 * id, which paints on a Canvas and releases the bitmap into the slot. Pictures with transparent
 * parts are painted on a key colour and go through Separate, which yields either the image or its
 * mask. The table owns the handles until ovUnloadDll deletes them. SampleSheet and NupCellLayout
 * read the same cell tables, so the geometry given to callers is the geometry drawn.
 */
#include "ui/bitmaps.h"

#include <array>
#include <string>

#include "foundation/log.h"

namespace rh5k::ui {

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kGreyLine = 0xA0A0A0;
constexpr COLORREF kKey = 0xFF00FF;  // where a masked picture is transparent
constexpr int kLinePitch = 3;        // rows between the text lines of a sample page

// Rows follow NupIndex: 1, 2, 4, 9, 16 pages per sheet. Each layout must fit the frame SheetFrame
// gives; the two-page row needs the turned 102 x 72 frame: 2 + 2 * 47 + 3 = 99 across.
constexpr std::array<NupCells, 5> kPortraitCells = {{
    {3, 4, 66, 95, 0, 0, 1, 1},
    {2, 3, 47, 65, 3, 0, 2, 1},
    {2, 2, 33, 48, 2, 2, 2, 2},
    {2, 2, 22, 32, 1, 1, 3, 3},
    {3, 4, 16, 23, 1, 1, 4, 4},
}};
constexpr std::array<NupCells, 5> kLandscapeCells = {{
    {4, 4, 95, 64, 0, 0, 1, 1},
    {3, 2, 66, 48, 0, 2, 1, 2},
    {2, 3, 48, 32, 2, 2, 2, 2},
    {2, 4, 32, 21, 1, 1, 3, 3},
    {3, 3, 23, 16, 1, 2, 4, 4},
}};

// Zeroed on the first call, so a null slot means "not drawn yet". Callers get the table itself and
// may change its slots; slot 0 belongs to kBitmapFirstId.
std::array<HGDIOBJ, kBitmapCacheSize>& Cache() {
  static std::array<HGDIOBJ, kBitmapCacheSize> cache{};
  return cache;
}

// A memory context over a new bitmap, for drawing one picture.
class Canvas {
 public:
  Canvas(int width, int height, COLORREF background)
      : dc_(CreateCompatibleDC(nullptr)), bitmap_(CreateCompatibleBitmap(nullptr, width, height)),
        width_(width), height_(height) {
    // A failed creation leaves the canvas undrawn; callers must test ok() before they paint.
    if (!dc_ || !bitmap_) return;
    SelectObject(dc_, bitmap_);
    Fill(0, 0, width, height, background);
  }
  ~Canvas() {
    // The context goes first, because GDI does not delete a bitmap that is still selected into
    // one.
    if (dc_) DeleteDC(dc_);
    if (bitmap_) DeleteObject(bitmap_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  bool ok() const { return dc_ && bitmap_; }
  HDC dc() const { return dc_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // Hands the bitmap over; the canvas is done with.
  HGDIOBJ Release() {
    // Deleting the context frees the bitmap from its selection, so the new owner can select or
    // delete it. Both members become null to keep the destructor from deleting what was handed
    // over.
    DeleteDC(dc_);
    dc_ = nullptr;
    HGDIOBJ b = bitmap_;
    bitmap_ = nullptr;
    return b;
  }

  // The right and bottom edges are exclusive: Fill(20, 2, 25, 7, ...) paints columns 20 to 24 and
  // rows 2 to 6.
  void Fill(int l, int t, int r, int b, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    const RECT rect{l, t, r, b};
    FillRect(dc_, &rect, brush);
    DeleteObject(brush);
  }
  void Frame(int l, int t, int r, int b, COLORREF colour) {
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ oldPen = SelectObject(dc_, pen);
    // With the null brush Rectangle leaves the inside alone, so a frame can go over a filled area.
    // The old objects are selected back before the pen is deleted, since a selected pen cannot be.
    HGDIOBJ oldBrush = SelectObject(dc_, GetStockObject(NULL_BRUSH));
    Rectangle(dc_, l, t, r, b);
    SelectObject(dc_, oldBrush);
    SelectObject(dc_, oldPen);
    DeleteObject(pen);
  }
  // LineTo leaves out the end point, so a line from x to x + 3 is three pixels long.
  void Line(int x0, int y0, int x1, int y1, COLORREF colour) {
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old = SelectObject(dc_, pen);
    MoveToEx(dc_, x0, y0, nullptr);
    LineTo(dc_, x1, y1);
    SelectObject(dc_, old);
    DeleteObject(pen);
  }
  // A sheet with its edge and a few grey lines.
  void Sheet(int l, int t, int r, int b) {
    Fill(l, t, r, b, kWhite);
    Frame(l, t, r, b, kBlack);
    for (int y = t + 3; y < b - 2; y += kLinePitch) Line(l + 2, y, r - 2 - (y % 4), y, kGreyLine);
  }
  // Draws a small digit as a seven-segment figure at (x, y), 3 x 5 pixels.
  void Digit(int x, int y, int d, COLORREF colour) {
    // One bit per stroke, as tested below: top, upper right, lower right, bottom, lower left,
    // upper left, middle. 1 is 0x06, the two right-hand strokes. The digit must not be negative,
    // as it becomes an index.
    static constexpr std::array<unsigned, 10> kSegments = {0x3F, 0x06, 0x5B, 0x4F, 0x66,
                                                           0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    const unsigned s = kSegments[static_cast<std::size_t>(d % 10)];
    if (s & 0x01) Line(x, y, x + 3, y, colour);
    if (s & 0x02) Line(x + 2, y, x + 2, y + 3, colour);
    if (s & 0x04) Line(x + 2, y + 2, x + 2, y + 5, colour);
    if (s & 0x08) Line(x, y + 4, x + 3, y + 4, colour);
    if (s & 0x10) Line(x, y + 2, x, y + 5, colour);
    if (s & 0x20) Line(x, y, x, y + 3, colour);
    if (s & 0x40) Line(x, y + 2, x + 3, y + 2, colour);
  }

 private:
  HDC dc_;
  HGDIOBJ bitmap_;
  int width_, height_;
};

// From a picture on the key colour: the image (black where transparent, for
// the XOR) or its mask (white where transparent, black elsewhere, for the AND).
HGDIOBJ Separate(Canvas& picture, bool mask) {
  // The caller keeps the picture and owns the returned bitmap. Only pixels exactly equal to kKey
  // count as transparent, so no visible part may be painted in that colour. Drawing ANDs the mask,
  // which blackens the shape, then XORs the image into it.
  Canvas out(picture.width(), picture.height(), kWhite);
  if (!picture.ok() || !out.ok()) return nullptr;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const COLORREF p = GetPixel(picture.dc(), x, y);
      const bool clear = p == kKey;
      SetPixel(out.dc(), x, y, mask ? (clear ? kWhite : kBlack) : (clear ? kBlack : p));
    }
  return out.Release();
}

// The id gives both the table and the row: 1010 is portrait row 1, whose second cell starts at 2 +
// 1 * (47 + 3) = 52 and ends at 99.
HGDIOBJ SampleSheet(int id) {
  const bool portraitPages = id >= kBmpSheetPortrait;
  const int index = id - (portraitPages ? kBmpSheetPortrait : kBmpSheetLandscape);
  const SIZE frame = SheetFrame(id);
  Canvas c(frame.cx, frame.cy, kWhite);
  if (!c.ok()) return nullptr;
  const NupCells& cells = (portraitPages ? kPortraitCells : kLandscapeCells)[static_cast<std::size_t>(index)];
  for (int row = 0; row < cells.rows; ++row)
    for (int col = 0; col < cells.columns; ++col) {
      const int l = cells.startX + col * (cells.cellWidth + cells.gapX);
      const int t = cells.startY + row * (cells.cellHeight + cells.gapY);
      const int r = l + cells.cellWidth, b = t + cells.cellHeight;
      // A heading, then lines of text with a ragged right edge.
      c.Line(l + 2, t + 2, l + cells.cellWidth / 2, t + 2, kBlack);
      // The right edge depends on y alone, so a sheet looks the same each time. Multiplying before
      // dividing keeps the raggedness in narrow cells: at width 16, 8 * 16 / 40 is 3, while 16 /
      // 40 would be 0.
      for (int y = t + 2 + kLinePitch * 2; y < b - 2; y += kLinePitch)
        c.Line(l + 2, y, r - 2 - ((y * 7) % 9) * cells.cellWidth / 40, y, kGreyLine);
    }
  return c.Release();
}

// Two stacks of three sheets, fanned; the number on each sheet tells the order.
HGDIOBJ Collation(int base, int variant) {
  const bool collated = base == kBmpCollated;
  const bool reverse = variant == 1;
  Canvas c(48, 40, kKey);
  if (!c.ok()) return nullptr;
  for (int stack = 0; stack < 2; ++stack)
    for (int sheet = 2; sheet >= 0; --sheet) {
      // Sheets are painted from the back (2) to the front (0), so nearer ones cover those behind.
      // The last stack's rear sheet spans 34 to 48, exactly the canvas width.
      const int l = 2 + stack * 24 + sheet * 4, t = 2 + sheet * 5;
      c.Sheet(l, t, l + 14, t + 20);
      // Front sheet (sheet 0) is the one that comes out first.
      int number = collated ? sheet + 1 : stack + 1;
      // Front to back, collated stacks read 1 2 3 and reversed 3 2 1. Uncollated stacks hold one
      // number each, 1 then 2, or 2 then 1 when reversed.
      if (reverse) number = collated ? 3 - sheet : 2 - stack;
      // Clears the sheet's grey lines behind the digit, leaving one white pixel around its 3 x 5
      // box.
      c.Fill(l + 8, t + 12, l + 13, t + 19, kWhite);
      c.Digit(l + 9, t + 13, number, kBlack);
    }
  // Digits and paper are both opaque, so the one mask fits the forward and the reversed picture.
  return variant == 2 ? Separate(c, true) : Separate(c, false);
}

HGDIOBJ PaperIcon(bool mask) {
  Canvas c(32, 32, kKey);
  if (!c.ok()) return nullptr;
  c.Sheet(7, 2, 25, 30);
  // Painting the key colour over the finished sheet makes the corner transparent again; the two
  // lines then close the cut edge.
  c.Fill(20, 2, 25, 7, kKey);  // a folded corner
  c.Line(20, 2, 20, 7, kBlack);
  c.Line(20, 7, 25, 7, kBlack);
  return Separate(c, mask);
}

// Image and mask come from the same strokes, so their outlines agree. The caller passes the even
// base id, never the mask's own.
HGDIOBJ StatusIcon(int base, bool mask) {
  Canvas c(24, 24, kKey);
  if (!c.ok()) return nullptr;
  switch (base) {
    case kBmpAccounting:  // a person
      c.Fill(9, 3, 15, 9, 0x3060C0);
      c.Fill(5, 11, 19, 21, 0x3060C0);
      break;
    case kBmpStorage:  // a drawer with a page
      c.Sheet(7, 2, 17, 14);
      c.Fill(3, 12, 21, 21, 0x707070);
      break;
    case kBmpSecure:  // a padlock
      c.Frame(8, 3, 16, 12, kBlack);
      c.Fill(5, 11, 19, 21, 0xC09020);
      break;
    case kBmpDuplexLong:  // two sheets bound on the long edge
      c.Sheet(3, 3, 13, 21);
      c.Sheet(11, 3, 21, 21);
      c.Line(12, 2, 12, 22, 0xC00000);
      break;
    default:  // bound on the short edge
      c.Sheet(3, 2, 21, 11);
      c.Sheet(3, 13, 21, 22);
      c.Line(2, 12, 22, 12, 0xC00000);
      break;
  }
  return Separate(c, mask);
}

HGDIOBJ PrinterPicture(bool mask) {
  Canvas c(64, 48, kKey);
  if (!c.ok()) return nullptr;
  c.Sheet(18, 2, 46, 16);                 // paper coming out
  // Painted after the sheet, so the body hides its lowest two rows and the paper seems to rise
  // from behind.
  c.Fill(4, 14, 60, 38, 0xD8D8D8);        // the body
  c.Frame(4, 14, 60, 38, 0x404040);
  c.Fill(8, 38, 56, 44, 0x909090);        // the tray
  c.Fill(48, 18, 56, 22, 0x20A020);       // the panel light
  c.Line(10, 26, 54, 26, 0x404040);       // the output slot
  return Separate(c, mask);
}

HGDIOBJ Make(int id) {
  if (id == kBmpPrinter || id == kBmpPrinterMask) return PrinterPicture(id == kBmpPrinterMask);
  if (id >= kBmpSheetLandscape && id <= kBmpSheetPortrait + 4) return SampleSheet(id);
  if (id >= kBmpUncollated && id < kBmpUncollated + 3) return Collation(kBmpUncollated, id - kBmpUncollated);
  if (id >= kBmpCollated && id < kBmpCollated + 3) return Collation(kBmpCollated, id - kBmpCollated);
  if (id == kBmpPaper || id == kBmpPaperMask) return PaperIcon(id == kBmpPaperMask);
  if (id >= kBmpAccounting && id <= kBmpDuplexOther + 1) {
    // Image and mask ids come in pairs, so rounding down to an even distance finds the image: 1123
    // is 5 past 1118, giving base 1122 and the mask.
    const int base = kBmpAccounting + (id - kBmpAccounting) / 2 * 2;
    return StatusIcon(base, (id - base) == 1);
  }
  return nullptr;
}

}  // namespace

HGDIOBJ CachedBitmap(int id) {
  if (id < kBitmapFirstId || id > kBitmapLastId) return nullptr;
  // The slot is a reference, so the assignment below fills the cache. If drawing fails it stays
  // null, and the next call tries and logs again. The handle stays the cache's; callers must not
  // delete it.
  HGDIOBJ& slot = Cache()[static_cast<std::size_t>(id - kBitmapFirstId)];
  if (!slot) {
    slot = Make(id);
    if (!slot) LOG_Print(1, "no bitmap %d", id);
  }
  return slot;
}

int CachedBitmapCount() {
  int n = 0;
  for (HGDIOBJ b : Cache()) n += b != nullptr;
  return n;
}

SIZE SheetFrame(int sheetId) {
  // Two pages per sheet turn the sheet: 1005 is portrait, 1010 landscape.
  const bool landscape = sheetId == 1004 || sheetId == 1006 || sheetId == 1007 || sheetId == 1008 ||
                         sheetId == 1010;
  // Any id not listed above gets the portrait frame.
  return landscape ? SIZE{102, 72} : SIZE{72, 102};
}

int NupIndex(int nup) {
  // Zero and negative counts are taken as one page. The result is both the table row and the
  // distance from the first sheet bitmap id.
  if (nup <= 1) return 0;
  switch (nup) {
    case 2: return 1;
    case 4: return 2;
    case 9: return 3;
    case 16: return 4;
    default: return -1;
  }
}

const NupCells* NupCellLayout(int nup, bool portraitPages) {
  const int index = NupIndex(nup);
  if (index < 0) return nullptr;
  // Points into a constant table, so the caller frees nothing and may keep the pointer.
  return &(portraitPages ? kPortraitCells : kLandscapeCells)[static_cast<std::size_t>(index)];
}

}  // namespace rh5k::ui

void ovUnloadDll() {
  // Nulling each slot lets a second call do nothing and a later request draw afresh. Handles given
  // out earlier are dead after this.
  for (HGDIOBJ& b : rh5k::ui::Cache()) {
    if (b) DeleteObject(b);
    b = nullptr;
  }
}
