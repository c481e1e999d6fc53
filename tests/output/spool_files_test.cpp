// Page files and the job-build file: byte layout, names, buffer limits,
// damaged files, deletion, and appends from two processes at once.
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "output/spool_files.h"
#include "support/log_capture.h"
#include "support/test_root.h"

namespace rh5k::output {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Reads raw bytes through the stream buffer, so no whitespace is skipped. A file that cannot be
// opened reads as empty rather than failing the test.
Bytes Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Spit(const std::string& path, const Bytes& bytes) {
  // The stream closes when the function returns, which flushes the bytes before the code under
  // test opens the file.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Shifts instead of copying memory, so the expected bytes do not depend on the host's byte order:
// 0x04030201 is appended as 1, 2, 3, 4.
void PutLe32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The step 7 is odd, so 256 neighbouring bytes are all different and data read from a wrong offset
// shows. Pattern(5, 3) is 3, 10, 17, 24, 31.
Bytes Pattern(std::size_t size, std::uint8_t seed) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7);
  return b;
}

// Takes dataLen from the data, so header and data agree, as the writers require. A test that needs
// a mismatch builds the header from other data.
spDataHeader HeaderFor(const Bytes& data, std::uint32_t paper, std::uint32_t dots = 0) {
  spDataHeader h;
  h.width = 4960;
  h.height = 7014;
  h.blackDots = dots;
  h.dataLen = static_cast<std::uint32_t>(data.size());
  h.paper = paper;
  return h;
}

