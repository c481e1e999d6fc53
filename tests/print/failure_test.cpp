// A page the driver cannot write fails rh5k print: the exit status says so
// and the message names the page and the cause.
#include <fstream>
#include <random>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "print_support.h"

namespace rh5k::print::test {
namespace {

using ::testing::HasSubstr;

// An A4 picture at 600 dpi of random pixels: no JBIG coding makes it smaller
// than the page, so its record cannot be built.
void WriteNoisePbm(const std::string& path) {
  constexpr int kWidth = 4960, kHeight = 7016;
  std::ofstream out(path, std::ios::binary);
  out << "P4\n" << kWidth << " " << kHeight << "\n";
  std::mt19937 random(7);
  std::string bytes(static_cast<std::size_t>(kWidth / 8) * kHeight, '\0');
  for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
  out << bytes;
}

TEST_F(PrintTest, PageThatCannotBeWrittenFailsThePrint) {
  WriteNoisePbm(Out("noise.pbm"));
  const Result r = Rh5k({"print", Out("noise.pbm"), "--output", Out("noise.prn"), "-o", kBiLevel});
  EXPECT_EQ(r.status, cli::kExitFailure);
  EXPECT_THAT(r.err, HasSubstr("page 1: it could not be written: compressed page larger than its buffer"));
  EXPECT_FALSE(std::ifstream(Out("noise.prn")).good()) << "a failed job left a stream";
}

}  // namespace
}  // namespace rh5k::print::test
