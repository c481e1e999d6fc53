// DrvEscape through a real print queue and job: support query, copy count,
// raw data written to the job, and the private device-context hand-over.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "driver_fixture.h"
#include "hosts/engine/eng.h"

namespace rh5k::render::test {
namespace {

// Calls DrvEscape on an instance opened on a real print queue and checks the return value together
// with its effect: fields of the PDEV, the last error, or bytes added to the job's data. Each test
// gets a fresh instance from the fixture, whose helper passes the input vector with its size. Only
// the passthrough test starts a job; it reads the job file whole before and after a call and takes
// the difference as what was written. A file that cannot be opened reads as empty.
std::vector<std::uint8_t> JobBytes(DWORD jobId) {
  std::ifstream in(rh5k::platform::spool::JobDataPath(jobId), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class EscapeTest : public DriverTest {
 protected:
  // The base goes first because the instance is given the address of its printer_; TearDown runs
  // in the opposite order.
  void SetUp() override {
    DriverTest::SetUp();
    inst_ = std::make_unique<Instance>(DefaultRecord(kPaperA6), &printer_);
    ASSERT_TRUE(inst_->ok());
  }
  void TearDown() override {
    inst_.reset();
    DriverTest::TearDown();
  }
  // Empty input becomes a null pointer with size 0.
  ULONG Escape(ULONG code, std::vector<std::uint8_t> in, void* out = nullptr, ULONG outSize = 0) {
    return DrvEscape(inst_->surface(), code, static_cast<ULONG>(in.size()),
                     in.empty() ? nullptr : in.data(), outSize, out);
  }
  std::unique_ptr<Instance> inst_;
};

TEST_F(EscapeTest, QueryEscSupport) {
  struct Case { std::vector<std::uint8_t> in; ULONG expected; };
  // The input is a 32-bit code, low byte first: {0, 16, 0, 0} is 16 x 256 = 4096.
  const Case cases[] = {
      {{8, 0, 0, 0}, TRUE},      {{17, 0, 0, 0}, TRUE},   {{19, 0, 0, 0}, TRUE},
      {{0, 16, 0, 0}, FALSE},    // 4096
      {{0x71, 0x17, 0, 0}, FALSE},  // 6001 is private, not announced
      {{19, 0}, FALSE},          // input size is not 4
  };
  for (const Case& c : cases) EXPECT_EQ(Escape(QUERYESCSUPPORT, c.in), c.expected);
}

TEST_F(EscapeTest, SetCopyCountKeepsAtMost99) {
  struct Case { ULONG count; std::int16_t copies; };
  // The order matters: a count of 0 changes nothing and reports the 5 left by the case before it.
  const Case cases[] = {{250, 99}, {5, 5}, {0, 5}, {99, 99}, {1, 1}};
  for (const Case& c : cases) {
    // A value no case expects, so an output that was never written shows.
    std::uint32_t used = 0xDEADBEEF;
    const std::vector<std::uint8_t> in = {static_cast<std::uint8_t>(c.count), 0, 0, 0};
    EXPECT_EQ(Escape(SETCOPYCOUNT, in, &used, sizeof(used)), TRUE) << c.count;
    EXPECT_EQ(inst_->pdev().cCopies, c.copies) << c.count;
    EXPECT_EQ(used, static_cast<std::uint32_t>(c.copies)) << c.count;
  }
}

TEST_F(EscapeTest, PassthroughWritesTheCountedBytes) {
  const DWORD jobId = StartJob(*inst_);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> in;
    ULONG result;
    std::vector<std::uint8_t> written;
  };
  // Two bytes of count, low byte first, then the data. A count larger than the data writes nothing
  // at all, not the part that is there.
  const Case cases[] = {
      {"three bytes", {0x03, 0x00, 0x41, 0x42, 0x43}, 3, {0x41, 0x42, 0x43}},
      {"fewer bytes than counted", {0x05, 0x00, 0x41, 0x42}, 0, {}},
      {"zero count", {0x00, 0x00, 0x41}, 0, {}},
      {"only the count", {0x01, 0x00}, 0, {}},
      {"no input", {}, 0, {}},
      {"count below the input", {0x01, 0x00, 0x58, 0x59}, 1, {0x58}},
  };
  for (const Case& c : cases) {
    const std::size_t before = JobBytes(jobId).size();
    EXPECT_EQ(Escape(PASSTHROUGH, c.in), c.result) << c.name;
    const std::vector<std::uint8_t> after = JobBytes(jobId);
    ASSERT_GE(after.size(), before) << c.name;
    EXPECT_EQ(std::vector<std::uint8_t>(after.begin() + before, after.end()), c.written) << c.name;
  }

  // Nothing goes out once the job is aborted.
  engine::SetAbort(inst_->hdev(), true);
  const std::size_t before = JobBytes(jobId).size();
  EXPECT_EQ(Escape(PASSTHROUGH, {0x01, 0x00, 0x41}), 0u);
  EXPECT_EQ(JobBytes(jobId).size(), before);
  engine::SetAbort(inst_->hdev(), false);
  EXPECT_TRUE(DrvEndDoc(inst_->surface(), ED_ABORTDOC));
}

TEST_F(EscapeTest, PrivateHandleAndUnknownCodes) {
  // The return value is 0 even when the handle is stored, so only the field tells. The lowest byte
  // comes first.
  EXPECT_EQ(Escape(6001, {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}), 0u);
  EXPECT_EQ(inst_->pdev().hdcOverlay, 0x1122334455667788u);
  EXPECT_EQ(Escape(6001, {0x01, 0x02}), 0u);  // too short: kept as it was
  EXPECT_EQ(inst_->pdev().hdcOverlay, 0x1122334455667788u);

  // Cleared so that the 1 below can only come from this call.
  EngSetLastError(0);
  EXPECT_EQ(Escape(4096, {}), 0u);
  EXPECT_EQ(EngGetLastError(), 1u);  // invalid function
}

}  // namespace
}  // namespace rh5k::render::test
