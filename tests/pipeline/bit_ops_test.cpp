// Whole-page inversion and the 180-degree turn, against byte-by-byte references.
#include <random>

#include "band_fixture.h"

namespace {

using band_test::Bytes;

// Checks Band_Invert and Band_Rotate180 against simple byte-wise definitions: the complement, and
// the mirrored byte with its bits reversed by this helper.
std::uint8_t Reverse(std::uint8_t v) {
  std::uint8_t r = 0;
  for (int b = 0; b < 8; ++b)
    if (v & (1 << b)) r |= static_cast<std::uint8_t>(0x80 >> b);
  return r;
}

TEST(BandBitOps, InvertAndTurnMatchTheirDefinitionForEveryLength) {
  std::mt19937 rng(11);
  // Lengths 0 to 41 include the empty image, odd counts and sizes around multiples of 8.
  for (std::size_t n = 0; n <= 41; ++n) {
    SCOPED_TRACE(n);
    Bytes image(n);
    for (auto& b : image) b = static_cast<std::uint8_t>(rng());

    Bytes inverted = image;
    Band_Invert(inverted);
    Bytes turned = image;
    Band_Rotate180(turned);
    for (std::size_t k = 0; k < n; ++k) {
      EXPECT_EQ(inverted[k], static_cast<std::uint8_t>(~image[k]));
      EXPECT_EQ(turned[k], Reverse(image[n - 1 - k])) << "byte " << k;
    }
  }
}

TEST(BandBitOps, OddCountKeepsTheMiddleByteInPlaceBitReversed) {
  Bytes image = {0x01, 0xC4, 0xF0};
  Band_Rotate180(image);
  EXPECT_EQ(image, (Bytes{0x0F, 0x23, 0x80}));
}

TEST(BandBitOps, WorkOnlyInsideTheirSpan) {
  Bytes image(24, 0x5A);
  // The span covers bytes 3 to 19, so 2 and 20 are its nearest outside neighbours.
  Band_Invert(std::span(image).subspan(3, 17));
  Band_Rotate180(std::span(image).subspan(3, 17));
  for (std::size_t k : {0u, 1u, 2u, 20u, 21u, 22u, 23u}) EXPECT_EQ(image[k], 0x5A) << k;
}

}  // namespace
