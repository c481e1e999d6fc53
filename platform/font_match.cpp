/*
 * Asks fontconfig's current configuration two things: which font file best fits a query, and which
 * TrueType families are installed. Both build a pattern, run it through the library and copy the
 * strings out before the owning handles release the fontconfig objects.
 */
#include "platform/font_match.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>

namespace rh5k::platform {

namespace {

struct PatternCloser {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternCloser>;

}  // namespace

// On false, file and index keep the caller's values. True means only that fontconfig found a
// nearest font, which may belong to another family when the requested one is absent.
bool MatchFontFile(const FontQuery& query, std::string& file, int& index) {
  const std::string family(query.family);
  PatternPtr pattern(FcPatternCreate());
  if (!pattern || !FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str())))
    return false;
  if (query.weight) FcPatternAddInteger(pattern.get(), FC_WEIGHT, *query.weight);
  if (query.slant) FcPatternAddInteger(pattern.get(), FC_SLANT, *query.slant);
  if (query.scalableOnly) FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
  // FcFontMatch expects a pattern that has been through both substitutions: configuration rules
  // such as family aliases first, then defaults for properties still unset.
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  PatternPtr match(FcFontMatch(nullptr, pattern.get(), &result));
  if (!match) return false;
  FcChar8* path = nullptr;
  if (FcPatternGetString(match.get(), FC_FILE, 0, &path) != FcResultMatch || !path) return false;
  // path belongs to match, so it is copied here while match is alive.
  file = reinterpret_cast<const char*>(path);
  if (FcPatternGetInteger(match.get(), FC_INDEX, 0, &index) != FcResultMatch) index = 0;
  return true;
}

std::vector<std::string> TrueTypeFamilies() {
  struct SetCloser {
    void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
  };
  struct ObjectSetCloser {
    void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); }
  };
  std::vector<std::string> families;
  PatternPtr pattern(FcPatternCreate());
  if (!pattern || !FcPatternAddString(pattern.get(), FC_FONTFORMAT, reinterpret_cast<const FcChar8*>("TrueType")))
    return families;
  std::unique_ptr<FcObjectSet, ObjectSetCloser> objects(FcObjectSetBuild(FC_FAMILY, nullptr));
  if (!objects) return families;
  std::unique_ptr<FcFontSet, SetCloser> fonts(FcFontList(nullptr, pattern.get(), objects.get()));
  if (!fonts) return families;
  for (int i = 0; i < fonts->nfont; ++i) {
    FcChar8* family = nullptr;
    // Only the first family name of each font is taken; fonts without one are skipped.
    if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && family && *family)
      families.emplace_back(reinterpret_cast<const char*>(family));
  }
  // std::unique drops only adjacent repeats, so the sort must come first. A family listed several
  // times, say for regular and bold, ends up once.
  std::ranges::sort(families);
  families.erase(std::unique(families.begin(), families.end()), families.end());
  return families;
}

}  // namespace rh5k::platform
