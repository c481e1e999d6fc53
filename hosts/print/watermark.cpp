/*
 * Looks up the watermark named in the settings record among the stored images and texts, then
 * copies its text and kind into the record. A name found in both lists is refused as ambiguous. On
 * failure the record is left unchanged and the choice stays None.
 */
#include "hosts/print/watermark.h"

#include <vector>

#include "imaging/wm_store.h"

namespace rh5k::print {

namespace {

// The stored entry of a kind named exactly `name`.
const TyWM* FindByName(std::vector<TyWM>& list, int kind, const std::string& name) {
  int count = 0;
  if (!WM_ReadWaterMark(kind, list, count)) return nullptr;
  // Slot 0 is skipped, and the scan is bounded by both the reported count and the list size. The
  // first match wins, and the pointer returned lives only as long as the caller's list.
  for (int i = 1; i < count && i < static_cast<int>(list.size()); ++i)
    if (list[static_cast<std::size_t>(i)].valid && list[static_cast<std::size_t>(i)].szName == name)
      return &list[static_cast<std::size_t>(i)];
  return nullptr;
}

}  // namespace

bool ResolveWatermark(ENVIRONMENT& record, WatermarkChoice& choice, std::string& error) {
  choice = WatermarkChoice::None;
  const std::string name = record.GetText(rh5k::settings::fld::wmName);
  if (name.empty()) {
    // Clears any earlier text so that it does not stay in a record without a watermark.
    record.SetText(rh5k::settings::fld::wmString, "");
    return true;
  }
  std::vector<TyWM> images(kImageWMSlots, WM_DefaultEntry(kWMKindImage));
  std::vector<TyWM> texts(kTextWMSlots, WM_DefaultEntry(kWMKindText));
  const TyWM* image = FindByName(images, kWMKindImage, name);
  const TyWM* text = FindByName(texts, kWMKindText, name);
  if (image && text) {
    error = "both a text and an image watermark are named '" + name +
            "'; remove or rename one with 'rh5k watermark'";
    return false;
  }
  const TyWM* entry = image ? image : text;
  if (!entry) {
    error = "no watermark named '" + name + "' (see 'rh5k watermark list')";
    return false;
  }
  record.SetText(rh5k::settings::fld::wmString, entry->szString);
  // The kind comes from the list that matched, not from the entry.
  record.Set(rh5k::settings::fld::WMBGEnable, image ? kWMTypeImage : kWMTypeText);
  choice = image ? WatermarkChoice::Image : WatermarkChoice::Text;
  return true;
}

}  // namespace rh5k::print
