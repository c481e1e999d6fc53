// Shared pieces of the end-to-end print tests: running the rh5k command,
// decoding the stream it leaves, and small documents written on the fly.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hosts/cli/command.h"
#include "tools/decode/stream_reader.h"
#include "platform/ddi.h"
#include "settings/paper_geometry.h"
#include "settings/tables.h"
#include "support/command_run.h"
#include "support/test_pdf.h"
#include "support/test_root.h"

namespace rh5k::print::test {

using rh5k::test::WriteA4Pdf;

inline const std::string kExamples = std::string(RH5K_SOURCE_DIR) + "/examples/";

using Result = rh5k::test::CommandResult;

inline Result Rh5k(std::vector<std::string> args) {
  return rh5k::test::RunCommand(cli::Main, args);
}

inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Page {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> bits;  // 1 = black
  bool Black(std::uint32_t x, std::uint32_t y) const {
    return bits[y * ((width + 7) / 8) + x / 8] & (0x80 >> (x % 8));
  }
};

inline decode::StreamReport Decode(const std::string& path, std::vector<Page>& pages) {
  return decode::ReadStream(ReadBytes(path), {},
                            [&](const decode::JobReport&, const decode::PageReport& p,
                                std::span<const std::uint8_t> bits) {
                              pages.push_back({p.width, p.height, {bits.begin(), bits.end()}});
                            });
}

// A P4 file as pdftoppm writes it.
inline Page ReadPbm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  Page page;
  in >> magic >> page.width >> page.height;
  in.get();
  page.bits.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return page;
}

inline constexpr double kA4WidthPt = 595.276;
inline constexpr double kA4HeightPt = 841.89;

// The printable area's top-left corner in A4 paper pixels at 600 dpi: the
// driver centres it on its own pixel size of the paper.
inline POINTL A4PrintableOffset(const Page& page) {
  constexpr int kDpi = 600;
  PAPERFORMAT paper;
  Lres_CalPaperFormat(kPaperA4, 0, 0, 0, kDpi, kScaleUnity, 1, 0, paper);
  return POINTL{LONG(paper.XPaperSize - LONG(page.width)) / 2, LONG(paper.YPaperSize - LONG(page.height)) / 2};
}


// Draws in one bit a pixel: the printer's default two-colour quality mode
// draws in 24-bit colour and does much more per page.
inline constexpr const char* kBiLevel = "TwinColor=false QualityMode=0";

// Page n is a black bar over the left (n + 0.5) / 8 of an A4 page, so its
// number can be read back from the bar's length, also in a reduced cell: on
// the printable area that is about n + 0.35 eighths of its width.
inline std::vector<std::string> BarPages(int count) {
  constexpr double kBarOffset = 0.5;
  std::vector<std::string> pages;
  for (int n = 1; n <= count; ++n) {
    char content[96];
    std::snprintf(content, sizeof content, "0 g 0 0 %.3f 841.89 re f",
                  kA4WidthPt * (n + kBarOffset) / 8);
    pages.emplace_back(content);
  }
  return pages;
}

class PrintTest : public rh5k::test::RootTest {
 protected:
  void SetUp() override { ::setenv("RH5K_COUNTRY", "49", 1); }
  void TearDown() override { ::unsetenv("RH5K_COUNTRY"); }
  std::string Out(const std::string& name) const { return root_.file(name); }
};

}  // namespace rh5k::print::test
