// The device-driver interface between the graphics engine (hosts/engine) and
// a printer graphics driver (render/, built as librh5kdrv.so): the objects the
// engine hands a driver, the driver's entry points that the engine finds in
// the function table, and the engine services a driver calls back.
//
// Our own definitions, shaped after what the driver expects of them. The
// engine services are plain C symbols: the driver library leaves them
// undefined and the host that loads it exports them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/types.h"

using ULONG = std::uint32_t;
using FLONG = std::uint32_t;
using USHORT = std::uint16_t;
using ROP4 = std::uint32_t;
using MIX = std::uint32_t;
using HANDLE = void*;
using PVOID = void*;
using WCHAR = char16_t;

// Handles are opaque pointers to engine objects; a driver only passes them back.
struct EngSurface;
struct EngDevice;
struct EngPalette;
using HSURF = EngSurface*;
using HBITMAP = EngSurface*;
using HDEV = EngDevice*;
using HPALETTE = EngPalette*;
// The driver's own instance and surface data, opaque to the engine.
using DHPDEV = void*;
using DHSURF = void*;

struct POINTL {
  LONG x = 0;
  LONG y = 0;
};
struct RECTL {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
};
struct SIZEL {
  LONG cx = 0;
  LONG cy = 0;
};
// 28.4 fixed-point point.
struct POINTFIX {
  LONG x = 0;
  LONG y = 0;
};

// ---- Surfaces -----------------------------------------------------------------------------

// Bitmap formats (SURFOBJ::iBitmapFormat).
inline constexpr ULONG BMF_1BPP = 1;
inline constexpr ULONG BMF_4BPP = 2;
inline constexpr ULONG BMF_8BPP = 3;
inline constexpr ULONG BMF_16BPP = 4;
inline constexpr ULONG BMF_24BPP = 5;
inline constexpr ULONG BMF_32BPP = 6;
// Bits per pixel of a bitmap format; 0 for an unknown one.
constexpr ULONG BitsPerPixelOfFormat(ULONG format) {
  switch (format) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_16BPP: return 16;
    case BMF_24BPP: return 24;
    case BMF_32BPP: return 32;
    default: return 0;
  }
}

// EngCreateBitmap flags.
inline constexpr FLONG BMF_TOPDOWN = 0x1;
inline constexpr FLONG BMF_NOZEROINIT = 0x2;

// Surface types (SURFOBJ::iType).
inline constexpr USHORT STYPE_BITMAP = 0;
inline constexpr USHORT STYPE_DEVICE = 1;
inline constexpr USHORT STYPE_DEVBITMAP = 3;

// SURFOBJ::fjBitmap.
inline constexpr USHORT BMF_BANDING = 0x0100;  // marked by EngMarkBandingSurface

// Drawing hooks a driver asks for when it associates a surface (HOOK_*).
inline constexpr FLONG HOOK_BITBLT = 0x00000001;
inline constexpr FLONG HOOK_STRETCHBLT = 0x00000002;
inline constexpr FLONG HOOK_PLGBLT = 0x00000004;
inline constexpr FLONG HOOK_TEXTOUT = 0x00000008;
inline constexpr FLONG HOOK_PAINT = 0x00000010;
inline constexpr FLONG HOOK_STROKEPATH = 0x00000020;
inline constexpr FLONG HOOK_FILLPATH = 0x00000040;
inline constexpr FLONG HOOK_STROKEANDFILLPATH = 0x00000080;
inline constexpr FLONG HOOK_LINETO = 0x00000100;
inline constexpr FLONG HOOK_COPYBITS = 0x00000400;
inline constexpr FLONG HOOK_TRANSPARENTBLT = 0x00008000;
inline constexpr FLONG HOOK_ALPHABLEND = 0x00010000;
inline constexpr FLONG HOOK_GRADIENTFILL = 0x00020000;

struct SURFOBJ {
  DHSURF dhsurf = nullptr;     // the driver's data for a device surface
  HSURF hsurf = nullptr;       // the engine's handle of this surface
  DHPDEV dhpdev = nullptr;     // the driver instance it is associated with
  HDEV hdev = nullptr;         // the engine device it is associated with
  SIZEL sizlBitmap;            // pixels
  ULONG cjBits = 0;            // bytes of the bits (0 for a device surface)
  PVOID pvBits = nullptr;      // start of the bits block
  PVOID pvScan0 = nullptr;     // first scan line
  LONG lDelta = 0;             // bytes from one scan line to the next
  ULONG iUniq = 0;             // changes whenever the surface is drawn on
  ULONG iBitmapFormat = 0;     // BMF_*
  USHORT iType = STYPE_BITMAP; // STYPE_*
  USHORT fjBitmap = 0;         // BMF_TOPDOWN, BMF_BANDING
};

// ---- Drawing objects ------------------------------------------------------------------------

