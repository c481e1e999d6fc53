// Inputs for the document tests: the example documents, and small PDF and
// PNG files put together byte by byte.
#pragma once
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rh5k::test {

// The source directory comes from the build as a macro, so the tests find the examples from any
// working directory.
inline std::filesystem::path ExamplePath(std::string_view name) {
  return std::filesystem::path(RH5K_SOURCE_DIR) / "examples" / name;
}

inline void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A PDF of the given objects (numbered from 1, the first the catalog) with a
// correct cross-reference table; trailerExtra goes into the trailer.
inline std::string AssemblePdf(const std::vector<std::string>& objects, const std::string& trailerExtra = {}) {
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // Noted before the object is written, so it points at the object's number; the first is 9, the
    // length of the "%PDF-1.4" line.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  // Entry 0 is the head of the free list and belongs to no object, so the table has one entry more
  // than there are objects.
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    // Table entries have a fixed length of 20 bytes, since readers find them by calculation. The
    // offset is padded to ten digits, so 9 becomes 0000000009, and the space before the newline
    // belongs to the entry.
    std::string line = std::to_string(offset);
    pdf += std::string(10 - line.size(), '0') + line + " 00000 n \n";
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R " + trailerExtra +
         " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

namespace png_detail {

inline std::uint32_t Crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    // The bracket is all ones if the lowest bit is set and zero otherwise, so the polynomial is
    // applied without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Writes the highest byte first, as PNG and the zlib trailer both need.
inline void Put32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

inline std::string Chunk(std::string_view type, const std::string& body) {
  std::string chunk;
  Put32(chunk, static_cast<std::uint32_t>(body.size()));
  // The checksum covers the type and the body, while the length in front counts the body alone.
  const std::string typed = std::string(type) + body;
  chunk += typed;
  Put32(chunk, Crc32(typed));
  return chunk;
}

// zlib data in stored (uncompressed) deflate blocks.
inline std::string StoredZlib(const std::string& data) {
  constexpr std::size_t kMaxStored = 65535;
  std::string out = "\x78\x01";
  std::size_t pos = 0;
  // Runs at least once, so empty data still gives the one final block that deflate requires. 70000
  // bytes give a block of 65535 and a final one of 4465.
  do {
    const std::size_t length = std::min(kMaxStored, data.size() - pos);
    const bool last = pos + length == data.size();
    out += static_cast<char>(last ? 1 : 0);
    // The length and then its complement, each with the low byte first. Two bytes hold no more
    // than 65535, hence the limit on a block.
    out += static_cast<char>(length & 0xFF);
    out += static_cast<char>(length >> 8);
    out += static_cast<char>(~length & 0xFF);
    out += static_cast<char>((~length >> 8) & 0xFF);
    out += data.substr(pos, length);
    pos += length;
  } while (pos < data.size());
  // The Adler-32 sum of the uncompressed data. Unlike the block lengths it is stored with the
  // highest byte first.
  std::uint32_t a = 1, b = 0;
  for (unsigned char byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  Put32(out, b << 16 | a);
  return out;
}

}  // namespace png_detail

struct PngPhys {
  std::uint32_t xPerUnit = 0;
  std::uint32_t yPerUnit = 0;
  std::uint8_t unit = 1;  // 1 metre, 0 pixel shape only
};

// A PNG of the given colour type and bit depth; rows holds each row's
// samples already packed as the PNG stores them (without filter bytes).
inline std::string MakePng(std::uint32_t width, std::uint32_t height, std::uint8_t colourType, std::uint8_t bitDepth,
                           const std::vector<std::string>& rows, std::optional<PngPhys> phys = {},
                           const std::string& palette = {}) {
  using namespace png_detail;
  std::string header;
  Put32(header, width);
  Put32(header, height);
  header += static_cast<char>(bitDepth);
  header += static_cast<char>(colourType);
  // Compression method, filter method and interlacing, all zero: the standard methods and no
  // interlacing.
  header += std::string(3, '\0');
  std::string png = "\x89PNG\r\n\x1a\n" + Chunk("IHDR", header);
  // The pixel size and the palette must come before the image data, so the order of these chunks
  // is fixed.
  if (phys) {
    std::string body;
    Put32(body, phys->xPerUnit);
    Put32(body, phys->yPerUnit);
    body += static_cast<char>(phys->unit);
    png += Chunk("pHYs", body);
  }
  if (!palette.empty()) png += Chunk("PLTE", palette);
  std::string raw;
  // Every row starts with its filter type; 0 means that the samples follow unchanged.
  for (const std::string& row : rows) raw += '\0' + row;
  png += Chunk("IDAT", StoredZlib(raw));
  png += Chunk("IEND", "");
  return png;
}

}  // namespace rh5k::test
