// Pages of a small mixed set of documents (text, a hatch and a red heading,
// a photo, pages of several sizes and orientations), printed in every
// drawing road, must keep the exact page images recorded here: work on the
// speed of the drawing and page processing may not move a single pixel.
//
// A changed checksum after a deliberate change of the drawing is recorded
// again from the test's own message. Recorded again once: when PDF drawing on
// 24-bit bands stopped being anti-aliased (the roads with quality mode).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "print_support.h"

namespace rh5k::print {
namespace {

using namespace rh5k::print::test;

// FNV-1a over the image's size and bits.
std::uint64_t Checksum(const Page& page) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  const auto mix = [&h](std::uint8_t byte) {
    h ^= byte;
    h *= 0x100000001b3ull;
  };
  for (const std::uint32_t v : {page.width, page.height})
    for (int shift = 0; shift < 32; shift += 8) mix(static_cast<std::uint8_t>(v >> shift));
  for (const std::uint8_t byte : page.bits) mix(byte);
  return h;
}

struct Case {
  const char* name;
  const char* document;  // under examples/
  const char* options;
  const char* draw;      // --draw=...
  std::vector<std::uint64_t> images;  // every page image of the stream, in order (a two-colour
                                      // page is one image: black above red)
};

const std::vector<Case> kCases = {
    // The default settings: two colours with quality processing.
    {"drawing_default", "drawing.pdf", "", "bitmap", {0x5ebdac62aeb4bc7cull}},
    {"photo_default", "photo.pdf", "", "bitmap", {0x02fc01b8d1d32edaull}},
    {"mixed_default", "mixed.pdf", "", "bitmap",
     {0x2789ebf39f537b52ull, 0x1879ed1c0af500b8ull, 0x213ef2b9e08d10cdull, 0xe8f35552282b5951ull}},
    // Red first met in a later band of the page; 2-up sheets.
    {"gradient_default", "gradient.pdf", "", "bitmap", {0x37e6054a2a0c23f8ull}},
    {"mixed_default_2up", "mixed.pdf", "number-up=2", "bitmap",
     {0xa9242e3a75cabfccull, 0x9e29da93b1cfaeb3ull}},
    {"drawing_default_vector", "drawing.pdf", "", "vector", {0x25f1acc3e5d5766aull}},
    {"drawing_twin_plain", "drawing.pdf", "TwinColor=true QualityMode=0", "bitmap", {0xbbd539bb82fe0a72ull}},
    {"drawing_quality", "drawing.pdf", "TwinColor=false QualityMode=1", "bitmap", {0x68ada6dc7884357dull}},
    {"drawing_bilevel", "drawing.pdf", kBiLevel, "bitmap", {0x83d5746241476583ull}},
    {"photo_bilevel", "photo.pdf", kBiLevel, "bitmap", {0xd59ee38af9322b05ull}},
    {"mixed_bilevel", "mixed.pdf", kBiLevel, "bitmap",
     {0xc3b4b9e849ba0e57ull, 0xe512e7d2365cedb1ull, 0x6914a16f6830ddd8ull, 0x2c66b673e04b8a28ull}},
};

class PageChecksumTest : public PrintTest, public ::testing::WithParamInterface<Case> {};

TEST_P(PageChecksumTest, PagesStayAsRecorded) {
  const Case& c = GetParam();
  const std::string prn = Out(std::string(c.name) + ".prn");
  std::vector<std::string> args = {"print", kExamples + c.document, "--output", prn, "--quiet",
                                   std::string("--draw=") + c.draw};
  if (*c.options) {
    args.push_back("-o");
    args.push_back(c.options);
  }
  const Result r = Rh5k(args);
  ASSERT_EQ(r.status, cli::kExitOk) << r.err;

  std::vector<Page> pages;
  const auto report = Decode(prn, pages);
  ASSERT_TRUE(report.ok()) << report.breakMessage;

  std::vector<std::uint64_t> got;
  std::string listed;
  for (const Page& page : pages) {
    got.push_back(Checksum(page));
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%016llxull, ", static_cast<unsigned long long>(got.back()));
    listed += hex;
  }
  EXPECT_EQ(got, c.images) << c.name << " images now: {" << listed << "}";
}

INSTANTIATE_TEST_SUITE_P(Roads, PageChecksumTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rh5k::print
