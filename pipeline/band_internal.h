// Helpers the page steps share; not part of the pipeline's interface.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "pipeline/page_job.h"

namespace rh5k::pipeline::band {

inline constexpr std::uint8_t kWhiteByte = 0xFF;
inline constexpr std::uint8_t kGreyWhite = 255;
// Section of the shared settings file that holds the debug switches.
inline constexpr std::string_view kDebugSection = "debug";

// The pause after a whole-page pass (see Band_SetPassPause).
void PassPause();

// The shared settings file of the job: its own path, else the default one.
std::string SettingsFile(const PAGE_JOB& job);
// An integer of section "debug" of the job's settings file.
int DebugInt(const PAGE_JOB& job, std::string_view key, int defaultValue);

// Bytes of the page image as its geometry states them.
inline std::size_t ImageBytes(const PAGE_JOB& job) {
  return std::size_t{job.fmWidthBytes} * job.fmHeight;
}
// True when the page holds an image at least as large as its geometry.
inline bool HasImage(const PAGE_JOB& job) {
  return job.lpRawData && job.lpRawData.size() >= ImageBytes(job);
}
// The page bits its geometry covers.
inline std::span<std::uint8_t> ImageSpan(PAGE_JOB& job) {
  return {job.lpRawData.data(), ImageBytes(job)};
}

// The red image of a two-colour page prints every drawn (not white) pixel.
void RedToBlack(std::span<std::uint8_t> grey);

// Cuts the page in place to width x height with lineBytes a line (never
// wider than its current lines) and updates its geometry.
void CropPage(PAGE_JOB& job, DWORD width, DWORD height, DWORD lineBytes);

}  // namespace rh5k::pipeline::band
