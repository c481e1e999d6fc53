// The watermark bitmap of a job and its stamping onto page images.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pipeline/page_job.h"

// A complete 1-bit BMP file image whose pixel rows are stored top line
// first; 0 bits print black.
struct WatermarkImage {
  std::vector<std::uint8_t> file;
};

// Reads a watermark bitmap file: accepted only when it begins with "BM" and
// its size field equals the file size; rows are then reordered top line
// first. False (logged) otherwise.
bool WM_LoadBitmap(const std::string& path, WatermarkImage& out);

// Stamps job.wmImage onto the page image at job.wPosition (image
// watermarks) or the top left corner (text watermarks). 1; 0 when there is
// nothing to stamp.
int WM_ApplyImageWaterMark(PAGE_JOB& job);
