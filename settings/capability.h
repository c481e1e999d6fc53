// Reading the printer's capability lists from section "Printer Capability" of
// the shared settings file. Each key holds numbers written "%4d|" (the printer
// interface library's capability query writes them).
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

inline constexpr const char* kCapabilitySection = "Printer Capability";
inline constexpr std::size_t kCapabilityMaxChars = 260;   // longest value of a key
inline constexpr std::size_t kCapabilityMaxValues = 260;  // the readers' array

// Capability indexes (position in the printer's reply, type of the readers).
inline constexpr int kCapMargin = 0;
inline constexpr int kCapTray = 1;
inline constexpr int kCapAccessory = 2;
inline constexpr int kCapResolution = 3;
inline constexpr int kCapPersonality = 4;
inline constexpr int kCapColorMode = 5;
inline constexpr int kCapBitDepth = 6;
inline constexpr int kCapPaper = 7;
inline constexpr int kCapMediaType = 8;
inline constexpr int kCapFeature = 9;
inline constexpr int kCapCount = 10;

// Key name of a capability index ("MARGIN" .. "FEATURE"); empty outside 0..9.
std::string_view Cap_KeyName(int index);

// The numbers of one capability key of the settings file at iniPath: every
// piece followed by "|" converted like _wtoi; text after the last bar ignored.
// Indexes 1, 2, 7, 8 and 9 are read; any other reads as an empty list.
std::vector<int> Cap_GetCapability(const std::string& iniPath, int index);

// Feature bits of the printer: codes 1, 2, 3, 4, 5, 7, 8, 9 of "FEATURE" give
// 0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80. Reads the shared settings file.
inline constexpr DWORD kFeatureCompressionMode3 = 0x10;
inline constexpr DWORD kFeatureOrientationCommand = 0x20;
inline constexpr DWORD kFeatureCompressionMode0 = 0x40;
inline constexpr DWORD kFeatureLSU = 0x8;
DWORD GetFeatureCapability();
DWORD GetFeatureCapability(const std::string& iniPath);
