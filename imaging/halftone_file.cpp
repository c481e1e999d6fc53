/*
 * Loads a raw threshold table whose file name and sizes come from the settings file. The sizes are
 * cleaned first, then the file's length is checked against width x height before its bytes are
 * read. Each failure ends as an empty table, which the public function turns into zero sizes.
 */
#include "imaging/halftone_file.h"

#include <cstdio>
#include <limits>
#include <memory>
#include <new>

#include "foundation/log.h"
#include "platform/profile.h"
#include "platform/file_handle.h"

namespace {

constexpr const char* kDebugSection = "Debug";
constexpr const char* kNameKey = "HNAME";
constexpr const char* kWidthKey = "HWIDTH";
constexpr const char* kHeightKey = "HHEIGHT";
constexpr DWORD kNameChars = 260;

using File = rh5k::platform::File;

// Sizes are read as the unsigned values the profile gives; anything that
// does not fit an int counts as not set.
int SizeValue(UINT value) {
  return value > static_cast<UINT>(std::numeric_limits<int>::max()) ? 0 : static_cast<int>(value);
}

// Returns exactly `bytes` bytes from the start of the file, or an empty vector; a longer file is
// accepted and its tail ignored.
std::vector<std::uint8_t> ReadTable(const std::string& name, size_t bytes) {
  File file(std::fopen(name.c_str(), "rb"));
  if (!file) return {};
  // Refuse a file shorter than the table before reserving the table's memory.
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return {};
  const long length = std::ftell(file.get());
  // ftell gives -1 on failure, so the sign is tested before the cast, which would make it a huge
  // length.
  if (length < 0 || static_cast<unsigned long>(length) < bytes) return {};
  // The length check left the position at the end, where fread would get nothing.
  std::rewind(file.get());
  std::vector<std::uint8_t> table;
  try {
    table.resize(bytes);
  } catch (const std::bad_alloc&) {
    LOG_Print(kLogLevelError, "alloc memory fail!");
    return {};
  }
  if (std::fread(table.data(), 1, bytes, file.get()) != bytes) return {};
  return table;
}

}  // namespace

std::vector<std::uint8_t> MISC_ReadHalftoneFile(const std::string& settingsFile, int& width,
                                                int& height) {
  LOG_FUNCTION();
  std::string name;
  rh5k::platform::GetPrivateProfileString(kDebugSection, kNameKey, "", name, kNameChars, settingsFile);
  LOG_Print(1, "fname = %s", name.c_str());
  width = SizeValue(rh5k::platform::GetPrivateProfileInt(kDebugSection, kWidthKey, 0, settingsFile));
  LOG_Print(1, "fname = %d", width);
  height = SizeValue(rh5k::platform::GetPrivateProfileInt(kDebugSection, kHeightKey, 0, settingsFile));
  LOG_Print(1, "fname = %d", height);

  std::vector<std::uint8_t> table;
  if (!name.empty() && width > 0 && height > 0)
    table = ReadTable(name, static_cast<size_t>(width) * static_cast<size_t>(height));
  // Covers unset keys as well as a failed read, so the caller never gets sizes without entries to
  // match.
  if (table.empty()) {
    width = 0;
    height = 0;
  }
  return table;
}
