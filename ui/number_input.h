// The validated number input every number edit of the pages shares.
#pragma once
#include <optional>

#include "platform/dialog.h"

namespace rh5k::ui {

enum NumberOption : unsigned {
  kNumUndo = 0x1,       // a text that is not a number undoes the edit's last change
  kNumClampLow = 0x2,   // below the minimum: the minimum, written back
  kNumClampHigh = 0x4,  // above the maximum: the maximum, written back
  kNumStrip = 0x8,      // "0012" is rewritten as "12"
};
// While the user types only clamp-high is in force; on leaving the edit all four.
inline constexpr unsigned kNumWhileTyping = kNumClampHigh;
inline constexpr unsigned kNumOnLeave = kNumUndo | kNumClampLow | kNumClampHigh | kNumStrip;

// The options for an edit notification (EN_CHANGE or EN_KILLFOCUS); 0 for others.
unsigned NumberOptionsFor(WORD notification);

// Reads edit `id` of `page` as a signed integer within [min, max]; no value when
// the text is not a number or out of range without the matching clamp.
std::optional<int> ValidatedNumber(HWND page, int id, int min, int max, unsigned options);

}  // namespace rh5k::ui
