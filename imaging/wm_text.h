// Small text helpers the watermark store shares between its files: UTF-16
// unit counts and cuts, and splitting a stored value at '|'.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace rh5k::imaging::wm {

inline constexpr char kFieldSeparator = '|';

// Number of UTF-16 units the UTF-8 text takes.
std::size_t Units(std::string_view text);

// The longest prefix of the text within maxUnits UTF-16 units that does not
// split a character.
std::string CutUnits(std::string_view text, std::size_t maxUnits);

// The fields of a stored value from its first '|' on, empty fields kept;
// at most maxFields are returned. False when the value holds no '|'.
bool SplitFields(std::string_view value, std::size_t maxFields, std::vector<std::string_view>& out);

// A number as the system's string-to-int reads it: leading blanks, an
// optional sign, then the decimal digits up to the first other character
// (none: 0). Saturates far beyond any field's range.
long ParseNumber(std::string_view field);

}  // namespace rh5k::imaging::wm
