// Process-wide facts the driver keeps from its load.
#pragma once
#include "platform/types.h"

// Version classification codes (low 16 bits of MISC_GetOSVersion).
inline constexpr DWORD kOsVersionNt5 = 256;

// The Windows version code kept for the driver's own tests (at least 128
// once DrvEnableDriver has run).
DWORD Drv_OsVersionCode();
// Windows major version 5 or older: no worker threads, the small halftone cell.
bool Drv_IsOldWindows();
