// Text watermarks end to end: `rh5k print` provides the status monitor, the
// driver asks it for the bitmap and stamps it; checked on the decoded stream
// in two-colour and bi-level printing, on every page and the first only,
// 1-up and 2-up, and for requests that do not give a bitmap.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/paths.h"
#include "platform/profile.h"
#include "print_support.h"

namespace rh5k::print::test {
namespace {

using ::testing::HasSubstr;

struct Ink {
  std::size_t count = 0;
  double centreX = 0, centreY = 0;
};

Ink InkOf(const Page& page, std::uint32_t top, std::uint32_t bottom) {
  Ink ink;
  double sx = 0, sy = 0;
  for (std::uint32_t y = top; y < bottom; ++y)
    for (std::uint32_t x = 0; x < page.width; ++x)
      if (page.Black(x, y)) {
        ++ink.count;
        sx += x;
        sy += y;
      }
  if (ink.count) {
    ink.centreX = sx / ink.count;
    ink.centreY = sy / ink.count;
  }
  return ink;
}

class TextWatermarkTest : public PrintTest {
 protected:
  void SetUp() override {
    PrintTest::SetUp();
    const Result r = Rh5k({"watermark", "add-text", "Draft", "DRAFT"});
    ASSERT_EQ(r.status, cli::kExitOk) << r.err;
  }
  // Blank A4 pages: whatever prints black is the watermark.
  std::vector<Page> PrintBlank(int pages, std::vector<std::string> options, Result* result = nullptr) {
    const std::string pdf = Out("blank.pdf");
    const std::string prn = Out("blank.prn");
    WriteA4Pdf(pdf, std::vector<std::string>(static_cast<std::size_t>(pages), ""));
    std::vector<std::string> args = {"print", pdf, "--output", prn};
    for (auto& o : options) args.insert(args.end(), {"-o", o});
    const Result r = Rh5k(args);
    EXPECT_EQ(r.status, cli::kExitOk) << r.err;
    if (result) *result = r;
    std::vector<Page> out;
    EXPECT_TRUE(Decode(prn, out).ok());
    return out;
  }
};

struct JobCase {
  const char* name;
  std::vector<std::string> options;
  int pages;
  std::size_t sheets;
  std::vector<bool> marked;  // per decoded page
  bool twoColour;            // the page's black image is its upper half
};

class TextWatermarkJobTest : public TextWatermarkTest, public ::testing::WithParamInterface<JobCase> {};

TEST_P(TextWatermarkJobTest, DraftIsCentredOnTheRightPages) {
  const JobCase& c = GetParam();
  std::vector<std::string> options = c.options;
  options.push_back("Watermark=Draft");
  Result r;
  const std::vector<Page> pages = PrintBlank(c.pages, options, &r);
  EXPECT_THAT(r.err, ::testing::Not(HasSubstr("without 'Draft'")));
  ASSERT_EQ(pages.size(), c.sheets);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    const Page& page = pages[i];
    const std::uint32_t imageHeight = c.twoColour ? page.height / 2 : page.height;
    const Ink ink = InkOf(page, 0, page.height);
    if (!c.marked[i]) {
      EXPECT_EQ(ink.count, 0u);
      continue;
    }
    // A shaded word of 72 points: thousands of dots, around the image's centre.
    EXPECT_GT(ink.count, 5000u);
    EXPECT_NEAR(ink.centreX, page.width / 2.0, page.width * 0.1);
    EXPECT_NEAR(ink.centreY, imageHeight / 2.0, imageHeight * 0.1);
    if (c.twoColour) EXPECT_EQ(InkOf(page, imageHeight, page.height).count, 0u) << "on the red image";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, TextWatermarkJobTest,
    ::testing::Values(
        JobCase{"TwoColourEveryPage", {}, 2, 2, {true, true}, true},
        JobCase{"TwoColourFirstPageOnly", {"WatermarkFirstPageOnly=true"}, 2, 2, {true, false}, true},
        JobCase{"BiLevelEveryPage", {kBiLevel}, 2, 2, {true, true}, false},
        JobCase{"BiLevelFirstPageOnly", {kBiLevel, "WatermarkFirstPageOnly=true"}, 2, 2, {true, false},
                false},
        // Two-up switches two-colour off; each sheet gets the watermark.
        JobCase{"TwoUp", {"number-up=2"}, 4, 2, {true, true}, false}),
    [](const auto& info) { return info.param.name; });

// A real document: the watermarked page holds more black in its centre than
// the same page without the watermark.
TEST_F(TextWatermarkTest, DocumentGainsDotsInTheCentre) {
  const std::string doc = kExamples + "text.pdf";
  std::vector<Page> plain, marked;
  ASSERT_EQ(Rh5k({"print", doc, "--output", Out("plain.prn"), "-o", kBiLevel}).status, cli::kExitOk);
  ASSERT_EQ(Rh5k({"print", doc, "--output", Out("marked.prn"), "-o", kBiLevel, "-o", "Watermark=Draft"})
                .status,
            cli::kExitOk);
  ASSERT_TRUE(Decode(Out("plain.prn"), plain).ok());
  ASSERT_TRUE(Decode(Out("marked.prn"), marked).ok());
  ASSERT_EQ(plain.size(), marked.size());
  for (std::size_t i = 0; i < plain.size(); ++i) {
    const std::uint32_t h = plain[i].height;
    EXPECT_GT(InkOf(marked[i], h * 3 / 8, h * 5 / 8).count, InkOf(plain[i], h * 3 / 8, h * 5 / 8).count + 5000);
  }
}

// A table the status monitor rejects (not square): no bitmap, the job still
// prints, without the watermark.
TEST_F(TextWatermarkTest, RejectedRequestPrintsWithoutTheWatermark) {
  const std::string tableFile = Out("table.raw");
  std::ofstream(tableFile, std::ios::binary) << std::string(128 * 64, '\x80');
  const std::string settings = MISC_SharedSettingsPath();
  platform::WritePrivateProfileString("Debug", "HNAME", tableFile, settings);
  platform::WritePrivateProfileString("Debug", "HWIDTH", "128", settings);
  platform::WritePrivateProfileString("Debug", "HHEIGHT", "64", settings);
  const std::vector<Page> pages = PrintBlank(1, {kBiLevel, "Watermark=Draft"});
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(InkOf(pages[0], 0, pages[0].height).count, 0u);
}

// A program that ends without drawing, and a file that is no program: the
// job prints without the watermark either way.
TEST_F(TextWatermarkTest, ProgramThatDrawsNothingLeavesThePageClean) {
  std::string system;
  ASSERT_TRUE(MISC_GetPathName(system, kMaxPathChars, kBaseSystem | kFileStatusMonitor));
  for (const char* content : {"#!/bin/sh\nexit 0\n", "not a program"}) {
    SCOPED_TRACE(content);
    std::filesystem::remove(system);
    std::ofstream(system) << content;
    std::filesystem::permissions(system, std::filesystem::perms::owner_all);
    const std::vector<Page> pages = PrintBlank(1, {kBiLevel, "Watermark=Draft"});
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(InkOf(pages[0], 0, pages[0].height).count, 0u);
  }
}

// The test page takes a text watermark too.
TEST_F(TextWatermarkTest, TestPageCarriesIt) {
  ASSERT_EQ(Rh5k({"testpage", "--output", Out("plain.prn"), "-o", kBiLevel}).status, cli::kExitOk);
  ASSERT_EQ(Rh5k({"testpage", "--output", Out("marked.prn"), "-o", kBiLevel, "-o", "Watermark=Draft"}).status,
            cli::kExitOk);
  std::vector<Page> plain, marked;
  ASSERT_TRUE(Decode(Out("plain.prn"), plain).ok());
  ASSERT_TRUE(Decode(Out("marked.prn"), marked).ok());
  ASSERT_EQ(plain.size(), 1u);
  ASSERT_EQ(marked.size(), 1u);
  EXPECT_NE(plain[0].bits, marked[0].bits);
}

}  // namespace
}  // namespace rh5k::print::test
