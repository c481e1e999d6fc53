// The capability blocks handed to the engine: GDIINFO (page size, resolution,
// halftone pattern and gamma) and DEVINFO (graphics caps, dither cell, palette).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "foundation/log.h"
#include "foundation/paths.h"
#include "imaging/gamma.h"
#include "imaging/halftone_file.h"
#include "imaging/halftone_tables.h"
#include "platform/profile.h"
#include "render/driver_rules.h"
#include "render/driver_state.h"
#include "render/enable.h"
#include "render/pdev.h"

namespace {

// Turns a pixel count and a dpi value into the whole millimetres that GDIINFO reports.
constexpr double kMmPerInch = 25.4;
constexpr LONG kEngineGamma = 22000;  // 2.2 for each colour
constexpr ULONG kDacBits = 8;
constexpr ULONG kStyleStepDivisor = 25;
constexpr FLONG kHTFlags = 0x200;
constexpr FLONG kHTFlags8Bit = 0x600;
constexpr ULONG kPrimaryOrder8Bit = 2;
constexpr ULONG kPrimaryOrder4Bit = 4;
constexpr ULONG kStandardPatternLowRes = 5;  // engine pattern at 300 dpi
constexpr ULONG kStandardPattern = 7;
constexpr int kLowResolution = 300;
constexpr BYTE kThresholdMin = 1;
constexpr BYTE kThresholdMax = 254;
constexpr BYTE kThresholdPlain = 128;
constexpr ULONG kSmallCell = 16;
constexpr ULONG kSmallCell1200 = 32;
constexpr ULONG kFineCell = 128;
constexpr ULONG kPaletteSize1Bit = 2;
constexpr ULONG kBlack = 0x000000;
constexpr ULONG kWhite = 0xFFFFFF;

// DEVINFO graphics capabilities.
constexpr FLONG kCapsTwoColour = 0x60000430;
// Holds the two-colour set plus the bits 0x10008000, so those are offered only while
// TwinColorEnable and TextAsBlack are both off.
constexpr FLONG kCapsPlain = 0x70008430;
constexpr FLONG kCapsAlways = 0x2000;

// The 16 x 16 ordered-dither cell of the older systems.
constexpr std::array<BYTE, 256> kSmallCellThresholds = {
    28,  93,  221, 253, 245, 213, 85,  21,  27,  95,  223, 254, 247, 215, 87,  23,
    76,  125, 157, 205, 197, 149, 117, 67,  75,  127, 159, 207, 199, 151, 119, 68,
    188, 140, 109, 61,  53,  101, 131, 179, 187, 139, 111, 63,  55,  103, 132, 180,
    236, 172, 44,  13,  3,   35,  163, 227, 235, 171, 43,  15,  4,   36,  164, 228,
    244, 212, 84,  20,  32,  91,  219, 251, 243, 211, 83,  19,  30,  92,  220, 252,
    196, 148, 116, 72,  80,  123, 155, 203, 195, 147, 115, 70,  78,  124, 156, 204,
    52,  100, 136, 184, 192, 144, 107, 59,  51,  99,  134, 182, 190, 142, 108, 60,
    8,   40,  168, 232, 240, 176, 48,  11,  6,   38,  166, 230, 238, 174, 46,  12,
    25,  96,  224, 254, 248, 216, 88,  24,  26,  94,  222, 254, 246, 214, 86,  22,
    73,  128, 160, 208, 200, 152, 120, 66,  74,  126, 158, 206, 198, 150, 118, 65,
    185, 137, 112, 64,  56,  104, 130, 178, 186, 138, 110, 62,  54,  102, 129, 177,
    233, 169, 41,  16,  2,   34,  162, 226, 234, 170, 42,  14,  1,   33,  161, 225,
    241, 209, 81,  17,  29,  90,  218, 250, 242, 210, 82,  18,  31,  89,  217, 249,
    193, 145, 113, 69,  77,  122, 154, 202, 194, 146, 114, 71,  79,  121, 153, 201,
    49,  97,  133, 181, 189, 141, 106, 58,  50,  98,  135, 183, 191, 143, 105, 57,
    5,   37,  165, 229, 237, 173, 45,  10,  7,   39,  167, 231, 239, 175, 47,  9,
};

bool HalftoneOff(const PDEV& pdev) {
  // A missing key reads as 1, so halftoning stays on unless the ini file yields 0.
  return rh5k::platform::GetPrivateProfileInt("Debug", "ApplyHalftone", 1, pdev.iniPath) == 0;
}

// The threshold pattern the engine halftones with, in the instance.
void BuildHalftonePattern(PDEV& pdev, bool halftoneOff) {
  // Takes the first source that fits: a halftone file, the small cells of an old system, or the
  // 128 x 128 table. Unless halftoning is off, the thresholds then pass through pdev.gammaTable,
  // so the caller must have built that table first.
  const bool oldSystem = Drv_IsOldWindows();
  std::vector<BYTE> pattern;
  ULONG side = 0;
  int fileWidth = 0, fileHeight = 0;
  std::vector<std::uint8_t> fromFile = MISC_ReadHalftoneFile(pdev.iniPath, fileWidth, fileHeight);
  // Only a square file is taken, because a single side length describes the pattern from here on.
  // An empty or oblong one falls through to the built-in tables.
  if (!fromFile.empty() && fileWidth == fileHeight && fileWidth > 0) {
    pattern.assign(fromFile.begin(), fromFile.end());
    side = static_cast<ULONG>(fileWidth);
  } else if (oldSystem) {
    // An old system gets a 32 x 32 cell at 1200 dpi and the 16 x 16 cell at every other
    // resolution.
    if (pdev.resolutionCode == kResolution1200) {
      const HalftoneTableView t = BuiltInHalftoneTable(kResolution1200);
      pattern.assign(t.entries.begin(), t.entries.end());
      side = kSmallCell1200;
    } else {
      pattern.assign(kSmallCellThresholds.begin(), kSmallCellThresholds.end());
      side = kSmallCell;
    }
  } else {
    LOG_Print(1, "Using FINE_TAry_128");
    // The 600 dpi table is used here whatever the resolution of the job; a side of 128 means 16384
    // thresholds.
    const HalftoneTableView t = BuiltInHalftoneTable(kResolution600);
    pattern.assign(t.entries.begin(), t.entries.end());
    side = kFineCell;
  }
  for (BYTE& t : pattern) {
    if (halftoneOff) {
      // The same threshold at every position leaves no dither texture.
      t = kThresholdPlain;
    } else if (oldSystem) {
      // The curve is read from its other end here: a cell entry of 28 becomes gammaTable[227].
      t = pdev.gammaTable[255 - t];
    } else {
      // Keeps the result within 1..254 where the curve reaches its ends: 0 becomes 1 and 255
      // becomes 254.
      t = std::clamp(pdev.gammaTable[t], kThresholdMin, kThresholdMax);
    }
  }
  // GDIINFO receives a raw pointer into this vector, so the pattern has to stay in the instance,
  // and replacing or resizing it makes a pointer handed out earlier invalid.
  pdev.htPattern = std::move(pattern);
  pdev.htPatternSide = side;
}

// Diagnostics only: without a driver path or a writable file it returns quietly. Each call adds to
// the end of the log, 16 curve values to a row, then the pattern one row per line. The modulo by
// the side runs only when the pattern has entries.
void AppendGammaLog(const PDEV& pdev) {
  std::string dir;
  if (!MISC_GetPathName(dir, kMaxPathChars, kBaseDriver)) return;
  std::FILE* f = std::fopen((dir + "DrvGamma.log").c_str(), "a");
  if (!f) return;
  std::fprintf(f, "gamma table\n");
  for (std::size_t i = 0; i < pdev.gammaTable.size(); ++i)
    std::fprintf(f, "%3u%c", pdev.gammaTable[i], (i % 16 == 15) ? '\n' : ' ');
  std::fprintf(f, "halftone pattern %u x %u\n", pdev.htPatternSide, pdev.htPatternSide);
  for (std::size_t i = 0; i < pdev.htPattern.size(); ++i)
    std::fprintf(f, "%3u%c", pdev.htPattern[i],
                 (i % pdev.htPatternSide == pdev.htPatternSide - 1) ? '\n' : ' ');
  std::fclose(f);
}

}  // namespace

