// 1-bit pixel lines: eight pixels to a byte, the first in the high bit, each
// line padded to whole bytes.
#pragma once
#include <concepts>

inline constexpr int kBitsPerByte = 8;

// Bytes of a 1-bit line of `pixels` pixels, computed in the caller's type.
template <std::integral T>
constexpr T BytesPerLine1bpp(T pixels) {
  return static_cast<T>((pixels + T{kBitsPerByte - 1}) / T{kBitsPerByte});
}
static_assert(BytesPerLine1bpp(0) == 0 && BytesPerLine1bpp(1) == 1 && BytesPerLine1bpp(8) == 1 &&
              BytesPerLine1bpp(9) == 2);