// A stored record the way the format lays it out, built without the code under test.
Bytes RawRecord(std::uint32_t dataLen, std::uint32_t paper, const Bytes& data) {
  Bytes b;
  for (std::uint32_t v : {1u, 2u, 0u, 3u, dataLen, paper}) PutLe32(b, v);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

TEST(SpoolHeaders, LittleEndianAtTheirOffsets) {
  // The set fields spell out their own byte positions, counted from 1: 0x100F0E0D is the fourth
  // field, at offset 12, and becomes 13, 14, 15, 16. A swapped field or a wrong byte order thus
  // shows in the array. The third field is left 0.
  const spDataHeader h{0x04030201, 0x08070605, 0, 0x100F0E0D, 0x14131211, 0x18171615};
  std::array<std::uint8_t, kSpDataHeaderSize> bytes{};
  SP_EncodeDataHeader(h, bytes);
  const std::array<std::uint8_t, kSpDataHeaderSize> expected = {
      1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(SP_DecodeDataHeader(bytes), h);

  std::array<std::uint8_t, kSpFileHeaderSize> file{};
  SP_EncodeFileHeader(spHeader{0x0201, 8}, file);
  EXPECT_EQ(file, (std::array<std::uint8_t, kSpFileHeaderSize>{1, 2, 0, 0, 8, 0, 0, 0}));
  EXPECT_EQ(SP_DecodeFileHeader(file), (spHeader{0x0201, 8}));
}

TEST(SpoolPageFiles, NamesAreEightDigitNumbers) {
  EXPECT_EQ(SP_PageFileName("/s/", 0), "/s/00000000");
  EXPECT_EQ(SP_PageFileName("/s", 99), "/s/00000099");
  EXPECT_EQ(SP_PageFileName("/s/", 12345678), "/s/12345678");
}

class SpoolFiles : public rh5k::test::RootTest {
 protected:
  std::string dir() const { return root_.path() + "/"; }
  std::string jobFile() const { return root_.file("series.spl"); }
};

TEST_F(SpoolFiles, PageFileHoldsHeaderThenData) {
  const Bytes data = Pattern(300, 1);
  for (std::uint32_t n : {0u, 99u}) {
    // Starts as an error, to show that success resets it to kNone.
    SpoolError why = SpoolError::kRead;
    ASSERT_EQ(SP_WritePageFile(dir(), n, HeaderFor(data, 9, 1234), data, &why), TRUE);
    EXPECT_EQ(why, SpoolError::kNone);
  }
  const Bytes raw = Slurp(root_.file("00000099"));
  ASSERT_EQ(raw.size(), kSpDataHeaderSize + data.size());
  Bytes header;
  for (std::uint32_t v : {4960u, 7014u, 0u, 1234u, 300u, 9u}) PutLe32(header, v);
  EXPECT_EQ(Bytes(raw.begin(), raw.begin() + kSpDataHeaderSize), header);
  EXPECT_EQ(Bytes(raw.begin() + kSpDataHeaderSize, raw.end()), data);
  EXPECT_TRUE(fs::exists(root_.file("00000000")));

  // Header only (how the replay sizes its buffer), then the data.
  spDataHeader h;
  ASSERT_EQ(SP_ReadPageFile(dir(), 99, h, {}), TRUE);
  EXPECT_EQ(h, HeaderFor(data, 9, 1234));
  Bytes buffer(h.dataLen);
  ASSERT_EQ(SP_ReadPageFile(dir(), 99, h, buffer), TRUE);
  EXPECT_EQ(buffer, data);

  // A page written again replaces the old file entirely.
  const Bytes empty = {0xFF, 0x02};
  ASSERT_EQ(SP_WritePageFile(dir(), 99, HeaderFor(empty, 9), empty), TRUE);
  // The earlier file held 300 bytes of data, so a size of header plus 2 proves that its tail is
  // gone.
  EXPECT_EQ(fs::file_size(root_.file("00000099")), kSpDataHeaderSize + 2);
}

TEST_F(SpoolFiles, PageFileFailures) {
  rh5k::test::LogCapture log_;
  const Bytes data = Pattern(5, 3);
  ASSERT_EQ(SP_WritePageFile(dir(), 1, HeaderFor(data, 9), data), TRUE);

  SpoolError why{};
  spDataHeader h;
  Bytes small(4);
  EXPECT_EQ(SP_ReadPageFile(dir(), 1, h, small, &why), FALSE);
  EXPECT_EQ(why, SpoolError::kTooSmall);
  EXPECT_TRUE(log_.Contains("buffer to small 5 / 4")) << log_.All();

  EXPECT_EQ(SP_ReadPageFile(dir(), 2, h, {}, &why), FALSE);
  EXPECT_EQ(why, SpoolError::kCreate);
  EXPECT_TRUE(log_.Contains("create Spool file for read fail"));

  EXPECT_EQ(SP_WritePageFile(root_.file("missing"), 0, HeaderFor(data, 9), data, &why), FALSE);
  EXPECT_EQ(why, SpoolError::kCreate);

  // A header whose length disagrees with the data is never written.
  EXPECT_EQ(SP_WritePageFile(dir(), 3, HeaderFor(Pattern(6, 0), 9), data, &why), FALSE);
  EXPECT_EQ(why, SpoolError::kBadArgument);
  EXPECT_FALSE(fs::exists(root_.file("00000003")));

  // Damaged files are refused even for a header-only read.
  struct Damaged {
    const char* name;
    Bytes bytes;
    SpoolError why;
  };
  // Ten bytes are less than the 24 of a header, and the second file promises 10 bytes but holds 5.
  // With length 0xFFFFFFFF, a 32-bit sum with the 24 header bytes would wrap round to 23, less
  // than the file's 24 bytes, so a bounds check cannot rely on such a sum.
  const std::vector<Damaged> damaged = {
      {"short header", Bytes(10, 0), SpoolError::kRead},
      {"data cut off", RawRecord(10, 9, Pattern(5, 0)), SpoolError::kDamaged},
      {"huge length", RawRecord(0xFFFFFFFF, 9, {}), SpoolError::kDamaged},
  };
  for (const auto& d : damaged) {
    SCOPED_TRACE(d.name);
    Spit(root_.file("00000004"), d.bytes);
    Bytes buffer(64);
    EXPECT_EQ(SP_ReadPageFile(dir(), 4, h, {}, &why), FALSE);
    EXPECT_EQ(why, d.why);
    EXPECT_EQ(SP_ReadPageFile(dir(), 4, h, buffer, &why), FALSE);
  }
  EXPECT_TRUE(log_.Contains("read spool file header fail"));
}

TEST_F(SpoolFiles, DeleteRemovesPagesAndEmptyDirectory) {
  rh5k::test::LogCapture log_;
  const Bytes data = Pattern(8, 0);
  const std::string job = root_.file("job") + "/";
  fs::create_directory(job);
  for (std::uint32_t n : {0u, 2u}) ASSERT_EQ(SP_WritePageFile(job, n, HeaderFor(data, 9), data), TRUE);

  // Page 1 never made it to disk: logged, and the rest still goes.
  EXPECT_EQ(SP_DeletePageFiles(job, 3), FALSE);
  int removeFailures = 0;
  // The comparison adds 1 per matching line, and page 1 alone may be reported. The directory is
  // empty once pages 0 and 2 are gone and is removed, although the call returned FALSE.
  for (const auto& l : log_.lines()) removeFailures += l.find("remove spool fail") != std::string::npos;
  EXPECT_EQ(removeFailures, 1);
  EXPECT_FALSE(fs::exists(job));

  // Something else left in the directory keeps it.
  fs::create_directory(job);
  ASSERT_EQ(SP_WritePageFile(job, 0, HeaderFor(data, 9), data), TRUE);
  Spit(job + "page.bmp", data);
  EXPECT_EQ(SP_DeletePageFiles(job, 1), FALSE);
  EXPECT_FALSE(fs::exists(job + "00000000"));
  EXPECT_TRUE(fs::exists(job + "page.bmp"));

  fs::remove(job + "page.bmp");
  ASSERT_EQ(SP_WritePageFile(job, 0, HeaderFor(data, 9), data), TRUE);
  EXPECT_EQ(SP_DeletePageFiles(job, 1), TRUE);
  EXPECT_FALSE(fs::exists(job));
}

TEST_F(SpoolFiles, JobBuildFileCreatedOnFirstAppend) {
  rh5k::test::LogCapture log_;
  const Bytes data = Pattern(10, 5);
  ASSERT_FALSE(fs::exists(jobFile()));
  EXPECT_EQ(MISC_SP_GetPageCount(jobFile()), 0u);
  ASSERT_EQ(MISC_SP_WritePageData(jobFile(), HeaderFor(data, 9), data), TRUE);
  EXPECT_TRUE(log_.Contains("Create new spool file!"));
  EXPECT_TRUE(log_.Contains("write page rec header done"));

  // The file starts with the page count and the size 8 of this file header, four bytes each; the
  // first record follows directly.
  Bytes expected;
  PutLe32(expected, 1);
  PutLe32(expected, 8);
  Bytes rec;
  for (std::uint32_t v : {4960u, 7014u, 0u, 0u, 10u, 9u}) PutLe32(rec, v);
  expected.insert(expected.end(), rec.begin(), rec.end());
  expected.insert(expected.end(), data.begin(), data.end());
  EXPECT_EQ(Slurp(jobFile()), expected);
}

TEST_F(SpoolFiles, JobBuildRecordsByIndex) {
  rh5k::test::LogCapture log_;
  const std::vector<Bytes> pages = {Pattern(10, 1), Pattern(2, 2), Pattern(700, 3)};
  const std::uint32_t papers[] = {9, 9, 1};
  for (std::size_t i = 0; i < pages.size(); ++i)
    ASSERT_EQ(MISC_SP_WritePageData(jobFile(), HeaderFor(pages[i], papers[i], 7), pages[i]), TRUE);
  ASSERT_EQ(MISC_SP_GetPageCount(jobFile()), 3u);

  for (std::uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    std::uint32_t paper = 0;
    EXPECT_EQ(MISC_SP_GetPageDataSize(jobFile(), i, paper), pages[i].size());
    EXPECT_EQ(paper, papers[i]);
    spDataHeader h;
    // Three bytes more than needed: a larger buffer is accepted, and just its first dataLen bytes
    // are compared.
    Bytes buffer(pages[i].size() + 3);
    ASSERT_EQ(MISC_SP_GetPageData(jobFile(), i, h, buffer), TRUE);
    EXPECT_EQ(h, HeaderFor(pages[i], papers[i], 7));
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + h.dataLen), pages[i]);
  }

  SpoolError why{};
  std::uint32_t paper = 0;
  // Valid indexes run from 0 to count - 1. The size call has no separate status, so 0 stands for
  // failure here and why tells the reason.
  EXPECT_EQ(MISC_SP_GetPageDataSize(jobFile(), 3, paper, &why), 0u);
  EXPECT_EQ(why, SpoolError::kIndex);
  EXPECT_TRUE(log_.Contains("index 3 error, total pages 3")) << log_.All();
  spDataHeader h;
  Bytes buffer(1000);
  EXPECT_EQ(MISC_SP_GetPageData(jobFile(), 3, h, buffer, &why), FALSE);
  EXPECT_EQ(why, SpoolError::kIndex);

  Bytes small(699);
  EXPECT_EQ(MISC_SP_GetPageData(jobFile(), 2, h, small, &why), FALSE);
  EXPECT_EQ(why, SpoolError::kTooSmall);
  EXPECT_TRUE(log_.Contains("buffer to small 700 / 699"));
}

