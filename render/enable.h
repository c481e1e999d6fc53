// Filling a device instance: settings, paper geometry, band layout, the
// capability blocks for the engine, and the checks that find an instance
// behind an engine surface.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "platform/ddi.h"

struct PDEV;

// Fills the instance from the application's settings record and the queue.
// 1, or 0 when the instance cannot be used.
int Enable_FillDevData(PDEV& pdev, std::span<const BYTE> devmode, const std::string& printerName);
// GDIINFO for the engine; also keeps the gamma table and halftone pattern
// in the instance (the GDIINFO points at it).
void Enable_FillDevCaps(PDEV& pdev, GDIINFO& gdi);
// DEVINFO for the engine, with a new default palette. 1/0.
int Enable_FillDevInfo(PDEV& pdev, DEVINFO& devinfo);
// Band layout from the page geometry; adds the orientation to epType.
void Enable_CalBandSzInfo(PDEV& pdev);
// Scales and turns the current paper format for the page as drawn.
void Enable_ResetPaperFormat(PDEV& pdev);
// The job goes through the software spool (reverse order, collated copies, duplex).
DWORD Enable_SaveToFileCheck(const PDEV& pdev);
// imgScale for the current settings; sets the scale flags.
void Enable_CalImgScale(PDEV& pdev);
// PDEV_QUICK2PAGE_ONECOPY when the quick first copy applies.
bool Enable_QuickCopyApplies(const PDEV& pdev);

// True when the ids and size mark a live instance.
bool Enable_bValidatePDEV(const PDEV* pdev);
// The instance of a surface, checked for its marks only (null otherwise,
// with the engine's last error set).
PDEV* PdevFromSurfObj(SURFOBJ* pso);
// As above, and no instance either when the engine reports an abort or the
// spooler is deleting the started job.
PDEV* ValidatePDEVFromSurfObj(SURFOBJ* pso);
