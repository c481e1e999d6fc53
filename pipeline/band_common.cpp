/*
 * Supplies what the page steps share: a process-wide pause, settings lookups that go to the file
 * at each call, the red-image conversion, and an in-place crop that keeps bits and geometry in
 * step.
 */
#include <algorithm>
#include <atomic>

#include "foundation/log.h"
#include "foundation/paths.h"
#include "pipeline/band.h"
#include "pipeline/band_internal.h"
#include "platform/profile.h"
#include "platform/system.h"

namespace {

// Atomic, so a change from one thread may meet a pass that reads it on another.
std::atomic<unsigned> gPassPauseMs{kPassPauseMs};

}  // namespace

void Band_SetPassPause(unsigned milliseconds) { gPassPauseMs.store(milliseconds); }

namespace rh5k::pipeline::band {

void PassPause() {
  if (const unsigned ms = gPassPauseMs.load(); ms != 0) rh5k::platform::Sleep(ms);
}

std::string SettingsFile(const PAGE_JOB& job) {
  return job.iniPath.empty() ? MISC_SharedSettingsPath() : job.iniPath;
}

int DebugInt(const PAGE_JOB& job, std::string_view key, int defaultValue) {
  return static_cast<int>(rh5k::platform::GetPrivateProfileInt(kDebugSection, key, defaultValue, SettingsFile(job)));
}

void RedToBlack(std::span<std::uint8_t> grey) {
  LOG_Print(1, "set red color to 255");
  // Pure white alone survives: 254 becomes 0 just as 10 does.
  for (std::uint8_t& v : grey) v = v == kGreyWhite ? kGreyWhite : 0;
}

void CropPage(PAGE_JOB& job, DWORD width, DWORD height, DWORD lineBytes) {
  width = std::min(width, job.fmWidth);
  height = std::min(height, job.fmHeight);
  lineBytes = std::min(lineBytes, job.fmWidthBytes);
  // The old geometry is still needed here as the source line length, so the fields change only
  // after the move.
  Band_CropImage(job.lpRawData.data(), job.fmWidth, job.fmHeight, job.fmWidthBytes,
                 job.lpRawData.data(), width, height, lineBytes);
  job.fmWidth = width;
  job.fmHeight = height;
  job.fmWidthBytes = lineBytes;
  job.CurPageDataLen = lineBytes * height;
}

}  // namespace rh5k::pipeline::band
