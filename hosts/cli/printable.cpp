/*
 * Swaps control bytes one for one, so length stays and UTF-8 bytes pass unchanged.
 */
#include "hosts/cli/printable.h"

namespace rh5k::cli {

std::string Printable(std::string_view text) {
  std::string out(text);
  for (char& ch : out) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < kFirstPrintable || b == kDelete) ch = '?';
  }
  return out;
}

}  // namespace rh5k::cli
