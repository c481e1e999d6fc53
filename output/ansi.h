// The 8-bit text of the printer stream. The header's COMMENT lines carry names
// in the ANSI code page the printer has always received: Windows-1252 here.
// The job name goes on to UTF-8.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace rh5k::output {

inline constexpr char kAnsiDefaultChar = '?';  // for characters the code page lacks

// UTF-8 text to Windows-1252 without best-fit mappings: a character the code
// page lacks becomes '?'. The result plus a terminator must fit in bufferBytes;
// nullopt when it does not (the caller's conversion "fails").
std::optional<std::string> MISC_ToAnsi(std::string_view utf8, std::size_t bufferBytes);

// Windows-1252 bytes to UTF-8 (ANSI -> UTF-16 -> UTF-8). The five bytes the
// code page leaves unassigned map to the C1 controls of the same value, as the
// system's conversion does.
std::string MISC_AsciiToUTF8(std::string_view ansi);

}  // namespace rh5k::output
