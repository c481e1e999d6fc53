// Runs a fuzz harness without libFuzzer: every file of the seed corpus, then
// each of them mutated deterministically (bit flips, truncations, random
// bytes), so the plain and sanitizer builds exercise the parsers too.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void RunOne(const std::vector<std::uint8_t>& input) {
  // Copy into an exact-size heap block so the sanitizer catches over-reads.
  std::vector<std::uint8_t> exact(input);
  LLVMFuzzerTestOneInput(exact.empty() ? nullptr : exact.data(), exact.size());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::vector<std::uint8_t>> seeds;
  if (argc > 1 && std::filesystem::is_directory(argv[1])) {
    for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
      std::ifstream in(entry.path(), std::ios::binary);
      seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  seeds.push_back({});
  std::mt19937 rng(12345);
  std::size_t runs = 0;
  for (const auto& seed : seeds) {
    RunOne(seed);
    ++runs;
    for (int i = 0; i < 300; ++i) {
      std::vector<std::uint8_t> m(seed);
      switch (rng() % 4) {
        case 0:
          if (!m.empty()) m[rng() % m.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
          break;
        case 1:
          if (!m.empty()) m.resize(rng() % m.size());
          break;
        case 2:
          m.insert(m.begin() + (m.empty() ? 0 : rng() % m.size()), static_cast<std::uint8_t>(rng()));
          break;
        default:
          for (auto& b : m)
            if (rng() % 16 == 0) b = static_cast<std::uint8_t>(rng());
      }
      RunOne(m);
      ++runs;
    }
  }
  std::printf("replayed %zu inputs\n", runs);
  return 0;
}