// Clip complexity.
inline constexpr BYTE DC_TRIVIAL = 0;
inline constexpr BYTE DC_RECT = 1;
inline constexpr BYTE DC_COMPLEX = 3;

struct CLIPOBJ {
  ULONG iUniq = 0;
  RECTL rclBounds;
  BYTE iDComplexity = DC_TRIVIAL;
  BYTE iFComplexity = 0;
  BYTE iMode = 0;
  BYTE fjOptions = 0;
};

// Colour translation flags and palette types.
inline constexpr FLONG XO_TRIVIAL = 0x1;
inline constexpr FLONG XO_TABLE = 0x2;
inline constexpr ULONG PAL_INDEXED = 0x1;
inline constexpr ULONG PAL_BITFIELDS = 0x2;
inline constexpr ULONG PAL_RGB = 0x4;
inline constexpr ULONG PAL_BGR = 0x8;

struct XLATEOBJ {
  ULONG iUniq = 0;
  FLONG flXlate = XO_TRIVIAL;
  USHORT iSrcType = 0;
  USHORT iDstType = 0;
  ULONG cEntries = 0;
  const ULONG* pulXlate = nullptr;  // source index -> destination colour with XO_TABLE
};

struct BRUSHOBJ {
  ULONG iSolidColor = 0xFFFFFFFF;  // 0xFFFFFFFF: not a solid brush
  PVOID pvRbrush = nullptr;        // the driver's realisation
  FLONG flColorType = 0;
};

struct COLORADJUSTMENT {
  WORD caSize = sizeof(COLORADJUSTMENT);
  WORD caFlags = 0;
  WORD caIlluminantIndex = 0;
  WORD caRedGamma = 10000;
  WORD caGreenGamma = 10000;
  WORD caBlueGamma = 10000;
  WORD caReferenceBlack = 0;
  WORD caReferenceWhite = 10000;
  std::int16_t caContrast = 0;
  std::int16_t caBrightness = 0;
  std::int16_t caColorfulness = 0;
  std::int16_t caRedGreenTint = 0;
};

// Stretch modes of EngStretchBlt.
inline constexpr ULONG BLACKONWHITE = 1;
inline constexpr ULONG WHITEONBLACK = 2;
inline constexpr ULONG COLORONCOLOR = 3;
inline constexpr ULONG HALFTONE = 4;

// Raster operations (low 16 bits of a ROP4 repeat the ROP3 twice).
inline constexpr ROP4 ROP4_SRCCOPY = 0xCCCC;
inline constexpr ROP4 ROP4_PATCOPY = 0xF0F0;
inline constexpr ROP4 ROP4_BLACKNESS = 0x0000;
inline constexpr ROP4 ROP4_WHITENESS = 0xFFFF;

// Objects that only the full drawing hooks look into.
struct PATHOBJ;
struct STROBJ;
struct FONTOBJ;
struct XFORMOBJ;
struct LINEATTRS;
struct BLENDOBJ;
struct TRIVERTEX;
struct PERBANDINFO;

// ---- Capabilities a driver reports ----------------------------------------------------------

struct CIECHROMA {
  LONG x = 0;
  LONG y = 0;
  LONG Y = 0;
};
struct COLORINFO {
  CIECHROMA Red, Green, Blue, Cyan, Magenta, Yellow, AlignmentWhite;
  LONG RedGamma = 0;    // 10000 = 1.0
  LONG GreenGamma = 0;
  LONG BlueGamma = 0;
  LONG MagentaInCyanDye = 0, YellowInCyanDye = 0, CyanInMagentaDye = 0;
  LONG YellowInMagentaDye = 0, CyanInYellowDye = 0, MagentaInYellowDye = 0;
};

inline constexpr ULONG GDI_DRIVER_VERSION = 0x500;
inline constexpr ULONG DT_RASPRINTER = 2;

// Halftone pattern size ids and output formats.
inline constexpr ULONG HT_PATSIZE_16x16_M = 14;
inline constexpr ULONG HT_PATSIZE_USER = 18;
inline constexpr ULONG HT_FORMAT_1BPP = 0;
inline constexpr ULONG HT_FORMAT_4BPP = 2;
inline constexpr ULONG HT_FORMAT_4BPP_IRGB = 3;
inline constexpr ULONG HT_FORMAT_8BPP = 4;
inline constexpr ULONG HT_FORMAT_16BPP = 5;
inline constexpr ULONG HT_FORMAT_24BPP = 6;

