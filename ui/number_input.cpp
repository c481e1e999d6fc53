/*
 * Reads a dialog edit as a bounded number and, as the options allow, corrects the text on screen
 * to match.
 */
#include "ui/number_input.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

namespace rh5k::ui {

namespace {
constexpr int kNumberText = 32;
}

unsigned NumberOptionsFor(WORD notification) {
  if (notification == EN_CHANGE) return kNumWhileTyping;
  if (notification == EN_KILLFOCUS) return kNumOnLeave;
  return 0;
}

std::optional<int> ValidatedNumber(HWND page, int id, int min, int max, unsigned options) {
  char text[kNumberText];
  const UINT length = GetDlgItemTextA(page, id, text, kNumberText);
  char* end = nullptr;
  errno = 0;
  // An empty edit leaves end null; the length test that follows comes first, so end is not read
  // then.
  const long value = length ? std::strtol(text, &end, 10) : 0;
  if (length == 0 || *end != '\0' || errno == ERANGE || value < INT_MIN || value > INT_MAX) {
    if (options & kNumUndo) SendDlgItemMessageA(page, id, EM_UNDO, 0, 0);
    return std::nullopt;
  }
  int number = static_cast<int>(value);
  if (number < min) {
    // While typing, a number below the minimum is left alone: with a minimum of 10, the "1" of
    // "15" must not turn into 10.
    if (!(options & kNumClampLow)) return std::nullopt;
    number = min;
    SetDlgItemTextA(page, id, std::to_string(number).c_str());
  } else if (number > max) {
    if (!(options & kNumClampHigh)) return std::nullopt;
    number = max;
    SetDlgItemTextA(page, id, std::to_string(number).c_str());
  } else if ((options & kNumStrip) && length > 2 && text[0] == '0') {
    // Needs at least three characters: "012" becomes "12", while "05" stays as typed.
    SetDlgItemTextA(page, id, std::to_string(number).c_str());
  }
  return number;
}

}  // namespace rh5k::ui
