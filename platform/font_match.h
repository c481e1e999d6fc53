// The font file fontconfig picks for a family name (with a weight and slant
// when asked), so every part that draws text resolves names the same way:
// "Arial" finds its metric-compatible stand-in.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rh5k::platform {

struct FontQuery {
  std::string_view family;
  std::optional<int> weight;  // fontconfig weight (FC_WEIGHT_*), any when unset
  std::optional<int> slant;   // fontconfig slant (FC_SLANT_*), any when unset
  bool scalableOnly = false;
};

// The file and face index fontconfig matches; false when none.
bool MatchFontFile(const FontQuery& query, std::string& file, int& index);

// The families of the installed TrueType fonts (each by its first name), sorted
// and without repeats; empty when fontconfig has none or cannot start.
std::vector<std::string> TrueTypeFamilies();

}  // namespace rh5k::platform
