// The imaging library: grey, halftone and line-art conversion, the 3 x 3
// filter, scaling and the BMP files they read and write.
#pragma once
#include "imaging/bmp_convert.h"
#include "imaging/bmp_format.h"
#include "imaging/bmp_read.h"
#include "imaging/bmp_tile.h"
#include "imaging/filter.h"
#include "imaging/gamma.h"
#include "imaging/gray.h"
#include "imaging/halftone.h"
#include "imaging/halftone_file.h"
#include "imaging/halftone_tables.h"
#include "imaging/ibitmap.h"
#include "imaging/lineart.h"
#include "imaging/scale.h"
