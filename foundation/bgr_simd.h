// Sixteen 24-bit pixels (blue, green, red in memory) at a time: byte
// shuffles sort the 48 bytes into one register per channel. Callers compile
// their vector code for SSSE3 and check the processor once.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define RH5K_HAVE_BGR_SIMD 1

namespace rh5k::foundation::simd {

inline constexpr std::size_t kBgrStepPixels = 16;

// Shuffle picking channel `channel` (0 blue, 1 green, 2 red) of the sixteen
// pixels out of the 16-byte part `part` of the 48 bytes; 0x80 leaves a lane 0.
constexpr std::array<std::uint8_t, 16> ChannelShuffle(int channel, int part) {
  std::array<std::uint8_t, 16> mask{};
  for (int lane = 0; lane < 16; ++lane) {
    const int at = 3 * lane + channel - 16 * part;
    mask[static_cast<std::size_t>(lane)] = (at >= 0 && at < 16) ? static_cast<std::uint8_t>(at) : 0x80;
  }
  return mask;
}

alignas(16) inline constexpr std::array<std::array<std::array<std::uint8_t, 16>, 3>, 3> kChannelShuffles = {{
    {{ChannelShuffle(0, 0), ChannelShuffle(0, 1), ChannelShuffle(0, 2)}},
    {{ChannelShuffle(1, 0), ChannelShuffle(1, 1), ChannelShuffle(1, 2)}},
    {{ChannelShuffle(2, 0), ChannelShuffle(2, 1), ChannelShuffle(2, 2)}},
}};

struct Bgr16 {
  __m128i blue, green, red;
};

__attribute__((target("ssse3"))) inline __m128i Channel(__m128i a, __m128i b, __m128i c, int channel) {
  const auto& masks = kChannelShuffles[static_cast<std::size_t>(channel)];
  const auto mask = [&](int part) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(masks[static_cast<std::size_t>(part)].data()));
  };
  return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, mask(0)), _mm_shuffle_epi8(b, mask(1))),
                      _mm_shuffle_epi8(c, mask(2)));
}

// The sixteen pixels starting at `pixels` (48 bytes are read).
__attribute__((target("ssse3"))) inline Bgr16 LoadBgr16(const std::uint8_t* pixels) {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 16));
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 32));
  return {Channel(a, b, c, 0), Channel(a, b, c, 1), Channel(a, b, c, 2)};
}

// Grey levels of n pixels, sixteen at a time: grey8(blue, green, red) turns
// the channels of eight pixels (16-bit lanes) into their eight levels
// (16-bit lanes, 0..255); its call operator is compiled for SSSE3 too.
// Returns the pixels done, a multiple of sixteen.
template <typename Grey8>
__attribute__((target("ssse3"))) inline std::size_t GreyLevels(const std::uint8_t* pixels, std::size_t n,
                                                               std::uint8_t* out, Grey8 grey8) {
  const __m128i zero = _mm_setzero_si128();
  std::size_t i = 0;
  for (; i + kBgrStepPixels <= n; i += kBgrStepPixels) {
    const Bgr16 p = LoadBgr16(pixels + 3 * i);
    const __m128i low = grey8(_mm_unpacklo_epi8(p.blue, zero), _mm_unpacklo_epi8(p.green, zero),
                              _mm_unpacklo_epi8(p.red, zero));
    const __m128i high = grey8(_mm_unpackhi_epi8(p.blue, zero), _mm_unpackhi_epi8(p.green, zero),
                               _mm_unpackhi_epi8(p.red, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, high));
  }
  return i;
}

inline bool HasSsse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}

}  // namespace rh5k::foundation::simd
#endif
