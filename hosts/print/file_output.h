// Writing output files (a job's stream, a settings record) so that a failure
// never leaves a half-written file under the final name.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace rh5k::print {

// Writes bytes to a temporary file beside path, then renames it over path.
bool WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                         std::string& error);
// Copies the file source to path the same way.
bool CopyFileAtomically(const std::string& source, const std::string& path, std::string& error);

}  // namespace rh5k::print
