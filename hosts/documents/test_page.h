// The printer's test page: text in four sizes, lines of every width and
// style, the hatch styles, pattern brushes of each pattern class, solid
// fills, a gradient, a picture and raster operations, as one A4 display list.
#pragma once
#include "hosts/documents/display_list.h"

namespace rh5k::documents {

inline constexpr int kTestPageDpi = 600;
inline constexpr const char* kTestPageFont = "Arial";
inline constexpr ULONG kRgbRed = 0xFF0000;
inline constexpr ULONG kRgbGrey = 0x808080;

// Where the solid red box lies, in page pixels.
inline constexpr RECTL kTestPageRedBox{1700, 4000, 2300, 4500};

DisplayPage BuildTestPage();

}  // namespace rh5k::documents
