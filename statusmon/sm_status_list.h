// The status list the language monitor publishes in the status file.
#pragma once
#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace rh5k::statusmon {

// The display remembers this many codes.
inline constexpr std::size_t kMaxCodes = 48;
// "Status" is read up to this many characters.
inline constexpr unsigned kStatusChars = 260;

using CodeList = std::array<int, kMaxCodes>;  // zeros after the last code

// Reads "Status" of "Printer Information" and splits it at '|': a piece
// "StoreName" takes the next piece as the stored job's name (replacing
// storeName); every other piece is a decimal number (leading blanks allowed),
// 112 dropped. At most kMaxCodes codes; count is how many.
void GetErrCode(const std::string& statusFile, CodeList& codes, int& count, std::string& storeName);

// The same split of a list text.
void ParseErrCodes(const std::string& statusText, CodeList& codes, int& count, std::string& storeName);

}  // namespace rh5k::statusmon
