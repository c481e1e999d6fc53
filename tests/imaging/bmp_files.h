// Test helpers: BMP files written and taken apart byte by byte, independent
// of the library's own header code.
#pragma once
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace rh5k::test {

using Bytes = std::vector<std::uint8_t>;

// Appends the lowest byte first whatever the machine's own order: 0x4D42 in 2 bytes becomes 42 4D,
// the letters BM. At most 4 bytes, since shifting a 32-bit value by 32 is undefined.
inline void PutLe(Bytes& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// at() throws past the end, so a file that is too short fails the test. Signed fields come back as
// their unsigned bits: -2 reads as 0xFFFFFFFE.
inline std::uint32_t LeAt(const Bytes& in, size_t offset, int bytes = 4) {
  std::uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= static_cast<std::uint32_t>(in.at(offset + i)) << (8 * i);
  return value;
}

// The fields are not checked against each other, so the caller keeps the size, lines and palette
// consistent.
struct BmpSpec {
  int bitDepth = 8;
  int width = 0;
  int height = 0;
  std::int32_t pelsPerMeter = 23622;  // 600 dpi
  Bytes palette;                      // 4 bytes an entry
  std::vector<Bytes> lines;           // file order (bottom first), unpadded
  std::uint32_t colorsUsed = 0;       // written as is
};

// Leaves pelsPerMeter at its default; a test that needs another value sets it afterwards.
inline BmpSpec Spec(int bitDepth, int width, int height, std::vector<Bytes> lines,
                    Bytes palette = {}, std::uint32_t colorsUsed = 0) {
  BmpSpec spec;
  spec.bitDepth = bitDepth;
  spec.width = width;
  spec.height = height;
  spec.lines = std::move(lines);
  spec.palette = std::move(palette);
  spec.colorsUsed = colorsUsed;
  return spec;
}

// Pads each line to 4 bytes.
inline Bytes EncodeBmp(const BmpSpec& spec) {
  Bytes lines;
  for (const Bytes& line : spec.lines) {
    lines.insert(lines.end(), line.begin(), line.end());
    // The outer % 4 turns a gap of 4 into 0: a line of 9 bytes gets 3 more, one of 12 gets none.
    lines.resize(lines.size() + (4 - line.size() % 4) % 4, 0);
  }
  const std::uint32_t offset = static_cast<std::uint32_t>(54 + spec.palette.size());
  Bytes out;
  // The file header takes 14 bytes, up to and including the pixel offset; the 40-byte info header
  // follows.
  PutLe(out, 0x4D42, 2);
  PutLe(out, offset + static_cast<std::uint32_t>(lines.size()), 4);
  PutLe(out, 0, 4);
  PutLe(out, offset, 4);
  PutLe(out, 40, 4);
  PutLe(out, static_cast<std::uint32_t>(spec.width), 4);
  PutLe(out, static_cast<std::uint32_t>(spec.height), 4);
  PutLe(out, 1, 2);
  PutLe(out, static_cast<std::uint32_t>(spec.bitDepth), 2);
  PutLe(out, 0, 4);
  PutLe(out, static_cast<std::uint32_t>(lines.size()), 4);
  PutLe(out, static_cast<std::uint32_t>(spec.pelsPerMeter), 4);
  PutLe(out, static_cast<std::uint32_t>(spec.pelsPerMeter), 4);
  PutLe(out, spec.colorsUsed, 4);
  PutLe(out, spec.colorsUsed, 4);
  out.insert(out.end(), spec.palette.begin(), spec.palette.end());
  out.insert(out.end(), lines.begin(), lines.end());
  return out;
}

// The stream flushes and closes as it goes out of scope, so the file can be read back once this
// returns.
inline void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened gives an empty vector.
inline Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Entry i is the grey i, so a pixel's index is also its grey value.
inline Bytes GreyPalette() {
  Bytes palette;
  for (int i = 0; i < 256; ++i) palette.insert(palette.end(), {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i), 0});
  return palette;
}

// The pixel lines of a BMP file as stored: `height` lines of `lineBytes`
// from `offset`.
inline std::vector<Bytes> LinesOf(const Bytes& file, size_t offset, size_t lineBytes, size_t height) {
  // The file must hold at least offset + height x lineBytes bytes, because the iterators are not
  // range-checked. Tests pass the padded line length.
  std::vector<Bytes> lines;
  for (size_t k = 0; k < height; ++k) {
    const auto begin = file.begin() + static_cast<long>(offset + k * lineBytes);
    lines.emplace_back(begin, begin + static_cast<long>(lineBytes));
  }
  return lines;
}

}  // namespace rh5k::test
