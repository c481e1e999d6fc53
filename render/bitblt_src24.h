// Colour sources combined with a raster operation: the engine halftones only
// plain copies, so the driver halftones the source into a device bitmap first
// and lets the engine combine that.
#pragma once
#include "platform/ddi.h"
#include "platform/ddi_owners.h"

struct PDEV;

// A locked bitmap in the given format for the instance's engine device.
bool Pat_CreateBitmapSURFOBJ(PDEV& pdev, SIZEL size, ULONG format, EngBitmap& out);

// destRect: on dest, already cut to what the source holds from srcOrigin on.
BOOL Pat_BitBltSrc24Bits(PDEV& pdev, SURFOBJ* dest, SURFOBJ* src, CLIPOBJ* pco, XLATEOBJ* pxlo,
                         const RECTL& destRect, POINTL srcOrigin, BRUSHOBJ* pbo,
                         const POINTL* pptlBrush, ROP4 rop4);
