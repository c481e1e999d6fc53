/*
 * Keeps driver state in INI files and in the registry. Binary records travel as base64 text: the
 * writer encodes and retries, and the reader derives its text limit from the size of the caller's
 * buffer, so both sides must agree on the record's size. The registry setters share SetModelValue,
 * which gets the model's key from MISC_OpenRegKey and creates missing levels on the way, while
 * MISC_GetRegValue opens the key directly and creates nothing. Custom paper sizes are stored as
 * plain decimal text.
 */
#include "foundation/storage.h"

#include <array>
#include <optional>
#include <vector>

#include "foundation/log.h"
#include "foundation/paths.h"
#include "platform/base64.h"
#include "platform/profile.h"

namespace {

// A character's position is its six-bit value: 'A' is 0, 'a' 26, '0' 52 and '/' 63.
constexpr std::string_view kB64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kB64GroupBytes = 3;
constexpr size_t kB64GroupChars = 4;
constexpr int kProfileWriteTries = 3;

constexpr std::string_view kSoftwareKey = "software";
constexpr std::string_view kVendorName = "NordData";
constexpr std::string_view kVendorKey = "software\\NordData";
constexpr std::string_view kPrinterName = "Printer";

// The order must match the kReg indexes in the header, which are used directly as positions in
// this table; the same holds for kStringValueNames.
constexpr std::array<std::string_view, 6> kDwordValueNames = {
    "IsLSU", "AtmMode", "Language", "wmEnable", "wmPos", "wmDensity"};
constexpr std::array<std::string_view, 1> kStringValueNames = {"wmFile"};


constexpr std::string_view kCustomWidthKey = "Custom width";
constexpr std::string_view kCustomHeightKey = "Custom height";
constexpr std::string_view kCustomWidthInchKey = "Custom width inch";
constexpr std::string_view kCustomHeightInchKey = "Custom height inch";

// Rounds up to whole groups: 10 bytes make (10 + 2) / 3 = 4 groups, so 16 characters, and 0 bytes
// make 0.
size_t EncodedLength(size_t bytes) {
  return (bytes + kB64GroupBytes - 1) / kB64GroupBytes * kB64GroupChars;
}

// One value per character: a multi-byte UTF-8 character is one character (and
// outside the alphabet), as it would be one character of the text read.
std::vector<unsigned> SextetsOf(std::string_view text) {
  std::vector<unsigned> values;
  values.reserve(text.size());
  for (unsigned char c : text) {
    // UTF-8 continuation bytes (10xxxxxx) are skipped, so a multi-byte character counts once,
    // through its lead byte, which is not in the alphabet and becomes 0.
    if ((c & 0xC0) == 0x80) continue;
    const size_t at = kB64Alphabet.find(static_cast<char>(c));
    values.push_back(at == std::string_view::npos ? 0u : static_cast<unsigned>(at));
  }
  return values;
}

std::string ModelKeyPath(std::string_view model) {
  std::string path(kModelKeyParent);
  path += '\\';
  path += model;
  return path;
}

// Opens parent\name, creating it under parent when missing.
bool OpenOrCreateChild(const rh5k::platform::RegKey& parent, std::string_view fullPath,
                       std::string_view name, rh5k::platform::RegKey& out, bool& created) {
  // The open uses the full path from the root; parent and name serve only the creation. The caller
  // must therefore pass a name that is the last part of fullPath under parent, or a different key
  // would be created than the one looked for.
  created = false;
  if (rh5k::platform::RegOpenKey(nullptr, fullPath, out) == rh5k::platform::kErrorSuccess) return true;
  if (rh5k::platform::RegCreateKey(&parent, name, out) != rh5k::platform::kErrorSuccess) {
    const std::string path(fullPath);
    LOG_Print(kLogLevelError, "create key %s fail!", path.c_str());
    return false;
  }
  created = true;
  return true;
}

}  // namespace

std::string MISC_B64Encode(std::span<const std::uint8_t> bytes) {
  return rh5k::platform::base64::Encode(bytes);
}

