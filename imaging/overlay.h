// Image watermarks: a user's picture made into a 1-bit bitmap of the page's
// size through a chain of file steps (grey, density curve, size, halftone
// or line art).
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "imaging/ibitmap.h"

// Option bits of MISC_CreateOverlayWM.
inline constexpr unsigned kOverlayDensityUnused = 0x1;  // the density step's unused argument
inline constexpr unsigned kOverlayDensityApply = 0x2;   // the density curve is applied
inline constexpr unsigned kOverlayTonerSave = 0x4;
inline constexpr unsigned kOverlayDensitySteps = 0x7;   // any of them runs the density step
inline constexpr unsigned kOverlayHalftone = 0x8;
inline constexpr unsigned kOverlayLineart = 0x10;       // when kOverlayHalftone is clear
// The driver's option bits, with and without toner saving.
inline constexpr unsigned kOverlayDriverOptions = 10;
inline constexpr unsigned kOverlayDriverTonerSaveOptions = 14;
// Size methods.
inline constexpr int kOverlayMethodFit = 0;
inline constexpr int kOverlayMethodTile = 1;
// Code of a temporary name that could not be had.
inline constexpr int kOverlayTempNameFail = -99;

// Fits the BMP `source` into width x height (see wResize) and writes it
// to `target` with the source's depth and resolution. 1 or a negative code.
int iBitmap_BMPFitRatioScale(iBitmap& bitmap, const std::string& source, const std::string& target,
                             int width, int height, double ratio, int dstScale, int wResize);

// The whole chain from a user's picture to the 1-bit bitmap file `target`.
// 1 on success, a negative code on failure (temporary files removed in every
// case).
int MISC_CreateOverlayWM(const std::string& source, const std::string& target, int width,
                         int height, int dstScale, int unused, int density,
                         std::span<const std::uint8_t> table, int tableWidth, int tableHeight,
                         int wDensity, int wResize, int method, unsigned options);
