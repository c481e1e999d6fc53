// The JBIG wrapper: the output bound and the one-compression-at-a-time rule.
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/log.h"
#include "foundation/paths.h"
#include "output/jbig.h"
#include "output/page_patterns.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "support/test_root.h"

namespace rh5k::output {
namespace {

using Bytes = std::vector<std::uint8_t>;
using rh5k::test::LineBytes;
using rh5k::test::TextLikePage;

Bytes Encode(std::uint32_t w, std::uint32_t h, const Bytes& bits) {
  Bytes dest(bits.size() + 1024);
  const JbigResult r = JBIG_EncodePage(w, h, bits, dest, 0, 8);
  EXPECT_EQ(r.status, JbigStatus::kOk);
  dest.resize(r.bytes);
  return dest;
}

// An entity that does not fit fails, and not one byte lands past the bound.
TEST(JbigEncode, OutputNeverPassesTheBound) {
  const std::uint32_t w = 600, h = 400;
  const Bytes bits = TextLikePage(w, h);
  const std::size_t full = Encode(w, h, bits).size();
  ASSERT_GT(full, 100u);
  constexpr std::uint8_t kGuard = 0xA5;
  for (const std::size_t bound : {std::size_t{0}, std::size_t{19}, std::size_t{20}, full / 2, full - 1}) {
    Bytes buffer(full + 64, kGuard);
    const JbigResult r =
        JBIG_EncodePage(w, h, bits, std::span<std::uint8_t>(buffer.data(), bound), 0, 8);
    EXPECT_EQ(r.status, JbigStatus::kTooLarge) << bound;
    EXPECT_EQ(r.bytes, 0u);
    for (std::size_t i = bound; i < buffer.size(); ++i)
      ASSERT_EQ(buffer[i], kGuard) << "written at " << i << " with bound " << bound;
  }
  Bytes exact(full);
  EXPECT_EQ(JBIG_EncodePage(w, h, bits, exact, 0, 8).status, JbigStatus::kOk);
}

// Blank pages are coded once per size and options and then copied: the
// copies are the coded entity, honour the bound, and a page with one black
// pixel or other options is coded for itself.
TEST(JbigEncode, BlankPagesGetTheSameEntityAsCodedOnce) {
  const std::uint32_t w = 328, h = 77;  // a size no other case uses
  const Bytes blank(LineBytes(w) * h, 0);
  const Bytes coded = Encode(w, h, blank);
  ASSERT_GT(coded.size(), 20u);
  EXPECT_EQ(Encode(w, h, blank), coded);

  Bytes dot = blank;
  dot[LineBytes(w) * 40 + 3] = 0x10;
  const Bytes dotted = Encode(w, h, dot);
  EXPECT_NE(dotted, coded);
  EXPECT_EQ(Encode(w, h, dot), dotted);

  Bytes other(blank.size() + 1024);
  const JbigResult r = JBIG_EncodePage(w, h, blank, other, 3, 8);
  ASSERT_EQ(r.status, JbigStatus::kOk);
  EXPECT_EQ(other[18], 3) << "order of its own";

  constexpr std::uint8_t kGuard = 0xA5;
  Bytes small(coded.size() + 16, kGuard);
  EXPECT_EQ(JBIG_EncodePage(w, h, blank, std::span<std::uint8_t>(small.data(), coded.size() - 1), 0, 8).status,
            JbigStatus::kTooLarge);
  for (std::size_t i = coded.size() - 1; i < small.size(); ++i) ASSERT_EQ(small[i], kGuard) << i;
}

TEST(JbigEncode, RefusesPagesWithoutPixelsOrBits) {
  Bytes dest(4096);
  EXPECT_EQ(JBIG_EncodePage(0, 10, Bytes(10), dest, 0, 8).status, JbigStatus::kBadInput);
  EXPECT_EQ(JBIG_EncodePage(8, 0, Bytes(10), dest, 0, 8).status, JbigStatus::kBadInput);
  EXPECT_EQ(JBIG_EncodePage(64, 10, Bytes(79), dest, 0, 8).status, JbigStatus::kBadInput);
}

TEST(JbigEncode, OutOfRangeOrderAndOptionsTakeTheLibraryDefaults) {
  const Bytes bits = TextLikePage(64, 64);
  Bytes dest(bits.size() + 1024);
  const JbigResult r = JBIG_EncodePage(64, 64, bits, dest, 16, -1);
  ASSERT_EQ(r.status, JbigStatus::kOk);
  EXPECT_EQ(dest[18], kJbigDefaultOrder);
  EXPECT_EQ(dest[19], kJbigDefaultOptions);
}

// Jobs on several threads take turns at the encoder; none sees another's data.
TEST(JbigEncode, ConcurrentPagesEachGetTheirOwnEntity) {
  constexpr int kThreads = 4, kRounds = 3;
  const std::uint32_t w = 1024, h = 512;
  std::vector<Bytes> pages, expected;
  for (int t = 0; t < kThreads; ++t) {
    pages.push_back(TextLikePage(w, h, static_cast<std::uint32_t>(t + 10)));
    expected.push_back(Encode(w, h, pages.back()));
  }
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        Bytes dest(pages[t].size() + 1024);
        const JbigResult r = JBIG_EncodePage(w, h, pages[t], dest, 0, 8);
        dest.resize(r.bytes);
        if (r.status != JbigStatus::kOk || dest != expected[t]) ++mismatches[t];
      }
    });
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

// While another compression holds the process-wide compressor, a page waits
// for it ("In Using...") and is not encoded until it is free. Without the
// lock the page would be encoded at once and the test would see it done.
class JbigLockTest : public rh5k::test::RootTest {
 protected:
  void SetUp() override {
    const std::string config = rh5k::platform::KnownFolder(rh5k::platform::Folder::CommonDocuments) + "/OrvPrinter.ini";
    rh5k::platform::WritePrivateProfileString("Debug", "DebugLevel", "1", config);
    rh5k::platform::WritePrivateProfileString("Debug", "Drv", "1", config);
    LOG_SetSinkForTesting([this](std::string_view line) {
      if (line.find("In Using...") == std::string_view::npos) return;
      std::lock_guard lock(mutex_);
      waiting_ = true;
      changed_.notify_all();
    });
    LOG_Init(kLogModuleDrv, MISC_SharedSettingsPath());
  }
  void TearDown() override {
    LOG_SetSinkForTesting({});
    LOG_ResetForTesting();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool waiting_ = false;  // the encoder said it waits for the compressor
  bool done_ = false;     // the encoder returned
};

TEST_F(JbigLockTest, APageWaitsForTheCompressorHeldElsewhere) {
  const std::uint32_t w = 256, h = 128;
  const Bytes bits = TextLikePage(w, h);
  JbigStatus status = JbigStatus::kBadInput;
  std::thread encoder;
  bool doneWhileHeld = false;
  {
    CompressorLock held;
    encoder = std::thread([&] {
      Bytes dest(bits.size() + 1024);
      const JbigStatus s = JBIG_EncodePage(w, h, bits, dest, 0, 8).status;
      std::lock_guard lock(mutex_);
      status = s;
      done_ = true;
      changed_.notify_all();
    });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return waiting_ || done_; });
    doneWhileHeld = done_;
  }
  encoder.join();
  EXPECT_FALSE(doneWhileHeld) << "a page was encoded while another held the compressor";
  EXPECT_TRUE(waiting_);
  EXPECT_EQ(status, JbigStatus::kOk);
}

}  // namespace
}  // namespace rh5k::output