std::size_t MISC_B64Decode(std::string_view text, std::span<std::uint8_t> out) {
  const std::vector<unsigned> sextets = SextetsOf(text);
  // Positions past the end of the text read as 0, so short text needs no separate check.
  auto at = [&](size_t k) { return k < sextets.size() ? sextets[k] : 0u; };
  size_t i = 0;
  size_t j = 0;
  // The size of out ends the loop, not the text. For four bytes from "AQIDBA==", the first group
  // is 0x010203 and gives 01 02 03; the second is 0x040000, gives 04 and stops, with i = 8.
  // Surplus text is ignored, and for short text i can exceed its length because it advances by
  // whole groups.
  while (j < out.size()) {
    const unsigned group = (at(i) << 18) | (at(i + 1) << 12) | (at(i + 2) << 6) | at(i + 3);
    i += kB64GroupChars;
    for (int shift = 16; shift >= 0 && j < out.size(); shift -= 8)
      out[j++] = static_cast<std::uint8_t>((group >> shift) & 0xFF);
  }
  return i;
}

BOOL MISC_WritePrivateProfileStruct(std::string_view key, std::span<const std::uint8_t> bytes,
                                    const std::string& file) {
  LOG_FUNCTION();
  LOG_Print(1, "uSizeStruct = %d!", static_cast<int>(bytes.size()));
  LOG_Print(1, "need size %d to save base64 data!", static_cast<int>(EncodedLength(bytes.size())));
  const std::string text = MISC_B64Encode(bytes);
  LOG_Print(1, "MISC_B64Encode finish");
  BOOL rc = FALSE;
  // Stops at the first successful write; after three failures rc is still FALSE.
  for (int attempt = 0; attempt < kProfileWriteTries && !rc; ++attempt)
    rc = rh5k::platform::WritePrivateProfileString(kJobInformationSection, key, text, file);
  LOG_Print(1, "out rc = %d", rc);
  return rc;
}

BOOL MISC_GetPrivateProfileStruct(std::string_view section, std::string_view key,
                                  std::span<std::uint8_t> out, const std::string& file) {
  LOG_FUNCTION();
  LOG_Print(1, "uSizeStruct = %d!", static_cast<int>(out.size()));
  // The limit is the exact encoded length of the record, plus one at the call for the terminator:
  // a 10-byte record allows 16 characters and passes 17. Longer stored text is cut there.
  const DWORD maxChars = static_cast<DWORD>(EncodedLength(out.size()));
  std::string text;
  // A missing key yields the empty default and so also lands here; out is left untouched.
  if (rh5k::platform::GetPrivateProfileString(section, key, "", text, maxChars + 1, file) == 0) {
    LOG_Print(kLogLevelError, "read INI fail!");
    return FALSE;
  }
  // Text that is too short still counts as a success, with the missing part decoded as zero bytes.
  const size_t i = MISC_B64Decode(text, out);
  LOG_Print(1, "finish, i=%d, j=%d", static_cast<int>(i), static_cast<int>(out.size()));
  return TRUE;
}

BOOL MISC_OpenRegKey(std::string_view model, rh5k::platform::RegKey& out) {
  LOG_FUNCTION();
  // Emptied first and assigned only after the last level is open, so a failure leaves the caller
  // without a half-resolved key.
  out = {};
  rh5k::platform::RegKey vendor;
  // The usual case opens the vendor key at once. "software" is opened only when that fails,
  // because it is then needed as the parent to create under; "software" itself is not created.
  if (rh5k::platform::RegOpenKey(nullptr, kVendorKey, vendor) != rh5k::platform::kErrorSuccess) {
    rh5k::platform::RegKey software;
    if (rh5k::platform::RegOpenKey(nullptr, kSoftwareKey, software) != rh5k::platform::kErrorSuccess) {
      const std::string name(kSoftwareKey);
      LOG_Print(kLogLevelError, "open key %s fail!", name.c_str());
      return FALSE;
    }
    bool created = false;
    if (!OpenOrCreateChild(software, kVendorKey, kVendorName, vendor, created)) return FALSE;
    if (created) LOG_Print(1, "NordData key create succ");
  }
  rh5k::platform::RegKey printer;
  bool created = false;
  if (!OpenOrCreateChild(vendor, kModelKeyParent, kPrinterName, printer, created)) return FALSE;
  if (created) LOG_Print(1, "Printer key create succ");
  rh5k::platform::RegKey modelKey;
  // From here the parents are no longer needed: the model key is moved to out, and the local
  // handles go out of scope.
  if (!OpenOrCreateChild(printer, ModelKeyPath(model), model, modelKey, created)) return FALSE;
  out = std::move(modelKey);
  return TRUE;
}

