// The data root and the known folders under it.
//
// Every file the modules share lives under one root: $RH5K_ROOT, else
// $XDG_STATE_HOME/rh5k, else ~/.local/state/rh5k. The root is read from the
// environment on every call (tests switch roots per case) and folders are
// created on first use. Paths use '/'; directory results carry no trailing '/'.
#pragma once
#include <string>

namespace rh5k::platform {

enum class Folder {
  Root,             // the data root itself
  CommonDocuments,  // Public/Documents: shared settings file, log, watermark list
  Windows,          // Windows
  System,           // Windows/System32: status monitor program, message catalogues
  DriverDir,        // Windows/System32/spool/drivers/x64/3
  WindowsTemp,      // Windows/temp
  Temp,             // Temp: the per-user temporary directory
  Registry,         // Registry: the registry store
  Spool,            // Spool: the spooler store
  Locks,            // Locks: lock files of named mutexes
};

// Absolute path of the data root (created when missing).
std::string DataRoot();

// Absolute path of a known folder (created when missing). Empty on failure,
// with the last error set.
std::string KnownFolder(Folder folder);

// The process's current directory, empty on failure.
std::string CurrentDirectory();

// Attributes of a path, as the modules test them.
bool PathExists(const std::string& path);
bool IsDirectory(const std::string& path);

}  // namespace rh5k::platform
