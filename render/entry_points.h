// The entry points of the rendering driver. Only DrvEnableDriver,
// DrvQueryDriverInfo and DrvDisableDriver are exported from librh5kdrv.so;
// the engine reaches all others through the function table.
#pragma once
#include "platform/ddi.h"

extern "C" {

// Declares the functions through which the engine drives the driver, from loading through
// instance, surface, document, page and band down to single drawing calls. An instance handle made
// by DrvEnablePDEV is passed to the instance and surface calls, while document and drawing calls
// receive a surface and find the instance from it. C linkage keeps the exported names unmangled.
BOOL DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded);
BOOL DrvQueryDriverInfo(DWORD dwMode, PVOID pBuffer, DWORD cbBuf, DWORD* pcbNeeded);
void DrvDisableDriver();

// Device instance and surfaces.
DHPDEV DrvEnablePDEV(const BYTE* pdm, const WCHAR* pwszLogAddress, ULONG cPat,
                     HSURF* phsurfPatterns, ULONG cjCaps, ULONG* pdevcaps, ULONG cjDevInfo,
                     DEVINFO* pdi, HDEV hdev, const WCHAR* pwszDeviceName, HANDLE hDriver);
// Stores the engine's own handle, which is not yet final while DrvEnablePDEV runs.
void DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev);
// Ends the instance's life; the handle must not be used afterwards.
void DrvDisablePDEV(DHPDEV dhpdev);
HSURF DrvEnableSurface(DHPDEV dhpdev);
void DrvDisableSurface(DHPDEV dhpdev);
// Both instances are alive during this call, so state can pass from the old one to the new one.
BOOL DrvResetPDEV(DHPDEV dhpdevOld, DHPDEV dhpdevNew);

// Documents, pages and bands.
BOOL DrvStartDoc(SURFOBJ* pso, const WCHAR* pwszDocName, DWORD dwJobId);
// fl tells a normal end from an aborted document.
BOOL DrvEndDoc(SURFOBJ* pso, FLONG fl);
BOOL DrvStartPage(SURFOBJ* pso);
BOOL DrvSendPage(SURFOBJ* pso);
BOOL DrvStartBanding(SURFOBJ* pso, POINTL* pptl);
// pptl receives the origin of the next band, or -1 in both coordinates once the page has no more
// bands.
BOOL DrvNextBand(SURFOBJ* pso, POINTL* pptl);

// Drawing hooks.
BOOL DrvCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                 RECTL* prclDest, POINTL* pptlSrc);
// The low byte of rop4 applies where the mask is 1 and the high byte where it is 0; 0xCCCC
// therefore copies the source in both cases.
BOOL DrvBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
               XLATEOBJ* pxlo, RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo,
               POINTL* pptlBrush, ROP4 rop4);
BOOL DrvStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                   XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                   RECTL* prclSrc, POINTL* pptlMask, ULONG iMode);
BOOL DrvRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask,
                     XLATEOBJ* pxlo, ULONG iHatch);
ULONG DrvDitherColor(DHPDEV dhpdev, ULONG iMode, ULONG rgb, ULONG* pul);
BOOL DrvStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                   POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix);
BOOL DrvFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                 MIX mix, FLONG flOptions);
BOOL DrvStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                          BRUSHOBJ* pboStroke, LINEATTRS* plineattrs, BRUSHOBJ* pboFill,
                          POINTL* pptlBrushOrg, MIX mixFill, FLONG flOptions);
BOOL DrvPaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix);
BOOL DrvTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg,
                MIX mix);
// The meaning of the result depends on iEsc: a yes or no for the support query and the copy count,
// a byte count for raw data.
ULONG DrvEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);
BOOL DrvLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2,
               RECTL* prclBounds, MIX mix);
ULONG DrvGetGlyphMode(DHPDEV dhpdev, FONTOBJ* pfo);
BOOL DrvGradientFill(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex,
                     ULONG nVertex, PVOID pMesh, ULONG nMesh, RECTL* prclExtents,
                     POINTL* pptlDitherOrg, ULONG ulMode);
// pptfx holds three corners A, B and C, and the fourth is B + C - A: (0,0), (10,0) and (0,5) give
// (10,5).
BOOL DrvPlgBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco, XLATEOBJ* pxlo,
               COLORADJUSTMENT* pca, POINTL* pptlBrushOrg, POINTFIX* pptfx, RECTL* prcl,
               POINTL* pptl, ULONG iMode);
BOOL DrvAlphaBlend(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                   RECTL* prclDest, RECTL* prclSrc, BLENDOBJ* pBlendObj);
BOOL DrvTransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                       RECTL* prclDst, RECTL* prclSrc, ULONG iTransColor, ULONG ulReserved);
BOOL DrvQueryPerBandInfo(SURFOBJ* pso, PERBANDINFO* pbi);

}  // extern "C"
