/*
 * Collects the names of valid, named watermarks from the text store and then the image store.
 */
#include "cups/watermark_names.h"

#include <vector>

#include "imaging/wm_store.h"

namespace rh5k::cups {

std::vector<std::string> StoredWatermarkNames() {
  std::vector<std::string> names;
  for (auto [kind, slots] : {std::pair{kWMKindText, kTextWMSlots}, std::pair{kWMKindImage, kImageWMSlots}}) {
    std::vector<TyWM> list(slots, WM_DefaultEntry(kind));
    int count = 0;
    // A kind that cannot be read is skipped; the other is still listed.
    if (!WM_ReadWaterMark(kind, list, count)) continue;
    // Entry 0 is left out.
    for (int i = 1; i < count && i < slots; ++i)
      if (list[i].valid && !list[i].szName.empty()) names.push_back(list[i].szName);
  }
  return names;
}

}  // namespace rh5k::cups
