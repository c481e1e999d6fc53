// Little-endian readers and writers on byte spans: the one way numbers of a
// record, a file or the printer's wire are read and written in this tree. An
// access that does not fit the span reads as zero and writes nothing, so a
// short or hostile record can never cause an over-read or over-write.
#pragma once
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

namespace rh5k::foundation::le {

template <std::integral T>
constexpr bool Fits(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return offset <= bytes.size() && bytes.size() - offset >= sizeof(T);
}

template <std::integral T>
constexpr T Read(std::span<const std::uint8_t> bytes, std::size_t offset) {
  if (!Fits<T>(bytes, offset)) return T{};
  using U = std::make_unsigned_t<T>;
  U value = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i)
    value = static_cast<U>(value | (static_cast<U>(bytes[offset + i]) << (8 * i)));
  return static_cast<T>(value);
}

template <std::integral T>
constexpr void Write(std::span<std::uint8_t> bytes, std::size_t offset, T value) {
  if (!Fits<T>(bytes, offset)) return;
  using U = std::make_unsigned_t<T>;
  const U bits = static_cast<U>(value);
  for (std::size_t i = 0; i < sizeof(T); ++i)
    bytes[offset + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

}  // namespace rh5k::foundation::le
