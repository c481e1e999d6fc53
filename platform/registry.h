// The registry store: HKEY_LOCAL_MACHINE keys with DWORD and string values,
// kept in one file under the data root (Registry/HKLM.ini) with the same
// locking and atomic replace as the profile files. Key paths use '\' as the
// system does and compare without regard to case.
//
// On first use the store is seeded with the shell-folders value that names the
// Common Documents folder, so code that looks the folder up finds it.
#pragma once
#include <string>
#include <string_view>

#include "platform/types.h"

namespace rh5k::platform {

// An open key: only its full path, so copying and closing cost nothing.
struct RegKey {
  std::string path;  // "software\\NordData\\Printer\\Tanu4k", no leading root
  bool valid() const { return !path.empty(); }
};

// Results are the system's error numbers: kErrorSuccess or kErrorFileNotFound, ...
// Opens an existing key under HKEY_LOCAL_MACHINE (parent may be empty for the root).
LONG RegOpenKey(const RegKey* parent, std::string_view subKey, RegKey& out);
// Opens or creates a key (one level or several); created tells which happened.
LONG RegCreateKey(const RegKey* parent, std::string_view subKey, RegKey& out,
                  bool* created = nullptr);
LONG RegQueryDword(const RegKey& key, std::string_view name, DWORD& value);
LONG RegQueryString(const RegKey& key, std::string_view name, std::string& value);
LONG RegSetDword(const RegKey& key, std::string_view name, DWORD value);
LONG RegSetString(const RegKey& key, std::string_view name, std::string_view value);
LONG RegDeleteValue(const RegKey& key, std::string_view name);

// The shell-folders key and value that hold the Common Documents folder.
inline constexpr std::string_view kShellFoldersKey =
    "software\\microsoft\\windows\\currentversion\\explorer\\shell folders";
inline constexpr std::string_view kCommonDocumentsValue = "Common Documents";

}  // namespace rh5k::platform
