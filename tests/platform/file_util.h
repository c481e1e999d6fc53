// Byte-level file helpers for the platform tests.
#pragma once
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace rh5k::test {

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string FixturePath(const std::string& relative) {
  return std::string(RH5K_FIXTURES_DIR) + "/" + relative;
}

// UTF-16LE bytes of ASCII-only text, for building files by hand.
inline std::string Utf16(const std::string& ascii) {
  std::string out;
  for (char ch : ascii) {
    out += ch;
    out += '\0';
  }
  return out;
}

inline const std::string kUtf16Bom = "\xFF\xFE";

}  // namespace rh5k::test
