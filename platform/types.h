// Windows-style scalar names used at the modules' boundaries, so code reads like
// the interfaces it implements. Our own definitions, sized explicitly.
#pragma once
#include <cstdint>

using BOOL = int;
using DWORD = std::uint32_t;
using WORD = std::uint16_t;
using BYTE = std::uint8_t;
using LONG = std::int32_t;
using UINT = std::uint32_t;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

namespace rh5k::platform {

// Last-error values the modules test for. Same numbers as the system they mimic,
// so log lines that print them stay comparable.
enum ErrorCode : DWORD {
  kErrorSuccess = 0,
  kErrorFileNotFound = 2,
  kErrorPathNotFound = 3,
  kErrorAccessDenied = 5,
  kErrorInvalidHandle = 6,
  kErrorNotEnoughMemory = 8,
  kErrorInvalidData = 13,
  kErrorSharingViolation = 32,
  kErrorFileExists = 80,
  kErrorInvalidParameter = 87,
  kErrorDiskFull = 112,
  kErrorInsufficientBuffer = 122,
  kErrorAlreadyExists = 183,
  kErrorMoreData = 234,
  kErrorNoMoreItems = 259,
  kErrorInvalidPrinterName = 1801,
  kErrorInvalidPrinterCommand = 1803,
  kErrorUnknownPort = 1796,
  kErrorInvalidFormName = 1902,
};

// Per-thread last error, set by every platform call that fails.
DWORD GetLastError();
void SetLastError(DWORD code);

}  // namespace rh5k::platform
