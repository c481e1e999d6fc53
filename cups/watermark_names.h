// The names of the watermarks of the store, text ones first, for the PPD.
#pragma once
#include <string>
#include <vector>

namespace rh5k::cups {

std::vector<std::string> StoredWatermarkNames();

}  // namespace rh5k::cups
