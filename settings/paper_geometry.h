// A paper as pixels at a resolution: margins, paper size, printable area.
//
// Width and length arguments are in 0.1 mm (the settings record's unit), the
// table's sizes in 0.01 mm, scale in per mille (1000 = 100 %), margin in 0.1 mm.
// Printable sizes are multiples of 32 pixels.
#pragma once
#include <span>

#include "platform/types.h"
#include "settings/tables.h"

inline constexpr int kDefaultPageMargin = 43;  // 0.1 mm, the driver's PageMargin
inline constexpr int kScaleUnity = 1000;       // per mille
inline constexpr int kPrintableAlign = 32;     // pixels

// Margin in pixels: ceiling(dpi x margin x 100 / 25400).
int Lres_GetPageMargin(int dpi, int margin);

// Printable size in pixels of a paper (a table paper, or a user-defined one of
// width x length when code is 256 or 0) at the scale. orientation and nup do
// not enter the result. Returns 1.
BOOL Lres_CalPaperSize(int code, int width, int length, int orientation, int resolution, int scale,
                       int nup, int margin, int& xPhy, int& yPhy,
                       std::span<const PAPERFORMAT> table = PaperTable());

// The whole paper format record of a paper at scale 1000: the table row (or the
// user-defined size with paper_type 96) with its pixel geometry. Returns 1.
BOOL Lres_CalPaperFormat(int code, int width, int length, int orientation, int resolution,
                         int scale, int nup, int margin, PAPERFORMAT& format,
                         std::span<const PAPERFORMAT> table = PaperTable());
