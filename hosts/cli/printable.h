// Text from outside (queue, document and user names, status items) shown on
// a terminal: control characters would reach it as commands, so they are
// shown as '?'.
#pragma once
#include <string>
#include <string_view>

namespace rh5k::cli {

inline constexpr unsigned char kFirstPrintable = 0x20;
inline constexpr unsigned char kDelete = 0x7F;

std::string Printable(std::string_view text);

}  // namespace rh5k::cli
