// Image-watermark thumbnails for the previews: a temporary 1-bit bitmap of
// the picture at preview size, kept until the watermark's shading or its
// tile/other size mode changes.
#pragma once
#include "imaging/wm_store.h"

// Makes (or keeps) the thumbnail of an image watermark for a cell of the
// preview; `scale` is the cell's size against the paper in dots at
// `resolution`. 1 when the thumbnail file exists afterwards, else 0.
int Util_CreateThumbnail(int cellWidth, int cellHeight, int resolution, TyWM& wm, double scale);

namespace rh5k::ui {
// Deletes the thumbnail file and forgets its name.
void DiscardThumbnail(TyWM& wm);
}  // namespace rh5k::ui
