/*
 * Finds a status monitor program for the driver, or links one into the system folder. Both folders
 * are checked first, and an existing file in either ends the work. Otherwise the program's own
 * path is looked up and a symbolic link to it is made.
 */
#include "hosts/print/status_monitor.h"

#include <filesystem>
#include <system_error>

#include "foundation/paths.h"

namespace rh5k::print {

namespace {

constexpr DWORD kSelectorSystemMonitor = kBaseSystem | kFileStatusMonitor;
constexpr DWORD kSelectorDriverMonitor = kBaseDriver | kFileStatusMonitorAlt;

// The program built beside this command, or one installed beside it.
std::string BuiltProgram() {
  namespace fs = std::filesystem;
  std::error_code ec;
  // The error_code overload gives false for a missing path instead of throwing.
  if (fs::is_regular_file(RH5K_BUILT_STATUSMON, ec)) return RH5K_BUILT_STATUSMON;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const fs::path beside = self.parent_path() / "Tanu4ksm";
    if (fs::is_regular_file(beside, ec)) return beside.string();
  }
  return {};
}

}  // namespace

bool ProvideStatusMonitor(std::string& error) {
  std::string system;
  for (DWORD selector : {kSelectorSystemMonitor, kSelectorDriverMonitor}) {
    std::string path;
    if (MISC_GetPathName(path, kMaxPathChars, selector) && MISC_FileExists(path)) return true;
    // Kept beyond the loop because the link is made only at the system path, though either folder
    // satisfies the check.
    if (selector == kSelectorSystemMonitor) system = path;
  }
  if (system.empty()) {
    error = "the data root's system folder cannot be had";
    return false;
  }
  const std::string program = BuiltProgram();
  if (program.empty()) {
    error = "the status monitor program Tanu4ksm is not installed";
    return false;
  }
  std::error_code ec;
  // A dangling link left from a build that moved is replaced.
  std::filesystem::remove(system, ec);
  std::filesystem::create_symlink(program, system, ec);
  if (ec) {
    error = "cannot link " + system + " to " + program + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace rh5k::print
