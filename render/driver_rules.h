// The driver's pure decision rules: how many pages may be in flight, the
// compression mode, the user scale, the band layout, the scaled paper format,
// the gamma curve and the colour class of a brush. No state, no I/O, so each
// can be checked with a table of cases.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/ddi.h"
#include "settings/tables.h"

// ---- Worker threads ---------------------------------------------------------------------
inline constexpr long kThreadMemoryReserveMB = 200;  // at or below this, no worker threads
inline constexpr long kThreadMemoryCapMB = 400;      // memory counted at most
inline constexpr long kPageMemory1BitMB = 4;         // one page in flight, 1-bit drawing
inline constexpr long kPageMemoryGreyMB = 100;       // one page in flight, 24-bit drawing
inline constexpr DWORD kThreadJBIGMaxPages = 30;

struct ThreadBudget {
  bool enable = false;
  DWORD max = kThreadJBIGMaxPages;  // ThreadJBIGMax
};
// threadsWanted: [Debug] "ThreadJBIG" and not an old system. availableMB < 0
// (unknown) counts as too little.
ThreadBudget ThreadJBIGBudget(bool threadsWanted, long availableMB, bool oneBitDrawing);

// ---- Compression mode from the printer's feature bits --------------------------------------
inline constexpr DWORD kFeatureRotationCommand = 0x20;
DWORD CompressModeFromFeatures(DWORD featureBits);

// ---- User scale ---------------------------------------------------------------------------
inline constexpr int kUserScaleMin = 25;
inline constexpr int kUserScaleMax = 400;
inline constexpr std::int16_t kImgScaleUnity = 1000;
// imgScale of a 1-up page from dmScale and ScaleRatio (percent): both in
// 25..400 give (dmScale x ScaleRatio / 100) x 10, anything else 1000.
std::int16_t UserImgScale(int dmScale, int scaleRatio);

// ---- Band layout -----------------------------------------------------------------------------
inline constexpr std::size_t kBandBufferBudget = 16777216;  // bytes one band should fill
inline constexpr DWORD kBandAlign = 32;                     // pixels
inline constexpr DWORD kBandRound = 17;
inline constexpr std::size_t kBandSlack1200 = 8000;         // extra band bytes at 1200 dpi
inline constexpr DWORD kResolution1200 = 1200;

struct BandGeometry {
  DWORD PG_Cross = 0;     // band width in pixels
  DWORD PG_Down = 0;      // band height in lines
  DWORD stripeBytes = 0;  // bytes per band line
  std::size_t bandBufSz = 0;
  bool noBanding = false; // the page is drawn in one piece
  DWORD totalBands = 0;
};
// width x height: the drawing size (outXPhys x outYPhys for 1-bit drawing,
// XPhys x YPhys otherwise); bits: 1, 4, 8, 16 or 24.
BandGeometry CalBandGeometry(DWORD width, DWORD height, DWORD bits, int imgScale,
                             DWORD resolutionCode);

// ---- Scaled paper format -------------------------------------------------------------------
// The paper format of the page as drawn: sizes scaled by imgScale for 1-bit
// drawing, the output size for 24-bit drawing, X and Y swapped for landscape.
PAPERFORMAT ResetPaperFormat(PAPERFORMAT format, int imgScale, bool oneBitDrawing,
                             bool landscape);

// ---- Gamma --------------------------------------------------------------------------------
inline constexpr std::array<float, 7> kDensityGamma = {0.4f, 0.6f, 1.0f, 1.35f,
                                                       2.0f, 2.35f, 3.5f};
// Gamma of a density 1..7 (others clamp); 1.0 with toner saving or halftoning off.
float DensityGamma(DWORD density, bool tonerSaving, bool halftoneOff);

// ---- Brush colour class ----------------------------------------------------------------------
inline constexpr int kBrushClassPlain = 0;
inline constexpr int kBrushClassRed = 1;
inline constexpr int kBrushClassWhite = 2;
inline constexpr ULONG kNoSolidColor = 0xFFFFFFFF;
// rgb as 0x00BBGGRR.
int CheckBrushColor(ULONG rgb, BYTE difference);

// ---- Red split of one 24-bit pixel (blue, green, red) ----------------------------------------
inline constexpr int kRedMinimum = 150;
bool IsRedPixel(BYTE blue, BYTE green, BYTE red, BYTE difference);
