// Profile and registry storage: binary records kept as base64 text in INI
// values, the model's settings under HKEY_LOCAL_MACHINE
// "software\NordData\Printer\Tanu4k", the printer's port as the spooler sees it,
// and the custom paper size keys of the shared settings file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/registry.h"
#include "platform/ddi.h"
#include "platform/types.h"

// The model word every caller passes.
inline constexpr std::string_view kModelName = "Tanu4k";
// The model's key is this parent followed by '\' and the model word.
inline constexpr std::string_view kModelKeyParent = "software\\NordData\\Printer";

// Indexes of the model's DWORD values (MISC_GetRegValue, MISC_SetRegValue).
inline constexpr int kRegIsLSU = 0;      // "IsLSU"
inline constexpr int kRegAtmMode = 1;    // "AtmMode"
inline constexpr int kRegLanguage = 2;   // "Language"
inline constexpr int kRegWmEnable = 3;   // "wmEnable"
inline constexpr int kRegWmPos = 4;      // "wmPos"
inline constexpr int kRegWmDensity = 5;  // "wmDensity"
// Indexes of the model's string values (MISC_SetRegString).
inline constexpr int kRegWmFile = 0;  // "wmFile"

// The section every base64 record is written to.
inline constexpr std::string_view kJobInformationSection = "Job Information";

// The standard TCP/IP port number the driver wants, and what an LPR port gets.
inline constexpr DWORD kRawPortNumber = 9101;
inline constexpr DWORD kLprPortNumber = 515;

// Unit code of MISC_WriteCustomPaper that selects the inch keys.
inline constexpr int kPaperUnitInch = 2;

// Base64 with the standard alphabet and '=' padding: 4 * ceil(n / 3) characters.
std::string MISC_B64Encode(std::span<const std::uint8_t> bytes);
// Fills exactly out.size() bytes from groups of four characters; characters
// outside the alphabet (padding and missing characters included) count as 0.
// Returns the number of characters consumed.
std::size_t MISC_B64Decode(std::string_view text, std::span<std::uint8_t> out);

// Writes the record's base64 text as value `key` of section "Job Information".
BOOL MISC_WritePrivateProfileStruct(std::string_view key, std::span<const std::uint8_t> bytes,
                                    const std::string& file);
// Reads value `key` of `section` and decodes exactly out.size() bytes into out.
// 0 when the value is absent or empty.
BOOL MISC_GetPrivateProfileStruct(std::string_view section, std::string_view key,
                                  std::span<std::uint8_t> out, const std::string& file);

// Opens the model's key, creating "NordData", "Printer" and the model key where missing.
BOOL MISC_OpenRegKey(std::string_view model, rh5k::platform::RegKey& out);
// Reads the DWORD named by index; value is 0 when it cannot be read.
BOOL MISC_GetRegValue(int index, DWORD& value, std::string_view model);
// Writes the DWORD named by index, creating the key path as needed.
BOOL MISC_SetRegValue(int index, DWORD value, std::string_view model);
// Writes the string named by index (string table), creating the key path as needed.
BOOL MISC_SetRegString(int index, std::string_view text, std::string_view model);

// Port name and, for a printer on a standard TCP/IP port, its host address;
// network is TRUE for a network printer or a port with a host address.
// 0 when the printer's information cannot be read.
BOOL MISC_GetPrinterInfo(HANDLE printer, BOOL& network, std::string& portName,
                         std::string& hostAddress);
// Puts a local printer's standard TCP/IP port on raw port `portNumber` (an LPR
// port that is not on it goes to 515). 1 when the port description was read
// and, where it needed a change, written back; 0 otherwise (no such port, not a
// TCP/IP port, or a failed read or write).
BOOL MISC_ConfigPort(HANDLE printer, DWORD portNumber = kRawPortNumber);

// Writes the custom paper size to section "Printer Information" of the shared
// settings file: the inch keys for unit 2, else the millimetre keys.
BOOL MISC_WriteCustomPaper(int width, int height, int unit);
