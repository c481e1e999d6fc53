// The Basic page (dialog 100): orientation, copies, collation, reverse order,
// quality mode, text as black, density, toner saving and inverted printing.
#pragma once
#include "settings/record.h"

namespace rh5k::ui {

// Controls of dialog 100.
inline constexpr int kIdOrientationGroup = 501, kIdPortrait = 502, kIdLandscape = 503;
inline constexpr int kIdCollationIcon = 504, kIdCopiesGroup = 505, kIdCopies = 506, kIdCopiesSpin = 507;
inline constexpr int kIdCollate = 508, kIdReverseOrder = 509;
inline constexpr int kIdEffectGroup = 520, kIdDensity = 523, kIdDensitySpin = 524;
inline constexpr int kIdNegative = 525, kIdTonerSave = 526, kIdQualityMode = 527, kIdTextAsBlack = 529;
inline constexpr int kIdDensityLabel = 532;

inline constexpr int kCopiesChars = 3;
inline constexpr int kDensityChars = 1;

// The collation icon's bitmaps for a record: 1014/1015 (mask 1016) uncollated,
// 1017/1018 (mask 1019) collated, the second of each in reverse order.
struct CollationBitmaps {
  int image;
  int mask;
};
inline constexpr int kBitmapUncollated = 1014;
inline constexpr int kBitmapCollated = 1017;
CollationBitmaps CollationBitmap(const ENVIRONMENT& env);

// Hooks the page into the sheet.
void RegisterBasicPage();

}  // namespace rh5k::ui
