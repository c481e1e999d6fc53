// INI files on disk (internal): reading, and the locked read-modify-write that
// every writer goes through.
//
// A writer takes an exclusive flock on a companion lock file next to the file
// (".<name>.lock"), reads the current file, applies its edit, writes the result
// to a temporary file in the same directory, syncs it and renames it over the
// original. Readers take no lock: a rename is atomic, so they see either the
// old file or the new one, whole.
#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "platform/ini_document.h"

namespace rh5k::platform::ini {

// Files beyond this size are read only up to it and are never rewritten, so a
// runaway file can neither exhaust memory nor be cut short by a write.
inline constexpr std::size_t kMaxFileBytes = 64u << 20;

// The document of a file; nullopt with the last error set when the file is
// missing (kErrorFileNotFound) or cannot be read.
std::optional<Document> Load(const std::string& path);

enum class EditResult {
  kUnchanged,  // nothing to write
  kChanged,    // write the document back
  kFailed,     // the edit refused; it has set the last error
};

// Applies edit to the file's document under the file's lock and replaces the
// file when the edit changed it. A missing file starts as an empty document and
// is created only when the edit changes it. False with the last error set on
// failure.
bool Update(const std::string& path, const std::function<EditResult(Document&)>& edit);

}  // namespace rh5k::platform::ini