// Besides the engine's block this sets horzRes, vertRes, the tone curve and the halftone pattern
// of the instance. The curve comes before the pattern, and the pattern before the pointers to it.
void Enable_FillDevCaps(PDEV& pdev, GDIINFO& gdi) {
  LOG_FUNCTION();
  gdi = GDIINFO{};
  const ULONG res = pdev.resolutionCode;
  const bool oneBit = pdev.is1Bit();
  gdi.ulVersion = GDI_DRIVER_VERSION;
  gdi.ulTechnology = DT_RASPRINTER;
  // For 1-bit drawing the page itself is scaled, so the reported dpi follows: imgScale 500 at 600
  // dpi gives 300. Otherwise the device resolution is reported unchanged.
  const ULONG logPixels = oneBit ? static_cast<ULONG>(pdev.imgScale) * res / 1000 : res;
  gdi.ulLogPixelsX = logPixels;
  gdi.ulLogPixelsY = logPixels;
  pdev.horzRes = oneBit ? pdev.outXPhys() : pdev.XPhys();
  pdev.vertRes = oneBit ? pdev.outYPhys() : pdev.YPhys();
  gdi.ulHorzRes = pdev.horzRes;
  gdi.ulVertRes = pdev.vertRes;
  // The cast cuts off the fraction: 4960 pixels at 600 dpi are 209.97 mm and are reported as 209.
  gdi.ulHorzSize = static_cast<ULONG>(pdev.horzRes * kMmPerInch / res);
  gdi.ulVertSize = static_cast<ULONG>(pdev.vertRes * kMmPerInch / res);
  gdi.szlPhysSize = SIZEL{pdev.curPaper.XPaperSize, pdev.curPaper.YPaperSize};
  gdi.ptlPhysOffset = POINTL{pdev.curPaper.XPrintingOffset, pdev.curPaper.YPrintingOffset};
  gdi.cBitsPixel = 24;
  gdi.cPlanes = 1;
  gdi.ulNumColors = static_cast<ULONG>(-1);
  gdi.ulNumPalReg = static_cast<ULONG>(-1);
  gdi.flRaster = 0;
  gdi.flTextCaps = 0;
  gdi.ulDACRed = gdi.ulDACGreen = gdi.ulDACBlue = kDacBits;
  gdi.ulAspectX = gdi.ulAspectY = res;
  // Length of the diagonal of a res x res square, rounded up: 848.53 becomes 849 at 600 dpi.
  gdi.ulAspectXY = static_cast<ULONG>(std::ceil(std::sqrt(2.0) * res));
  gdi.xStyleStep = gdi.yStyleStep = 1;
  // Integer division, 600 / 25 = 24 at 600 dpi.
  gdi.denStyleStep = static_cast<LONG>(res / kStyleStepDivisor);
  gdi.ulDevicePelsDPI = logPixels;

  // Only the 8-bit and 4-bit formats set ulPrimaryOrder; the others keep the value of the cleared
  // block.
  switch (pdev.epType & kEpTypeFormatMask) {
    case kEpType24Bit: gdi.ulHTOutputFormat = HT_FORMAT_24BPP; break;
    case kEpType16Bit: gdi.ulHTOutputFormat = HT_FORMAT_16BPP; break;
    case kEpType8Bit:
      gdi.ulHTOutputFormat = HT_FORMAT_8BPP;
      gdi.ulPrimaryOrder = kPrimaryOrder8Bit;
      break;
    case kEpType4Bit:
      gdi.ulHTOutputFormat = HT_FORMAT_4BPP;
      gdi.ulPrimaryOrder = kPrimaryOrder4Bit;
      break;
    default: gdi.ulHTOutputFormat = HT_FORMAT_1BPP; break;
  }
  gdi.flHTFlags = (pdev.epType & kEpTypeFormatMask) == kEpType8Bit ? kHTFlags8Bit : kHTFlags;
  gdi.ciDevice.RedGamma = gdi.ciDevice.GreenGamma = gdi.ciDevice.BlueGamma = kEngineGamma;

  const bool halftoneOff = HalftoneOff(pdev);
  pdev.gammaTable =
      BuildToneCurve(DensityGamma(pdev.density, pdev.TonerSaving != 0, halftoneOff));
  BuildHalftonePattern(pdev, halftoneOff);
  if (!pdev.htPattern.empty()) {
    gdi.ulHTPatternSize = Drv_IsOldWindows() ? HT_PATSIZE_16x16_M : HT_PATSIZE_USER;
    // One pattern serves all three colour planes, so their dots coincide.
    gdi.cxHTPat = gdi.cyHTPat = pdev.htPatternSide;
    gdi.pHTPatA = gdi.pHTPatB = gdi.pHTPatC = pdev.htPattern.data();
  } else {
    // With no pattern of its own the driver asks for one of the engine's standard sizes, chosen by
    // resolution.
    gdi.ulHTPatternSize = res <= static_cast<ULONG>(kLowResolution) ? kStandardPatternLowRes
                                                                    : kStandardPattern;
  }
  if (LOG_IsEnabled()) AppendGammaLog(pdev);
}