TEST_F(SpoolFiles, AppendKeepsForeignHeaderSizeAndOverwritesLeftovers) {
  rh5k::test::LogCapture log_;
  // One counted record, then the remains of an append that failed halfway.
  Bytes file;
  PutLe32(file, 1);
  // The stored header size is 12, but the record starts at byte 8 all the same. The append keeps
  // the 12, and reading the new record back still works.
  PutLe32(file, 12);
  const Bytes first = RawRecord(3, 9, {7, 7, 7});
  file.insert(file.end(), first.begin(), first.end());
  file.insert(file.end(), {0xEE, 0xEE, 0xEE, 0xEE, 0xEE});
  Spit(jobFile(), file);

  const Bytes data = Pattern(4, 9);
  ASSERT_EQ(MISC_SP_WritePageData(jobFile(), HeaderFor(data, 1), data), TRUE);
  EXPECT_FALSE(log_.Contains("Create new spool file!"));
  const Bytes raw = Slurp(jobFile());
  // The new record starts at 8 + 27 = 35, right after the counted one, and covers the 5 leftover
  // bytes. The result is 35 + 24 + 4 = 63 bytes, so the counted records, not the file size, decide
  // where an append goes.
  EXPECT_EQ(raw.size(), 8 + first.size() + kSpDataHeaderSize + data.size());
  EXPECT_EQ(raw[0], 2);
  EXPECT_EQ(raw[4], 12);
  spDataHeader h;
  Bytes buffer(4);
  ASSERT_EQ(MISC_SP_GetPageData(jobFile(), 1, h, buffer), TRUE);
  EXPECT_EQ(buffer, data);
}

