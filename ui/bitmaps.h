// The pictures of the pages (sample sheets, collation stacks, paper and
// status icons, the printer), drawn by code on first use and kept per id
// until the library unloads.
#pragma once
#include "platform/gdi.h"

namespace rh5k::ui {

inline constexpr int kBitmapFirstId = 1000;
inline constexpr int kBitmapLastId = 1148;
inline constexpr int kBitmapCacheSize = kBitmapLastId - kBitmapFirstId + 1;  // 149

inline constexpr int kBmpPrinter = 1002, kBmpPrinterMask = 1003;
inline constexpr int kBmpSheetLandscape = 1004;  // 1004..1008: 1, 2, 4, 9, 16 pages per sheet
inline constexpr int kBmpSheetPortrait = 1009;   // 1009..1013
inline constexpr int kBmpUncollated = 1014;      // +1 reverse order, +2 mask
inline constexpr int kBmpCollated = 1017;
inline constexpr int kBmpPaper = 1020, kBmpPaperMask = 1021;
inline constexpr int kBmpAccounting = 1118;      // each icon: the image, then its mask
inline constexpr int kBmpStorage = 1120;
inline constexpr int kBmpSecure = 1122;
inline constexpr int kBmpDuplexLong = 1124;
inline constexpr int kBmpDuplexOther = 1126;

// The bitmap of an id, made on first use; null for an id without a picture.
HGDIOBJ CachedBitmap(int id);
// How many pictures the cache holds now.
int CachedBitmapCount();

// The sample-sheet frame of a sheet bitmap (72 x 102 portrait, 102 x 72 landscape).
SIZE SheetFrame(int sheetId);

// One row of the N-up cell layout inside the frame, in frame units.
struct NupCells {
  int startX, startY;
  int cellWidth, cellHeight;
  int gapX, gapY;
  int columns, rows;
};
// The cells of 1, 2, 4, 9 or 16 pages per sheet for portrait or landscape
// pages; null for any other count.
const NupCells* NupCellLayout(int nup, bool portraitPages);
// The index (0..4) of 1, 2, 4, 9, 16 pages per sheet (1 or less counts as 1); -1 otherwise.
int NupIndex(int nup);

}  // namespace rh5k::ui

// Deletes every cached bitmap (the library's unload).
void ovUnloadDll();
