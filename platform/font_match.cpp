#include "platform/font_match.h"

#include <fontconfig/fontconfig.h>

#include <memory>

namespace rh5k::platform {

namespace {

struct PatternCloser {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternCloser>;

}  // namespace

bool MatchFontFile(const FontQuery& query, std::string& file, int& index) {
  const std::string family(query.family);
  PatternPtr pattern(FcPatternCreate());
  if (!pattern || !FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str())))
    return false;
  if (query.weight) FcPatternAddInteger(pattern.get(), FC_WEIGHT, *query.weight);
  if (query.slant) FcPatternAddInteger(pattern.get(), FC_SLANT, *query.slant);
  if (query.scalableOnly) FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  PatternPtr match(FcFontMatch(nullptr, pattern.get(), &result));
  if (!match) return false;
  FcChar8* path = nullptr;
  if (FcPatternGetString(match.get(), FC_FILE, 0, &path) != FcResultMatch || !path) return false;
  file = reinterpret_cast<const char*>(path);
  if (FcPatternGetInteger(match.get(), FC_INDEX, 0, &index) != FcResultMatch) index = 0;
  return true;
}

}  // namespace rh5k::platform