struct GDIINFO {
  ULONG ulVersion = 0;
  ULONG ulTechnology = 0;
  ULONG ulHorzSize = 0;       // mm
  ULONG ulVertSize = 0;       // mm
  ULONG ulHorzRes = 0;        // pixels of the drawable area
  ULONG ulVertRes = 0;
  ULONG cBitsPixel = 0;
  ULONG cPlanes = 0;
  ULONG ulNumColors = 0;
  FLONG flRaster = 0;
  ULONG ulLogPixelsX = 0;
  ULONG ulLogPixelsY = 0;
  FLONG flTextCaps = 0;
  ULONG ulDACRed = 0;
  ULONG ulDACGreen = 0;
  ULONG ulDACBlue = 0;
  ULONG ulAspectX = 0;
  ULONG ulAspectY = 0;
  ULONG ulAspectXY = 0;
  LONG xStyleStep = 0;
  LONG yStyleStep = 0;
  LONG denStyleStep = 0;
  POINTL ptlPhysOffset;       // pixels from the paper's corner to the drawable area
  SIZEL szlPhysSize;          // the whole paper in pixels
  ULONG ulNumPalReg = 0;
  COLORINFO ciDevice;
  ULONG ulDevicePelsDPI = 0;
  ULONG ulPrimaryOrder = 0;
  ULONG ulHTPatternSize = 0;
  ULONG ulHTOutputFormat = 0;
  FLONG flHTFlags = 0;
  ULONG ulVRefresh = 0;
  ULONG ulBltAlignment = 0;
  ULONG ulPanningHorzRes = 0;
  ULONG ulPanningVertRes = 0;
  ULONG xPanningAlignment = 0;
  ULONG yPanningAlignment = 0;
  ULONG cxHTPat = 0;          // user-defined halftone cell (HT_PATSIZE_USER)
  ULONG cyHTPat = 0;
  const BYTE* pHTPatA = nullptr;  // thresholds, cxHTPat x cyHTPat, row by row; a pixel
  const BYTE* pHTPatB = nullptr;  // prints white when its grey level is above the
  const BYTE* pHTPatC = nullptr;  // threshold of its cell position
  FLONG flShadeBlend = 0;
  ULONG ulPhysicalPixelCharacteristics = 0;
  ULONG ulPhysicalPixelGamma = 0;
};

struct DEVINFO {
  FLONG flGraphicsCaps = 0;
  ULONG cFonts = 0;
  ULONG iDitherFormat = 0;     // BMF_*
  ULONG cxDither = 0;
  ULONG cyDither = 0;
  HPALETTE hpalDefault = nullptr;
  FLONG flGraphicsCaps2 = 0;
};

// ---- The driver's function table -------------------------------------------------------------

inline constexpr ULONG DDI_DRIVER_VERSION_NT5 = 0x20000;

// Engine function indexes of the table entries.
inline constexpr ULONG INDEX_DrvEnablePDEV = 0;
inline constexpr ULONG INDEX_DrvCompletePDEV = 1;
inline constexpr ULONG INDEX_DrvDisablePDEV = 2;
inline constexpr ULONG INDEX_DrvEnableSurface = 3;
inline constexpr ULONG INDEX_DrvDisableSurface = 4;
inline constexpr ULONG INDEX_DrvResetPDEV = 7;
inline constexpr ULONG INDEX_DrvDisableDriver = 8;
inline constexpr ULONG INDEX_DrvRealizeBrush = 12;
inline constexpr ULONG INDEX_DrvDitherColor = 13;
inline constexpr ULONG INDEX_DrvStrokePath = 14;
inline constexpr ULONG INDEX_DrvFillPath = 15;
inline constexpr ULONG INDEX_DrvStrokeAndFillPath = 16;
inline constexpr ULONG INDEX_DrvPaint = 17;
inline constexpr ULONG INDEX_DrvBitBlt = 18;
inline constexpr ULONG INDEX_DrvCopyBits = 19;
inline constexpr ULONG INDEX_DrvStretchBlt = 20;
inline constexpr ULONG INDEX_DrvTextOut = 23;
inline constexpr ULONG INDEX_DrvEscape = 24;
inline constexpr ULONG INDEX_DrvLineTo = 31;
inline constexpr ULONG INDEX_DrvSendPage = 32;
inline constexpr ULONG INDEX_DrvStartPage = 33;
inline constexpr ULONG INDEX_DrvEndDoc = 34;
inline constexpr ULONG INDEX_DrvStartDoc = 35;
inline constexpr ULONG INDEX_DrvGetGlyphMode = 37;
inline constexpr ULONG INDEX_DrvStartBanding = 57;
inline constexpr ULONG INDEX_DrvNextBand = 58;
inline constexpr ULONG INDEX_DrvGradientFill = 68;
inline constexpr ULONG INDEX_DrvPlgBlt = 70;
inline constexpr ULONG INDEX_DrvAlphaBlend = 71;
inline constexpr ULONG INDEX_DrvTransparentBlt = 74;
inline constexpr ULONG INDEX_DrvQueryPerBandInfo = 75;

