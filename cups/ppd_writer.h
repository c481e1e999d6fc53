// The printer's PPD, written from the PPD options and a settings record
// whose choices become the defaults.
#pragma once
#include <span>
#include <string>

#include "settings/record.h"

namespace rh5k::cups {

// The MIME type of the printer stream, and the filter that makes it from PDF.
inline constexpr const char* kStreamMimeType = "application/vnd.rh5k-stream";
inline constexpr const char* kFilterName = "rh5kfilter";

std::string WritePpd(const ENVIRONMENT& defaults, std::span<const std::string> watermarks);

}  // namespace rh5k::cups
