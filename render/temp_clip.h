// A single-rectangle clip of the driver's own for one drawing call. It is
// not an engine clip: the engine reads a rectangle clip from its bounds,
// while the list of an engine-made clip can only be set by the engine.
#pragma once
#include "platform/ddi.h"

inline CLIPOBJ Hook_RectClip(const RECTL& rect) {
  CLIPOBJ clip;
  clip.iUniq = 0;  // no id: nothing may be kept for it
  clip.iDComplexity = DC_RECT;
  clip.rclBounds = rect;
  return clip;
}
