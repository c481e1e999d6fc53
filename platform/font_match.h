// The font file fontconfig picks for a family name (with a weight and slant
// when asked), so every part that draws text resolves names the same way:
// "Arial" finds its metric-compatible stand-in.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace rh5k::platform {

struct FontQuery {
  std::string_view family;
  std::optional<int> weight;  // fontconfig weight (FC_WEIGHT_*), any when unset
  std::optional<int> slant;   // fontconfig slant (FC_SLANT_*), any when unset
  bool scalableOnly = false;
};

// The file and face index fontconfig matches; false when none.
bool MatchFontFile(const FontQuery& query, std::string& file, int& index);

}  // namespace rh5k::platform
