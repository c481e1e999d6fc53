// Whole printer streams made by the output builders, for the reader to check.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "output/page_patterns.h"
#include "output/stream.h"

namespace rh5k::test {

using Bytes = std::vector<std::uint8_t>;

// The info describes the bits next to it; a test that changes the size in one has to change the
// other.
struct TestPage {
  rh5k::output::PrntPageInfo info;
  Bytes bits;
};

inline rh5k::output::PrntJobInfo TestJob() {
  rh5k::output::PrntJobInfo job;
  job.jobName = "987654";
  job.waitTimeout = 300;
  job.documentName = "Microsoft Word - Report.docx";
  job.userName = "ann";
  job.machineName = "PC1";
  job.printerName = "rh5k";
  job.portName = "USB001";
  job.localTime = {2026, 3, 5, 9, 7, 2, 45};
  job.density = 4;
  job.copies = 2;
  return job;
}

// The same arguments give the same bitmap, so a test can call this again to get the expected page.
inline TestPage MakePage(std::uint32_t width, std::uint32_t height, std::uint32_t mode,
                         std::uint32_t seed = 1) {
  TestPage p;
  p.info.width = width;
  p.info.height = height;
  p.info.widthBytes = static_cast<std::uint32_t>(LineBytes(width));
  p.info.compressMode = mode;
  p.info.paperCode = 9;
  p.info.mediaCode = 1;
  p.info.trayCode = 1;
  p.bits = TextLikePage(width, height, seed);
  return p;
}

// Header, the pages, trailer with epPageCount = number of pages.
inline void AppendJob(rh5k::output::PrntJobInfo job, const std::vector<TestPage>& pages, Bytes& out) {
  // Filled by the start of the job and used again by its trailer.
  std::string document;
  EXPECT_EQ(rh5k::output::PJL_BuildStartJob(job, out, &document), 1);
  // Every builder reports success as 1, so a failure shows here and not later as a puzzling read
  // error.
  for (const auto& p : pages) EXPECT_EQ(rh5k::output::Prnt_WriteOneBandData(p.info, p.bits, out), 1);
  job.pageCount = static_cast<std::uint32_t>(pages.size());
  EXPECT_EQ(rh5k::output::PJL_BuildCloseJob(job, document, out), 1);
}

inline Bytes BuildStream(const rh5k::output::PrntJobInfo& job, const std::vector<TestPage>& pages) {
  Bytes out;
  AppendJob(job, pages, out);
  return out;
}

}  // namespace rh5k::test