struct DRVFN {
  ULONG iFunc = 0;
  void (*pfn)() = nullptr;  // cast to the entry's own type before calling
};
struct DRVENABLEDATA {
  ULONG iDriverVersion = 0;
  ULONG c = 0;
  const DRVFN* pdrvfn = nullptr;
};

// DrvQueryDriverInfo mode.
inline constexpr DWORD DRVQUERY_USERMODE = 1;
// DrvEndDoc flag.
inline constexpr FLONG ED_ABORTDOC = 1;

// Entry point types, so hosts can call through the table.
extern "C" {
using PFN_DrvEnableDriver = BOOL (*)(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded);
using PFN_DrvQueryDriverInfo = BOOL (*)(DWORD dwMode, PVOID pBuffer, DWORD cbBuf,
                                        DWORD* pcbNeeded);
using PFN_DrvDisableDriver = void (*)();
// pdm: the application's settings record (its own dmSize and dmDriverExtra
// tell its length), or null. pdevcaps receives a GDIINFO of cjCaps bytes.
// hDriver: the print queue, a plat::spool::PrinterHandle*.
using PFN_DrvEnablePDEV = DHPDEV (*)(const BYTE* pdm, const WCHAR* pwszLogAddress, ULONG cPat,
                                     HSURF* phsurfPatterns, ULONG cjCaps, ULONG* pdevcaps,
                                     ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev,
                                     const WCHAR* pwszDeviceName, HANDLE hDriver);
using PFN_DrvCompletePDEV = void (*)(DHPDEV dhpdev, HDEV hdev);
using PFN_DrvDisablePDEV = void (*)(DHPDEV dhpdev);
using PFN_DrvEnableSurface = HSURF (*)(DHPDEV dhpdev);
using PFN_DrvDisableSurface = void (*)(DHPDEV dhpdev);
using PFN_DrvResetPDEV = BOOL (*)(DHPDEV dhpdevOld, DHPDEV dhpdevNew);
using PFN_DrvStartDoc = BOOL (*)(SURFOBJ* pso, const WCHAR* pwszDocName, DWORD dwJobId);
using PFN_DrvEndDoc = BOOL (*)(SURFOBJ* pso, FLONG fl);
using PFN_DrvStartPage = BOOL (*)(SURFOBJ* pso);
using PFN_DrvSendPage = BOOL (*)(SURFOBJ* pso);
using PFN_DrvStartBanding = BOOL (*)(SURFOBJ* pso, POINTL* pptl);
using PFN_DrvNextBand = BOOL (*)(SURFOBJ* pso, POINTL* pptl);
using PFN_DrvCopyBits = BOOL (*)(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                 RECTL* prclDest, POINTL* pptlSrc);
using PFN_DrvBitBlt = BOOL (*)(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                               XLATEOBJ* pxlo, RECTL* prclTrg, POINTL* pptlSrc,
                               POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4);
using PFN_DrvStretchBlt = BOOL (*)(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask,
                                   CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca,
                                   POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                                   POINTL* pptlMask, ULONG iMode);
using PFN_DrvEscape = ULONG (*)(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut,
                                PVOID pvOut);
}

// ---- Engine services (exported by the host) ----------------------------------------------------

extern "C" {
// Bitmaps: lWidth is the stride in bytes (0: the engine's own, a multiple of
// 4); pvBits null lets the engine allocate, else the caller's memory is used.
HBITMAP EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits);
HSURF EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat);
BOOL EngDeleteSurface(HSURF hsurf);
SURFOBJ* EngLockSurface(HSURF hsurf);
void EngUnlockSurface(SURFOBJ* pso);
BOOL EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks);
BOOL EngMarkBandingSurface(HSURF hsurf);
HPALETTE EngCreatePalette(ULONG iMode, ULONG cColors, const ULONG* pulColors, FLONG flRed,
                          FLONG flGreen, FLONG flBlue);
BOOL EngDeletePalette(HPALETTE hpal);

// Drawing. Coordinates are the destination surface's pixels.
BOOL EngCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                 RECTL* prclDest, POINTL* pptlSrc);
BOOL EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
               RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo,
               POINTL* pptlBrush, ROP4 rop4);
// With iMode HALFTONE and a 1-bit destination, the source is halftoned with
// the pattern the destination's driver announced in its GDIINFO.
BOOL EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                   XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                   RECTL* prclSrc, POINTL* pptlMask, ULONG iMode);

// The job: TRUE once the application or the user has aborted it.
BOOL EngCheckAbort(SURFOBJ* pso);
// Writes to the spooler job of the printer handle the driver was enabled with.
BOOL EngWritePrinter(HANDLE hPrinter, PVOID pBuf, DWORD cbBuf, DWORD* pcWritten);

// The engine's last-error value of the calling thread.
void EngSetLastError(ULONG iError);
ULONG EngGetLastError();
}
