// The version the build was configured with, read from the top-level
// CMakeLists.txt rather than from the code under test.
#pragma once
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

namespace rh5k::test {

inline std::string ProjectVersion() {
  std::ifstream in(std::string(RH5K_SOURCE_DIR) + "/CMakeLists.txt");
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::smatch match;
  if (!std::regex_search(text, match, std::regex(R"(project\(rh5k\s+VERSION\s+([0-9.]+))")))
    return "?";
  return match[1].str();
}

}  // namespace rh5k::test
