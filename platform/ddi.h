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

// ---- Clip enumeration ---------------------------------------------------------------------------

// CLIPOBJ_cEnumStart types and directions.
inline constexpr ULONG CT_RECTANGLES = 0;
inline constexpr ULONG CD_RIGHTDOWN = 0;
inline constexpr ULONG CD_ANY = 4;
// CLIPOBJ_cEnumStart's answer when it does not count the rectangles.
inline constexpr ULONG kClipCountUnknown = 0xFFFFFFFF;

// Rectangles handed out by CLIPOBJ_bEnum: up to kEnumRectsBatch a call.
inline constexpr ULONG kEnumRectsBatch = 20;
struct ENUMRECTS {
  ULONG c = 0;
  RECTL arcl[kEnumRectsBatch];
};

// ---- Brushes -----------------------------------------------------------------------------------

// Hatch styles (DrvRealizeBrush's iHatch below HS_DDI_MAX).
inline constexpr ULONG HS_HORIZONTAL = 0;
inline constexpr ULONG HS_VERTICAL = 1;
inline constexpr ULONG HS_FDIAGONAL = 2;
inline constexpr ULONG HS_BDIAGONAL = 3;
inline constexpr ULONG HS_CROSS = 4;
inline constexpr ULONG HS_DIAGCROSS = 5;
inline constexpr ULONG HS_DDI_MAX = 6;
// DrvRealizeBrush's iHatch for a pattern brush has this bit (and no style).
inline constexpr ULONG RB_DITHERCOLOR = 0x80000000;

// Mixes (MIX): foreground R2 code in the low byte, background in the next.
inline constexpr MIX R2_BLACK = 1;
inline constexpr MIX R2_NOTMERGEPEN = 2;
inline constexpr MIX R2_MASKNOTPEN = 3;
inline constexpr MIX R2_NOTCOPYPEN = 4;
inline constexpr MIX R2_MASKPENNOT = 5;
inline constexpr MIX R2_NOT = 6;
inline constexpr MIX R2_XORPEN = 7;
inline constexpr MIX R2_NOTMASKPEN = 8;
inline constexpr MIX R2_MASKPEN = 9;
inline constexpr MIX R2_NOTXORPEN = 10;
inline constexpr MIX R2_NOP = 11;
inline constexpr MIX R2_MERGENOTPEN = 12;
inline constexpr MIX R2_COPYPEN = 13;
inline constexpr MIX R2_MERGEPENNOT = 14;
inline constexpr MIX R2_MERGEPEN = 15;
inline constexpr MIX R2_WHITE = 16;

// ---- Paths -------------------------------------------------------------------------------------

// 28.4 fixed-point rectangle.
struct RECTFX {
  LONG xLeft = 0;
  LONG yTop = 0;
  LONG xRight = 0;
  LONG yBottom = 0;
};

// PATHDATA flags.
inline constexpr FLONG PD_BEGINSUBPATH = 0x1;
inline constexpr FLONG PD_ENDSUBPATH = 0x2;
inline constexpr FLONG PD_RESETSTYLE = 0x4;
inline constexpr FLONG PD_CLOSEFIGURE = 0x8;
inline constexpr FLONG PD_BEZIERS = 0x10;

struct PATHOBJ {
  FLONG fl = 0;
  ULONG cCurves = 0;
};
// One run of points of a subpath, as PATHOBJ_bEnum hands them out; with
// PD_BEZIERS the points after the first of the subpath come in threes.
struct PATHDATA {
  FLONG flags = 0;
  ULONG count = 0;
  POINTFIX* pptfx = nullptr;
};

// Fill modes (EngFillPath's flOptions).
inline constexpr FLONG FP_ALTERNATEMODE = 1;
inline constexpr FLONG FP_WINDINGMODE = 2;

