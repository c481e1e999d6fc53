// The job's watermark in the device instance.
#pragma once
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