TEST_F(SpoolFiles, DamagedJobBuildFileIsRefused) {
  rh5k::test::LogCapture log_;
  auto header = [](std::uint32_t pages) {
    Bytes b;
    PutLe32(b, pages);
    PutLe32(b, 8);
    return b;
  };
  auto join = [](Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // What is wrong in turn: a header of 4 instead of 8 bytes, a count of 2 with one record, a huge
  // count with none, 100 data bytes announced with 50 present, and a record header of 20 instead
  // of 24 bytes.
  const std::vector<Case> cases = {
      {"cut header", {1, 0, 0, 0}},
      {"count beyond records", join(header(2), RawRecord(3, 9, {1, 2, 3}))},
      {"huge count", header(0xFFFFFFFF)},
      {"record runs past the end", join(header(1), RawRecord(100, 9, Pattern(50, 0)))},
      {"record header cut", join(header(1), Bytes(20, 0))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Spit(jobFile(), c.bytes);
    SpoolError why{};
    std::uint32_t paper = 0;
    spDataHeader h;
    Bytes buffer(256);
    EXPECT_EQ(MISC_SP_GetPageCount(jobFile(), &why), 0u);
    EXPECT_NE(why, SpoolError::kNone);
    EXPECT_EQ(MISC_SP_GetPageDataSize(jobFile(), 0, paper, &why), 0u);
    EXPECT_EQ(MISC_SP_GetPageData(jobFile(), 0, h, buffer, &why), FALSE);
    const Bytes data = {1};
    EXPECT_EQ(MISC_SP_WritePageData(jobFile(), HeaderFor(data, 9), data, &why), FALSE);
    // A refused append must leave the damaged file byte for byte as it was.
    EXPECT_EQ(Slurp(jobFile()), c.bytes);
  }
  EXPECT_TRUE(log_.Contains("read spool file header fail"));
}

// Two processes append to one file at once; every record must come out whole
// and in each writer's own order.
TEST_F(SpoolFiles, ConcurrentAppendsStayWhole) {
  constexpr std::uint32_t kPerWriter = 150;
  auto append = [&](std::uint32_t writer) {
    for (std::uint32_t k = 0; k < kPerWriter; ++k) {
      // The product is taken modulo 500 before 100 is added, so sizes stay below 600 and fit the
      // buffer used for reading; k = 14 gives 518 % 500 = 18, so 118 bytes. The fill byte wraps at
      // 256. paper carries the writer and blackDots carries k, which lets the reader check a
      // record on its own.
      const Bytes data(100 + 37 * k % 500, static_cast<std::uint8_t>(writer * 100 + k));
      if (!MISC_SP_WritePageData(jobFile(), HeaderFor(data, writer, k), data)) return false;
    }
    return true;
  };
  // The file does not exist yet, so the two processes also compete for creating it.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // _exit skips destructors and exit handlers, so the child does not tear down the fixture or
  // report test results a second time.
  if (child == 0) _exit(append(2) ? 0 : 1);
  const bool parentOk = append(1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Checked after waitpid, so that a failing parent does not leave the child running and writing.
  ASSERT_TRUE(parentOk);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  ASSERT_EQ(MISC_SP_GetPageCount(jobFile()), 2 * kPerWriter);
  std::uint32_t next[3] = {0, 0, 0};
  for (std::uint32_t i = 0; i < 2 * kPerWriter; ++i) {
    spDataHeader h;
    Bytes buffer(600);
    ASSERT_EQ(MISC_SP_GetPageData(jobFile(), i, h, buffer), TRUE);
    // Also keeps the index into next within its three elements; element 0 stays unused.
    ASSERT_TRUE(h.paper == 1 || h.paper == 2);
    const std::uint32_t k = h.blackDots;
    // Order is required per writer; how the two interleave is left open.
    EXPECT_EQ(k, next[h.paper]++);
    EXPECT_EQ(h.dataLen, 100 + 37 * k % 500);
    const Bytes expected(h.dataLen, static_cast<std::uint8_t>(h.paper * 100 + k));
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + h.dataLen), expected);
  }
}

}  // namespace
}  // namespace rh5k::output