// Line attributes.
inline constexpr FLONG LA_GEOMETRIC = 0x1;
inline constexpr FLONG LA_ALTERNATE = 0x2;
inline constexpr FLONG LA_STARTGAP = 0x4;
inline constexpr FLONG LA_STYLED = 0x8;
inline constexpr ULONG JOIN_ROUND = 0;
inline constexpr ULONG JOIN_BEVEL = 1;
inline constexpr ULONG JOIN_MITER = 2;
inline constexpr ULONG ENDCAP_ROUND = 0;
inline constexpr ULONG ENDCAP_SQUARE = 1;
inline constexpr ULONG ENDCAP_BUTT = 2;

struct LINEATTRS {
  FLONG fl = 0;
  ULONG iJoin = JOIN_ROUND;
  ULONG iEndCap = ENDCAP_ROUND;
  float elWidth = 1.0f;         // device pixels; a cosmetic line (no LA_GEOMETRIC) is 1 pixel
  float eMiterLimit = 10.0f;
  ULONG cstyle = 0;             // dash and gap lengths alternate, starting with a dash
  const float* pstyle = nullptr;
  float elStyleState = 0.0f;    // how far into the style the line starts
};

// Device space from world space for geometric lines (widths, dashes); the
// path itself is already in device space.
struct XFORMOBJ {
  float eM11 = 1.0f, eM12 = 0.0f, eM21 = 0.0f, eM22 = 1.0f;
};

// ---- Text --------------------------------------------------------------------------------------

// DrvGetGlyphMode answers and FONTOBJ::flFontType bits.
inline constexpr ULONG FO_GLYPHBITS = 1;
inline constexpr ULONG FO_PATHOBJ = 2;
// DrvDitherColor's answer: the engine halftones the colour.
inline constexpr ULONG DCR_SOLID = 0;
inline constexpr ULONG DCR_DRIVER = 1;
inline constexpr ULONG DCR_HALFTONE = 2;

// A glyph as a 1-bit bitmap: rows of (cx + 7) / 8 bytes, top row first, most
// significant bit leftmost, 1 = ink. ptlOrigin: the top-left pixel's offset from
// the glyph's position.
struct GLYPHBITS {
  POINTL ptlOrigin;
  SIZEL sizlBitmap;
  const BYTE* aj = nullptr;
};
struct GLYPHPOS {
  ULONG hg = 0;                  // glyph handle
  const GLYPHBITS* pgb = nullptr;
  POINTL ptl;                    // the glyph's position (on the baseline) in device pixels
};
struct STROBJ {
  ULONG cGlyphs = 0;
  FLONG flAccel = 0;
  ULONG ulCharInc = 0;
  RECTL rclBkGround;             // bounds of the string
  GLYPHPOS* pgp = nullptr;       // all glyphs; STROBJ_bEnum hands them out too
  const WCHAR* pwszOrg = nullptr;
};
struct FONTOBJ {
  ULONG iUniq = 0;
  ULONG iFace = 0;
  ULONG cxMax = 0;
  FLONG flFontType = FO_GLYPHBITS;
  SIZEL sizLogResPpi;
  ULONG ulStyleSize = 0;         // em height in points
  PVOID pvConsumer = nullptr;    // the driver's
  PVOID pvProducer = nullptr;    // the engine's
};

// ---- Blending and gradients ----------------------------------------------------------------------

inline constexpr BYTE AC_SRC_OVER = 0;
inline constexpr BYTE AC_SRC_ALPHA = 1;
struct BLENDFUNCTION {
  BYTE BlendOp = AC_SRC_OVER;
  BYTE BlendFlags = 0;
  BYTE SourceConstantAlpha = 255;
  BYTE AlphaFormat = 0;          // AC_SRC_ALPHA: the 32-bit source carries premultiplied alpha
};
struct BLENDOBJ {
  BLENDFUNCTION BlendFunction;
};

