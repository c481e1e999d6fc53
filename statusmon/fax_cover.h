// The fax cover page: drawn instead of the watermark text when a text
// watermark bitmap is asked for with the fax flag. The layout is fixed per
// paper size; the texts come from "str.ini" and "cover.ini" in the common
// documents folder, which a fax front end fills in.
#pragma once
#include <memory>
#include <string>

#include "imaging/text_canvas.h"
#include "imaging/text_font.h"
#include "platform/ddi.h"
#include "platform/types.h"

// Kinds of FAX_GetPathName.
inline constexpr int kFaxFileStr = 0;    // "str.ini": cover-page data
inline constexpr int kFaxFileWabGet = 1; // "WabGet.ini"
inline constexpr int kFaxFileCover = 2;  // "cover.ini": the message body

// The file of a kind in the common documents folder; FALSE when the folder
// cannot be had.
BOOL FAX_GetPathName(std::string& out, int kind);

// Draws the cover page or the sender line, as "str.ini" asks.
void WmForFax(rh5k::imaging::text::MemoryDC& dc, const RECTL& clip);

// One paper size's cover page (A4, A3, B4).
void MakeCoverPageTemp(rh5k::imaging::text::MemoryDC& dc, const RECTL& clip, int resolution);
void MakeCoverPageTempA3(rh5k::imaging::text::MemoryDC& dc, const RECTL& clip, int resolution);
void MakeCoverPageTempB4(rh5k::imaging::text::MemoryDC& dc, const RECTL& clip, int resolution);

// One text of font size `fontSize` at (x, y) in 600-dpi units, which land at
// the fax's 204 x 196 dpi; style bits 0x2 italic, 0x4 underline, 0x8
// strike-out.
void TextOutForCoverPage(rh5k::imaging::text::MemoryDC& dc, const RECTL& clip, int fontSize,
                         const std::string& text, int x, int y, unsigned style, int resolution);

// The fax font: `height` in tenths of a point, its width the face's average
// and its height squeezed from 204 to 196 dpi. Null when the height comes to
// 0 pixels or there is no face.
std::unique_ptr<rh5k::imaging::text::TextFont> FaxCreateFont(rh5k::imaging::text::MemoryDC& dc,
                                                             const std::string& face, int height,
                                                             int width, unsigned style,
                                                             int escapement, bool useLogPixels,
                                                             int resolution);

// A solid black line of the pen's width.
void FaxLineTo(rh5k::imaging::text::MemoryDC& dc, int x, int y, int x2, int y2, int width);
