/*
 * Constructor and destructor are defined here because deleting the scaling state needs its
 * complete type.
 */
#include "imaging/ibitmap.h"

#include "imaging/scale_state.h"

iBitmap::iBitmap() = default;
iBitmap::~iBitmap() = default;
