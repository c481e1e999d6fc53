// Shared file names and paths: selectors (base directory in the high 16 bits,
// file id in the low 16) turned into full paths, and small file helpers.
// Directories end with '/' here where the system's paths end with a backslash.
#pragma once
#include <string>
#include <string_view>

#include "platform/types.h"

// Base directories (high half of a selector).
inline constexpr DWORD kBaseCommonDocuments = 0x000000;
inline constexpr DWORD kBaseWindowsTemp = 0x010000;
inline constexpr DWORD kBaseSystem = 0x020000;
inline constexpr DWORD kBaseWindows = 0x040000;
inline constexpr DWORD kBaseCurrent = 0x080000;
inline constexpr DWORD kBaseDriver = 0x100000;
inline constexpr DWORD kBaseTemp = 0x200000;

// File ids (low half of a selector).
inline constexpr DWORD kFileDirectory = 0;
inline constexpr DWORD kFileWatermarkList = 1;     // "wmTanu4k.ini"
inline constexpr DWORD kFileMessageCatalogue = 2;  // "Tanusmen.ini" and the other languages
inline constexpr DWORD kFileStatusMonitor = 4;     // "Tanu4ksm.exe"
inline constexpr DWORD kFileSharedSettings = 8;    // "Tanu4k.ini"
inline constexpr DWORD kFileStatusMonitorAlt = 128;  // "Tanu4ksm.exe"
inline constexpr DWORD kFileStatusMonitorList = 256; // "StatusMonitorV3.ini"
// Any other id makes a new temporary name; these bits choose its extension.
inline constexpr DWORD kTempExtTxt = 0x200;
inline constexpr DWORD kTempExtBmp = 0x10;
inline constexpr DWORD kTempExtSpl = 0x40;

inline constexpr DWORD kMaxPathChars = 260;

// The section of the shared settings file that the driver, the language
// monitor and the status monitor exchange job and printer state in.
inline constexpr const char* kSectionPrinterInformation = "Printer Information";

// Which copy of the shared code this process is: the status monitor picks its
// message catalogue by language and uses the 32-bit driver directory.
enum class PathFlavor { Native64, StatusMonitor };
void MISC_SetPathFlavor(PathFlavor flavor);

BOOL MISC_GetPathName(std::string& buffer, DWORD bufferLength, DWORD selector);
int MISC_CheckUniFile(const std::string& path);   // 1 Unicode, -2 not Unicode, -1 missing
int MISC_CreateUniFile(const std::string& path);  // 1
int MISC_Remove(const std::string& path);         // 1 always
BOOL MISC_Rename(const std::string& oldPath, const std::string& newPath);
int MISC_CopyFile(const std::string& source, const std::string& target);  // 1, -1, -2, -4, -5
BOOL MISC_GetDirectory(std::string& buffer);
BOOL MISC_CheckString(std::string_view text, size_t length);
BOOL MISC_FileExists(const std::string& path);
void MISC_AddBackslash(std::string& path);
DWORD MISC_GetOSVersion();

// Convenience: the path of the shared settings file "Tanu4k.ini" (selector 8),
// empty when it cannot be had.
std::string MISC_SharedSettingsPath();
