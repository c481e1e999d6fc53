// Helpers of the path hooks, kept apart so they can be checked on their own.
#pragma once
#include "platform/ddi.h"

// The clip rectangle a stroke should use when the clip is this single
// rectangle and the path's bounds (28.4) fill it: widened by one pixel on
// the right and/or bottom edge the path runs along, so that lines on those
// edges (outside an exclusive clip) are not cut off. False: use the clip as is.
bool Hook_StrokeClipRect(const RECTFX& bounds, const RECTL& clip, RECTL& widened);