// Returns 0 only when the palette cannot be created; devinfo is then partly filled and
// kPdevDevInfoFilled is not set by this call.
int Enable_FillDevInfo(PDEV& pdev, DEVINFO& devinfo) {
  LOG_FUNCTION();
  devinfo = DEVINFO{};
  const bool plainCaps = !pdev.TwinColorEnable && !pdev.TextAsBlack;
  devinfo.flGraphicsCaps = (plainCaps ? kCapsPlain : kCapsTwoColour) | kCapsAlways;
  pdev.ditherCell = Drv_IsOldWindows() ? kSmallCell : kFineCell;
  devinfo.cxDither = devinfo.cyDither = pdev.ditherCell;
  // Released before the new one is made, so a failure below leaves the instance without a palette
  // instead of with an outdated handle.
  pdev.hpal.reset();
  HPALETTE hpal = nullptr;
  if (pdev.is1Bit()) {
    LOG_Print(1, "BMF_1BPP");
    // The order gives the pixel values their meaning: bit 0 is black and bit 1 is white.
    const std::array<ULONG, kPaletteSize1Bit> colours = {kBlack, kWhite};
    hpal = EngCreatePalette(PAL_INDEXED, kPaletteSize1Bit, colours.data(), 0, 0, 0);
    devinfo.iDitherFormat = BMF_1BPP;
  } else {
    hpal = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
    devinfo.iDitherFormat = BMF_24BPP;
  }
  if (!hpal) {
    LOG_Print(kLogLevelError, "EngCreatePalette fail!");
    return 0;
  }
  // The instance owns the palette and devinfo carries the same handle, so it must not be deleted
  // through devinfo as well.
  pdev.hpal.reset(hpal);
  devinfo.hpalDefault = hpal;
  pdev.flags |= kPdevDevInfoFilled;
  return 1;
}
