// The job's watermark in the device instance.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "imaging/wm_store.h"
#include "platform/types.h"

struct PDEV;

// The store's entry the settings record names (kind by WMBGEnable); sets the
// text or image watermark flag when there is one. Driver-test mode has none.
void WM_SelectFromSettings(PDEV& pdev);
// Builds the watermark bitmap of one rendered page into pdev.wmImage (none
// when it cannot be made: pages then print without it). Always TRUE.
BOOL WM_CreateWMFile(PDEV& pdev);
// True when a watermark made for `before` does not have the size `after`
// needs: its page, orientation or scale differ.
bool WM_SizeDiffers(const PDEV& before, const PDEV& after);

// Writes a text-watermark request for the status monitor into requestFile:
// "Text", "Param" (the entry, the bitmap's size and path, the resolution
// factor, the density, the text scale in per cent) and "wm_table". The
// maximum density is always written as 7. FALSE when "Param" or the table
// cannot be written.
BOOL WM_CreateTextBMP_SaveIni_New(const std::string& requestFile, const std::string& bitmapPath,
                                  const TyWM& entry, int width, int height, int dstScale,
                                  int density, int maxDensity, float textScale,
                                  std::span<const std::uint8_t> table, int tableWidth,
                                  int tableHeight);
