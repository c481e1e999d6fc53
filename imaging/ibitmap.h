// The imaging object and the results every imaging operation shares.
//
// A caller creates one imaging object before a chain of operations and
// destroys it after the chain; it carries the state of a series of
// iBitmap_ScaleProcess calls from one block of lines to the next, and
// destroying it releases that state.
#pragma once
#include <memory>

namespace rh5k::imaging {
struct ScaleState;
}

class iBitmap {
 public:
  iBitmap();
  ~iBitmap();
  iBitmap(const iBitmap&) = delete;
  iBitmap& operator=(const iBitmap&) = delete;

  // State of the running scaling series; empty between series.
  std::unique_ptr<rh5k::imaging::ScaleState> scale;
};

// Results. In-memory operations return 1 or 0; file operations 1 or one of
// the negative codes.
inline constexpr int kIBitmapOk = 1;
inline constexpr int kIBitmapFail = 0;
inline constexpr int kIBitmapAllocFail = -1;
inline constexpr int kIBitmapLockFail = -2;  // kept for the code table; memory is never locked here
inline constexpr int kIBitmapSizeError = -3;
inline constexpr int kIBitmapOpenFail = -4;
inline constexpr int kIBitmapIoError = -5;
inline constexpr int kIBitmapNameError = -7;
