// Where the filter and the backend find the data root and the libraries when
// CUPS runs them with a bare environment.
#pragma once

namespace rh5k::cups {

// Sets RH5K_ROOT to the installed shared data root, and RH5K_DRIVER and
// RH5K_QORALM to the installed libraries when they are there, each only when
// the environment (cupsd.conf's SetEnv) leaves it unset.
void SetInstalledPaths();

}  // namespace rh5k::cups