// Colour components are 16 bits (0xFF00 is full 8-bit intensity).
struct TRIVERTEX {
  LONG x = 0;
  LONG y = 0;
  USHORT Red = 0;
  USHORT Green = 0;
  USHORT Blue = 0;
  USHORT Alpha = 0;
};
struct GRADIENT_RECT {
  ULONG UpperLeft = 0;
  ULONG LowerRight = 0;
};
struct GRADIENT_TRIANGLE {
  ULONG Vertex1 = 0;
  ULONG Vertex2 = 0;
  ULONG Vertex3 = 0;
};
inline constexpr ULONG GRADIENT_FILL_RECT_H = 0;
inline constexpr ULONG GRADIENT_FILL_RECT_V = 1;
inline constexpr ULONG GRADIENT_FILL_TRIANGLE = 2;

// ---- Banding -----------------------------------------------------------------------------------

struct PERBANDINFO {
  BOOL bRepeatThisBand = FALSE;
  SIZEL szlBand;
  ULONG ulHorizontalResolution = 0;
  ULONG ulVerticalResolution = 0;
};

// ---- Escapes -----------------------------------------------------------------------------------

inline constexpr ULONG QUERYESCSUPPORT = 8;
inline constexpr ULONG SETCOPYCOUNT = 17;
inline constexpr ULONG PASSTHROUGH = 19;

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
// hDriver: the print queue, a rh5k::platform::spool::PrinterHandle*.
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
// The engine calls DrvRealizeBrush from BRUSHOBJ_pvGetRbrush when the
// surface's device hooks it; iHatch is a style below HS_DDI_MAX for a hatch
// brush, else RB_DITHERCOLOR for a pattern brush.
using PFN_DrvRealizeBrush = BOOL (*)(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern,
                                     SURFOBJ* psoMask, XLATEOBJ* pxlo, ULONG iHatch);
using PFN_DrvDitherColor = ULONG (*)(DHPDEV dhpdev, ULONG iMode, ULONG rgb, ULONG* pul);
using PFN_DrvStrokePath = BOOL (*)(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                                   BRUSHOBJ* pbo, POINTL* pptlBrushOrg, LINEATTRS* plineattrs,
                                   MIX mix);
using PFN_DrvFillPath = BOOL (*)(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo,
                                 POINTL* pptlBrushOrg, MIX mix, FLONG flOptions);
using PFN_DrvStrokeAndFillPath = BOOL (*)(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                                          BRUSHOBJ* pboStroke, LINEATTRS* plineattrs,
                                          BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                                          FLONG flOptions);
using PFN_DrvPaint = BOOL (*)(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                              MIX mix);
using PFN_DrvTextOut = BOOL (*)(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco,
                                RECTL* prclExtra, RECTL* prclOpaque, BRUSHOBJ* pboFore,
                                BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix);
using PFN_DrvLineTo = BOOL (*)(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1,
                               LONG x2, LONG y2, RECTL* prclBounds, MIX mix);
using PFN_DrvGetGlyphMode = ULONG (*)(DHPDEV dhpdev, FONTOBJ* pfo);
using PFN_DrvGradientFill = BOOL (*)(SURFOBJ* pso, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                     TRIVERTEX* pVertex, ULONG nVertex, PVOID pMesh, ULONG nMesh,
                                     RECTL* prclExtents, POINTL* pptlDitherOrg, ULONG ulMode);
// pptfx: the destination parallelogram's upper-left, upper-right and lower-left corners.
using PFN_DrvPlgBlt = BOOL (*)(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco,
                               XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlBrushOrg,
                               POINTFIX* pptfx, RECTL* prcl, POINTL* pptl, ULONG iMode);
using PFN_DrvAlphaBlend = BOOL (*)(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco,
                                   XLATEOBJ* pxlo, RECTL* prclDest, RECTL* prclSrc,
                                   BLENDOBJ* pBlendObj);
using PFN_DrvTransparentBlt = BOOL (*)(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco,
                                       XLATEOBJ* pxlo, RECTL* prclDst, RECTL* prclSrc,
                                       ULONG iTransColor, ULONG ulReserved);
using PFN_DrvQueryPerBandInfo = BOOL (*)(SURFOBJ* pso, PERBANDINFO* pbi);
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

