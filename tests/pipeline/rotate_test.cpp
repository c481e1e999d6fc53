// The 90-degree turn of 1-bit pages, against a bit-by-bit reference.
#include "pipeline/rotate.h"

#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

bool White(const Bytes& image, std::uint32_t lineBytes, std::uint32_t x, std::uint32_t y) {
  // A set bit is a white pixel, and the leftmost pixel of a byte is its 0x80 bit: x = 10 reads
  // byte 1 with mask 0x20.
  return image[y * lineBytes + x / 8] & (0x80 >> (x % 8));
}

// The turn as its definition says: target (X, Y) = source (Y, H - 1 - X).
Bytes Reference(const Bytes& src, std::uint32_t srcLineBytes, std::uint32_t w, std::uint32_t h,
                std::uint32_t dstLineBytes) {
  // The target starts white, so the loops only clear black pixels. Padding bits and bytes stay
  // 0xFF, and comparing whole buffers therefore requires the turn to leave its padding white too.
  Bytes dst(std::size_t{dstLineBytes} * w, 0xFF);
  for (std::uint32_t Y = 0; Y < w; ++Y)
    for (std::uint32_t X = 0; X < h; ++X)
      if (!White(src, srcLineBytes, Y, h - 1 - X)) dst[Y * dstLineBytes + X / 8] &= ~(0x80 >> (X % 8));
  return dst;
}

TEST(Rotate90, FirstLineBlackBecomesLastColumnBlack) {
  const std::uint32_t w = 16, h = 8;
  Bytes src(2 * h, 0xFF);
  src[0] = src[1] = 0x00;
  Bytes dst(1 * w, 0);
  ASSERT_TRUE(Band_Rotate90(src, dst, 2, 1, w, h, 1));
  EXPECT_EQ(dst, Bytes(w, 0xFE));
}

TEST(Rotate90, MatchesTheDefinitionForAnySize) {
  struct Case {
    std::uint32_t w, h, srcPad, dstPad;
  };
  const Case cases[] = {
      {64, 64, 0, 0},  {8, 8, 0, 0},    {13, 8, 0, 0},  {64, 32, 3, 2},
      {37, 21, 1, 0},  {1, 1, 0, 0},    {200, 9, 0, 1}, {5, 300, 2, 0},
  };
  std::mt19937 rng(7);
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
    const std::uint32_t srcLine = (c.w + 7) / 8 + c.srcPad;
    const std::uint32_t dstLine = (c.h + 7) / 8 + c.dstPad;
    Bytes src(std::size_t{srcLine} * c.h);
    // The bits and bytes past the width are random as well, so a turn that lets them into the
    // target differs from the reference.
    for (auto& b : src) b = static_cast<std::uint8_t>(rng());
    // The stale 0x55 exposes any target byte the turn fails to write.
    Bytes dst(std::size_t{dstLine} * c.w, 0x55);
    ASSERT_TRUE(Band_Rotate90(src, dst, srcLine, dstLine, c.w, c.h, 0));
    EXPECT_EQ(dst, Reference(src, srcLine, c.w, c.h, dstLine));
  }
}

TEST(Rotate90, FourTurnsGiveTheImageBack) {
  // Both sides are multiples of 8, so no line has padding bits and the final comparison covers
  // pixels only.
  const std::uint32_t w = 96, h = 64;
  std::mt19937 rng(3);
  Bytes image(w / 8 * h);
  for (auto& b : image) b = static_cast<std::uint8_t>(rng());
  Bytes turned = image;
  std::uint32_t cw = w, ch = h;
  for (int i = 0; i < 4; ++i) {
    Bytes next(std::size_t{ch / 8} * cw);
    ASSERT_TRUE(Band_Rotate90(turned, next, cw / 8, ch / 8, cw, ch, 0));
    turned = std::move(next);
    // Swap after the call: the buffer size and the arguments above still need the size before this
    // turn.
    std::swap(cw, ch);
  }
  EXPECT_EQ(turned, image);
}

TEST(Rotate90, RefusesBuffersSmallerThanTheirImages) {
  struct Case {
    const char* label;
    std::size_t srcSize;
    std::uint32_t srcLine, dstLine, w, h;
  };
  // Each case breaks one bound. In the last, 72 target lines of 8 bytes need 576 bytes, but the
  // target has 512.
  const Case cases[] = {
      {"source shorter than its lines", 8 * 63, 8, 8, 64, 64},
      {"source line narrower than the width", 8 * 64, 7, 8, 64, 64},
      {"target line narrower than the height", 8 * 64, 8, 7, 64, 64},
      {"target shorter than the width", 9 * 64, 9, 8, 72, 64},
  };
  for (const auto& c : cases) {
    Bytes src(c.srcSize, 0), dst(8 * 64, 0x11);
    EXPECT_FALSE(Band_Rotate90(src, dst, c.srcLine, c.dstLine, c.w, c.h, 0)) << c.label;
    EXPECT_EQ(dst, Bytes(8 * 64, 0x11)) << c.label << ": nothing written on a refusal";
  }
}

}  // namespace
