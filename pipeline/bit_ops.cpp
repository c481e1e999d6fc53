// Whole-page bit operations, a 64-bit word at a time.
#include <array>
#include <cstring>

#include "pipeline/band.h"

namespace {

using Word = std::uint64_t;
constexpr std::size_t kWordBytes = sizeof(Word);

Word Load(const std::uint8_t* at) {
  Word w;
  std::memcpy(&w, at, kWordBytes);
  return w;
}
void Store(std::uint8_t* at, Word w) { std::memcpy(at, &w, kWordBytes); }

// The eight bytes in reverse order, each with its bits reversed.
Word ReverseBits(Word w) {
  w = ((w >> 1) & 0x5555555555555555ull) | ((w & 0x5555555555555555ull) << 1);
  w = ((w >> 2) & 0x3333333333333333ull) | ((w & 0x3333333333333333ull) << 2);
  w = ((w >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((w & 0x0F0F0F0F0F0F0F0Full) << 4);
  return __builtin_bswap64(w);
}

constexpr std::array<std::uint8_t, 256> MakeByteReverse() {
  std::array<std::uint8_t, 256> table{};
  for (unsigned v = 0; v < 256; ++v) {
    unsigned r = 0;
    for (unsigned b = 0; b < 8; ++b)
      if (v & (1u << b)) r |= 0x80u >> b;
    table[v] = static_cast<std::uint8_t>(r);
  }
  return table;
}
constexpr auto kByteReverse = MakeByteReverse();

}  // namespace

void Band_Invert(std::span<std::uint8_t> bytes) {
  std::uint8_t* p = bytes.data();
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  for (; i + kWordBytes <= n; i += kWordBytes) Store(p + i, ~Load(p + i));
  for (; i < n; ++i) p[i] = static_cast<std::uint8_t>(~p[i]);
}

void Band_Rotate180(std::span<std::uint8_t> bytes) {
  std::uint8_t* p = bytes.data();
  std::size_t front = 0, back = bytes.size();
  // Whole words from both ends while they do not meet.
  while (back - front >= 2 * kWordBytes) {
    const Word head = Load(p + front);
    const Word tail = Load(p + back - kWordBytes);
    Store(p + front, ReverseBits(tail));
    Store(p + back - kWordBytes, ReverseBits(head));
    front += kWordBytes;
    back -= kWordBytes;
  }
  while (back - front >= 2) {
    const std::uint8_t head = p[front];
    p[front++] = kByteReverse[p[--back]];
    p[back] = kByteReverse[head];
  }
  // The middle byte of an odd count stays in place.
  if (back - front == 1) p[front] = kByteReverse[p[front]];
}
