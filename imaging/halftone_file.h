// A threshold table from a raw file named in the "Debug" section of the
// shared settings file, for trying other tables without a new build.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Reads "HNAME", "HWIDTH" and "HHEIGHT" from section "Debug" of
// `settingsFile`. With a name and both sizes set, returns the file's first
// width x height bytes, row by row; otherwise, or when the file is shorter,
// returns an empty table with width and height 0.
std::vector<std::uint8_t> MISC_ReadHalftoneFile(const std::string& settingsFile, int& width,
                                                int& height);
