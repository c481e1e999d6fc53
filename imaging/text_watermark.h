// Text watermarks drawn into a memory device context: the font
// (ovCreateFont), the placement of the text once centred or repeated over the
// area (ovDrawWatermarkText), and the whole bitmap the status monitor writes
// for the rendering driver (iBitmap_BMPCreateTextWM).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "imaging/ibitmap.h"
#include "imaging/text_canvas.h"
#include "imaging/text_font.h"
#include "imaging/wm_store.h"

// Style bits of a text watermark.
inline constexpr unsigned kWMStyleBold = 0x1;
inline constexpr unsigned kWMStyleItalic = 0x2;
inline constexpr unsigned kWMStyleUnderline = 0x4;
inline constexpr unsigned kWMStyleStrikeOut = 0x8;

// Which copy of the drawing: the status monitor's (bitmaps for the driver)
// or the printer interface library's (previews).
enum class WMTextCopy { StatusMonitor, Preview };

// Creates the font of `face` at `height` tenths of a point (and `width`, 0 for
// the face's own) for the context; the style bits as above, escapement in
// tenths of a degree. With useLogPixels the context's logical pixels per inch
// count, else its size in pixels and millimetres (the preview copy always
// uses those and never adjusts the width). Null for a height of 0 pixels or
// a face that cannot be had.
std::unique_ptr<rh5k::imaging::text::TextFont> ovCreateFont(
    rh5k::imaging::text::MemoryDC& dc, const std::string& face, int height, int width,
    unsigned style, int escapement, bool useLogPixels, WMTextCopy copy = WMTextCopy::StatusMonitor);

// Draws the entry's text into rect of the context, once centred
// (wPlacement 0) or repeated over it (1). The size: sizeScale x wFontSize
// when sizeScale is 1 or more, else max(wFontSize, minSize) by the factor of
// N, divided by 9 (divisor < 0) or by divisor x 9.15 (divisor > 0).
void ovDrawWatermarkText(rh5k::imaging::text::MemoryDC& dc, const RECTL& rect, const TyWM& entry,
                         int minSize, int divisor, int sizeScale, int nup,
                         WMTextCopy copy = WMTextCopy::StatusMonitor);

// The pieces of the placement, for their own checks.
namespace rh5k::imaging::text {

// Font height in tenths of a point for ovDrawWatermarkText's arguments.
int WatermarkFontHeight(const TyWM& entry, int minSize, int divisor, int sizeScale, int nup,
                        WMTextCopy copy);
// Escapement in tenths of a degree of an angle in degrees.
int WatermarkEscapement(int angleDegree);
// The cell height in pixels ovCreateFont gives a height in tenths of a point
// at a resolution of `dpi`.
int FontCellHeight(int tenthsOfPoint, int dpi);

struct RotatedText {
  int width = 0;   // W
  int height = 0;  // H
  int startX = 0;
  int startY = 0;
};
// The box a text of extent cx x cy takes turned by the escapement, and where
// its reference point lies in that box.
RotatedText RotateTextBox(int cx, int cy, int escapement);

// The shade level of a wDensity (20 .. 100): 30, 54, 84, 114, 150.
int WatermarkShadeLevel(int wDensity);

}  // namespace rh5k::imaging::text

// Flag bits of iBitmap_BMPCreateTextWM.
inline constexpr unsigned kTextWMFlagsStatusMonitor = 0x101;
inline constexpr unsigned kTextWMFlagFaxCover = 0x200;
// The size factor of a text scale of 1 at 600 dpi.
inline constexpr int kTextWMSizeFactor = 69;
// Side limits of the halftone table the bitmap is shaded with.
inline constexpr int kTextWMTableMin = 16;
inline constexpr int kTextWMTableMax = 128;
// More results of the bitmap routine.
inline constexpr int kIBitmapDrawError = -6;
inline constexpr int kIBitmapDibError = -8;
inline constexpr int kIBitmapDcError = -9;
inline constexpr int kIBitmapBitmapError = -10;

// Draws whatever replaces the watermark text under kTextWMFlagFaxCover.
using FaxCoverDrawer = std::function<void(rh5k::imaging::text::MemoryDC&, const RECTL&)>;

// Draws the entry's text (or, with kTextWMFlagFaxCover, what faxCover draws)
// into a white 1-bit bitmap of width x height, shades it with the halftone
// table at the entry's wDensity and writes it to `path` as a 600-dpi BMP.
// 1, or -7 for a bad argument, -10 no memory for the bitmap, -1 no memory
// for its copy, or iBitmap_CreateBMP's code.
int iBitmap_BMPCreateTextWM(iBitmap& bitmap, const std::string& path, const TyWM* entry, int width,
                            int height, int dstScale, int pageDensity, int maxPageDensity,
                            float textScale, std::span<const std::uint8_t> table, int tableWidth,
                            int tableHeight, unsigned flags, const FaxCoverDrawer& faxCover = {});
