// Where device instances come from: their own allocation normally, a cache
// of 32 records owned by thread in driver-test mode (the Windows driver test
// tools enable many instances on many threads).
#pragma once
#include <cstddef>
#include <string_view>

struct PDEV;

inline constexpr std::size_t kInstanceCacheSlots = 32;

// Driver-test mode: decided once per process from the program's name.
bool MISC_IsDTM();
// True when an executable name starts with one of the driver test tools' names.
bool IsDriverTestProgram(std::string_view executableName);
// True when the executable's file name or the name the process was started
// as (either may be a path) is a driver test tool's.
bool IsDriverTestProcess(std::string_view executablePath, std::string_view invocationName);
// Tests only: forces driver-test mode on or off for the process.
void MISC_SetDTMForTesting(bool on);

// Reserves the cache (DrvEnableDriver); 1, or 0 when memory is lacking.
int Enable_InitCachedMem();
// Frees the cache and every record still in it (DrvDisableDriver).
void Enable_FreeCacheBlock();
// A cleared instance, or null.
PDEV* Enable_GetCachedMem();
// Releases an instance from wherever it came.
void Enable_FreeCachedMem(PDEV* pdev);
