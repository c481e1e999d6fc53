// Tiling a BMP picture over a larger (or smaller) area.
#pragma once
#include <string>

#include "imaging/ibitmap.h"

// Writes `target` as a width x height BMP of the source's depth and
// resolution in which picture pixel (x, y), top line 0, is source pixel
// (x mod source width, y mod source height). Source lines are read in blocks
// of at most kBmpBlockBytes. Returns 1; -7 an empty name or a size below 1,
// -4 a file that cannot be opened, -5 a read or write failure, -3 a source
// size or depth it cannot take, -1 no memory.
int iBitmap_BMPTiledImage(iBitmap& bitmap, const std::string& source, const std::string& target,
                          int width, int height);