// Drawing with brushes, paths and glyphs. Brushes draw in their device
// colour (iSolidColor) or, for a pattern brush, in the driver's realisation
// when the device hooks DrvRealizeBrush, else in the engine's own.
BOOL EngPaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix);
BOOL EngFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                 MIX mix, FLONG flOptions);
BOOL EngStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                   POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix);
BOOL EngStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                          BRUSHOBJ* pboStroke, LINEATTRS* plineattrs, BRUSHOBJ* pboFill,
                          POINTL* pptlBrushOrg, MIX mixFill, FLONG flOptions);
BOOL EngLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2,
               RECTL* prclBounds, MIX mix);
BOOL EngTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg,
                MIX mix);
BOOL EngPlgBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco, XLATEOBJ* pxlo,
               COLORADJUSTMENT* pca, POINTL* pptlBrushOrg, POINTFIX* pptfx, RECTL* prcl,
               POINTL* pptl, ULONG iMode);
BOOL EngAlphaBlend(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                   RECTL* prclDest, RECTL* prclSrc, BLENDOBJ* pBlendObj);
BOOL EngTransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                       RECTL* prclDst, RECTL* prclSrc, ULONG iTransColor, ULONG ulReserved);
BOOL EngGradientFill(SURFOBJ* pso, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex,
                     ULONG nVertex, PVOID pMesh, ULONG nMesh, RECTL* prclExtents,
                     POINTL* pptlDitherOrg, ULONG ulMode);

// Clip objects: a rectangle list with a unique id. The engine's own clips
// are the only ones a driver may enumerate or delete.
CLIPOBJ* EngCreateClip();
void EngDeleteClip(CLIPOBJ* pco);
// Starts an enumeration; the count when known, else kClipCountUnknown.
ULONG CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL bAll, ULONG iType, ULONG iDirection, ULONG cLimit);
// Fills an ENUMRECTS (cj its size in bytes); TRUE while more rectangles follow.
BOOL CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pul);

// Brush realisations: storage the engine keeps with the brush and frees with it.
PVOID BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj);
// The realisation, made through the driver's DrvRealizeBrush on first use;
// null when the driver refused it.
PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo);
// The brush's colour as 0x00BBGGRR (red in the low byte), or 0xFFFFFFFF for
// a pattern or hatch brush.
ULONG BRUSHOBJ_ulGetBrushColor(BRUSHOBJ* pbo);

// Colour translation of one source value.
ULONG XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor);

// Paths: built by the host, walked by drivers and the engine.
PATHOBJ* EngCreatePath();
void EngDeletePath(PATHOBJ* ppo);
BOOL PATHOBJ_bMoveTo(PATHOBJ* ppo, POINTFIX ptfx);
BOOL PATHOBJ_bPolyLineTo(PATHOBJ* ppo, const POINTFIX* pptfx, ULONG cptfx);
BOOL PATHOBJ_bPolyBezierTo(PATHOBJ* ppo, const POINTFIX* pptfx, ULONG cptfx);
BOOL PATHOBJ_bCloseFigure(PATHOBJ* ppo);
void PATHOBJ_vEnumStart(PATHOBJ* ppo);
// Fills *ppd with the next run; TRUE while more runs follow.
BOOL PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd);
// Bounds of all points (control points included), 28.4.
void PATHOBJ_vGetBounds(PATHOBJ* ppo, RECTFX* prectfx);

// Glyph runs.
void STROBJ_vEnumStart(STROBJ* pstro);
// Hands out the glyphs in batches; TRUE while more follow.
BOOL STROBJ_bEnum(STROBJ* pstro, ULONG* pc, GLYPHPOS** ppgpos);

// The job: TRUE once the application or the user has aborted it.
BOOL EngCheckAbort(SURFOBJ* pso);
// Writes to the spooler job of the printer handle the driver was enabled with.
BOOL EngWritePrinter(HANDLE hPrinter, PVOID pBuf, DWORD cbBuf, DWORD* pcWritten);

// The engine's last-error value of the calling thread.
void EngSetLastError(ULONG iError);
ULONG EngGetLastError();
}
