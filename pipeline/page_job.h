// One page image on its way from the drawing to the printer stream: the
// page record `PAGE_JOB` that the rendering driver fills from its device
// instance and the image pipeline transforms in place.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "foundation/page_buffer.h"
#include "platform/types.h"

// A sheet that several page images fill before it is printed: an entry of
// the N-up buffer ring or of the two-colour buffer ring.
struct SheetBuffer {
  PageBuffer bits;
  DWORD widthBytes = 0;
  DWORD height = 0;
};

// Surface type codes (high 16 bits of `epType`).
inline constexpr DWORD kEpType1Bit = 0x01010000;
inline constexpr DWORD kEpType4Bit = 0x01040000;
inline constexpr DWORD kEpType8Bit = 0x01080000;
inline constexpr DWORD kEpType16Bit = 0x01100000;
inline constexpr DWORD kEpType24Bit = 0x01180000;
inline constexpr DWORD kEpTypeFormatMask = 0xFFFF0000;
inline constexpr DWORD kEpTypePortrait = 0x11;
inline constexpr DWORD kEpTypeLandscape = 0x22;
// True when a page of this surface type is handed over as 8-bit grey.
constexpr bool IsGreyPage(DWORD epType) {
  return (epType & kEpTypeFormatMask) == kEpType24Bit || (epType & kEpTypeFormatMask) == kEpType8Bit;
}

// Render modes.
inline constexpr BYTE kRenderMono = 0;     // 1-bit drawing
inline constexpr BYTE kRenderColour = 1;   // 24-bit: fit to page, or halftoning off
inline constexpr BYTE kRenderQuality = 2;  // 24-bit: quality mode or two-colour printing

// `ScaleOption`.
inline constexpr std::int16_t kScaleFitToPaper = 1;
inline constexpr std::int16_t kScaleUser = 2;

// Watermark types of a page.
inline constexpr WORD kWatermarkNone = 0;
inline constexpr WORD kWatermarkText = 1;
inline constexpr WORD kWatermarkImage = 2;

// The watermark bitmap of the device instance (built at document start).
struct WatermarkImage;

struct PAGE_JOB {
  // Job.
  void* hPrinter = nullptr;          // the job's spooler printer handle
  DWORD jobId = 0;
  std::int16_t dmPaperSize = 0;      // the work paper of the job
  DWORD dmPaperWidth = 0;            // 0.1 mm
  DWORD dmPaperLength = 0;
  DWORD negative = 0;                // 0: the bits are inverted once before output
  std::int16_t feeding = 1;          // 1 or 2, from the paper table
  std::int16_t Rotate180 = 0;
  DWORD TonerSaving = 0;
  std::int16_t CenterImage = 0;
  DWORD dmPrintQuality = 600;
  DWORD dmYResolution = 600;
  std::int16_t DuplexMode = 1;
  std::int16_t TwinColorEnable = 0;  // every page is a black and a red image
  BYTE TwinColorDiff = 30;
  std::int16_t TwinPageIndex = 0;    // 0 black image, 1 red image
  std::int16_t MonoType = 0;
  DWORD FitToPage = 0;
  DWORD fMySpool = 0;
  std::string SpoolFile;
  std::int16_t CollateType = 0;
  BYTE JobBuildEnable = 0;

  // N-up (the sheet is an entry of the device instance's ring).
  DWORD NUP = 1;
  DWORD NUPBorder = 0;
  DWORD NUPLayoutStyle = 1;
  DWORD NUPWidth = 0;
  DWORD NUPHeight = 0;
  SheetBuffer* nupSheet = nullptr;

  DWORD ContinueProc = 0;            // the page data is complete and may be compressed
  SheetBuffer* twinBuf = nullptr;    // both images of a two-colour page
  DWORD SaveBmp = 0;                 // debug dump level

  WORD wmType = kWatermarkNone;
  const WatermarkImage* wmImage = nullptr;
  int wPosition = 0;

  std::int16_t BookletMode = 0;
  std::int16_t CurrentOri = 1;       // data orientation: 1 portrait, 2 landscape
  DWORD resolutionCode = 600;
  DWORD epPageIndex = 0;             // 1-based page image of the job

  // The page image.
  DWORD fmWidth = 0;                 // pixels
  DWORD fmHeight = 0;                // lines
  DWORD fmWidthBytes = 0;            // bytes per line
  PageBuffer lpRawData;
  DWORD CurPageDataLen = 0;          // bytes of the image
  DWORD BlackDotCount = 0;
  DWORD compressedLen = 0;

  // Firmware codes.
  DWORD fwPaper = 0;
  DWORD fwMedia = 0;
  DWORD fwTray = 0;

  DWORD compressMode = 1;
  std::int16_t JBig_order = 0;
  std::int16_t JBig_options = 8;

  std::int16_t imgScale = 1000;      // per mille
  DWORD XPhys = 0;                   // drawable size, pixels
  DWORD YPhys = 0;
  DWORD outXPhys = 0;                // output size, pixels
  DWORD outYPhys = 0;
  DWORD epType = kEpType1Bit;
  bool noBanding = false;            // the page was drawn in one piece

  DWORD density = 4;                 // 1..7
  std::int16_t dmOrientation = 1;
  std::int16_t ScaleOption = 0;
  DWORD QualityMode = 0;
  DWORD PageMargin = 43;
  DWORD DrvBlank = 0;
  std::int16_t TextAsBlack = 0;
  BYTE renderMode = kRenderMono;

  std::string SavePath;              // directory of the spool page files and dumps
  std::string iniPath;               // the shared settings file
};