BOOL MISC_GetRegValue(int index, DWORD& value, std::string_view model) {
  LOG_FUNCTION();
  value = 0;
  if (index < 0 || index >= static_cast<int>(kDwordValueNames.size())) {
    LOG_Print(kLogLevelError, "Errcode = %d", static_cast<int>(rh5k::platform::kErrorInvalidParameter));
    return FALSE;
  }
  rh5k::platform::RegKey key;
  LONG rc = rh5k::platform::RegOpenKey(nullptr, ModelKeyPath(model), key);
  // The query runs only if the open succeeded, so rc carries the first error and one branch
  // handles both cases.
  if (rc == rh5k::platform::kErrorSuccess) rc = rh5k::platform::RegQueryDword(key, kDwordValueNames[index], value);
  if (rc != rh5k::platform::kErrorSuccess) {
    // Reset again, since the failed query was given value to write into.
    value = 0;
    LOG_Print(kLogLevelError, "Errcode = %d", static_cast<int>(rc));
    return FALSE;
  }
  const std::string modelName(model);
  LOG_Print(1, "ModelName = %s, OnOff = %d", modelName.c_str(), static_cast<int>(value));
  return TRUE;
}

namespace {

// The common road of both setters: a known index, the key opened (created),
// then the value written by `write`.
template <typename Write>
BOOL SetModelValue(int index, std::size_t tableSize, std::string_view model, Write write) {
  // Checked before the key is opened, so a bad index creates no registry keys, and the write
  // callbacks can index their tables without a check of their own.
  if (index < 0 || index >= static_cast<int>(tableSize)) {
    LOG_Print(kLogLevelError, "NO value to read!");
    return FALSE;
  }
  rh5k::platform::RegKey key;
  if (!MISC_OpenRegKey(model, key)) {
    LOG_Print(kLogLevelError, "Open key Fail!");
    return FALSE;
  }
  if (write(key) != rh5k::platform::kErrorSuccess) {
    LOG_Print(kLogLevelError, "NO value to read!");
    return FALSE;
  }
  LOG_Print(1, "Success");
  return TRUE;
}

}  // namespace

BOOL MISC_SetRegValue(int index, DWORD value, std::string_view model) {
  LOG_FUNCTION();
  LOG_Print(1, "value = %d", static_cast<int>(value));
  // The size passed must be that of the table the lambda indexes, as it is the sole bounds check;
  // MISC_SetRegString pairs its own table in the same way.
  return SetModelValue(index, kDwordValueNames.size(), model, [&](const rh5k::platform::RegKey& key) {
    return rh5k::platform::RegSetDword(key, kDwordValueNames[index], value);
  });
}

BOOL MISC_SetRegString(int index, std::string_view text, std::string_view model) {
  LOG_FUNCTION();
  // The log's %s needs a terminated string, which a string_view does not guarantee; the registry
  // write below uses the view itself.
  const std::string copy(text);
  LOG_Print(1, "in, string = %s", copy.c_str());
  return SetModelValue(index, kStringValueNames.size(), model, [&](const rh5k::platform::RegKey& key) {
    return rh5k::platform::RegSetString(key, kStringValueNames[index], text);
  });
}

BOOL MISC_WriteCustomPaper(int width, int height, int unit) {
  LOG_FUNCTION();
  const std::string file = MISC_SharedSettingsPath();
  if (file.empty()) return FALSE;
  // Unit 2 selects the inch keys and other values the plain ones. The two sets are separate, so
  // writing one leaves the other's stored size in place.
  const bool inch = unit == kPaperUnitInch;
  const BOOL wroteWidth = rh5k::platform::WritePrivateProfileString(
      kSectionPrinterInformation, inch ? kCustomWidthInchKey : kCustomWidthKey,
      std::to_string(width), file);
  // Attempted even if the width failed. The result is TRUE only when both writes succeeded, so
  // FALSE can still mean that one of the two values was changed.
  const BOOL wroteHeight = rh5k::platform::WritePrivateProfileString(
      kSectionPrinterInformation, inch ? kCustomHeightInchKey : kCustomHeightKey,
      std::to_string(height), file);
  LOG_Print(1, "width = %d, height = %d, unit = %d", width, height, unit);
  return wroteWidth && wroteHeight ? TRUE : FALSE;
}
