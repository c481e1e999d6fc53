// INI profile files with the semantics of the Windows profile functions.
//
// Files are UTF-16LE with a byte-order mark; files without one are read and kept
// as UTF-8 (the "ANSI" code page here). Sections and keys compare without regard
// to case; values are trimmed of surrounding blanks and one pair of enclosing
// quotes, as Windows does. Text crosses this interface as UTF-8.
//
// Every write is a read-modify-write of the whole file under an advisory lock on
// a companion lock file, finished by an atomic rename, so concurrent writers in
// any process never lose each other's values and readers never see half a file.
// A new file is created UTF-16LE with its byte-order mark. A file name without
// '/' names a file in the Windows folder, where the system looks for bare names.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/types.h"

namespace rh5k::platform {

// Reads a value. Copies at most bufChars-1 characters (UTF-16 units, as the
// caller's buffer would hold) into out and returns the number copied; a missing
// file, section or key gives the default (trailing blanks trimmed). bufChars 0
// returns 0 with out empty.
DWORD GetPrivateProfileString(std::string_view section, std::string_view key,
                              std::string_view defaultValue, std::string& out,
                              DWORD bufChars, const std::string& file);

// Reads an integer: optional sign and leading decimal digits of the value (a
// value without digits is 0; "0x" and hex digits are read as hex); a missing
// key or an empty value gives the default, as on the system.
UINT GetPrivateProfileInt(std::string_view section, std::string_view key, int defaultValue,
                          const std::string& file);

// Writes (adds or replaces) one value; creates file and section as needed.
BOOL WritePrivateProfileString(std::string_view section, std::string_view key,
                               std::string_view value, const std::string& file);

// Deletes one key (WritePrivateProfileString with a null value). Deleting a
// missing key succeeds.
BOOL DeletePrivateProfileKey(std::string_view section, std::string_view key,
                             const std::string& file);

// Deletes a whole section (WritePrivateProfileString with a null key).
BOOL DeletePrivateProfileSection(std::string_view section, const std::string& file);

// All key=value pairs of a section in file order; empty when absent.
std::vector<std::pair<std::string, std::string>> GetPrivateProfileSection(
    std::string_view section, const std::string& file);

// Replaces a section's contents with the given pairs (an empty list leaves an
// empty section, which still exists).
BOOL WritePrivateProfileSection(std::string_view section,
                                const std::vector<std::pair<std::string, std::string>>& entries,
                                const std::string& file);

// Names of all sections in file order.
std::vector<std::string> GetPrivateProfileSectionNames(const std::string& file);

// True when the file holds the section (even an empty one).
bool ProfileSectionExists(std::string_view section, const std::string& file);

}  // namespace rh5k::platform
