// Truncated and corrupt streams: the reader never reads outside the bytes it
// is given (the sanitizer builds watch), never takes a damaged stream for a
// good one, and says where a stream breaks.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "decode/stream_builder.h"
#include "tools/decode/stream_reader.h"

namespace rh5k::decode {
namespace {

using test::Bytes;
using test::BuildStream;
using test::MakePage;
using test::TestJob;
using ::testing::HasSubstr;

// A small job with a page in each kind of data: JBIG with checksum, raw.
Bytes SmallStream() {
  // The first page is 8 bytes by 72 lines (576 bytes of bitmap), the second 4 bytes by 4 lines (16
  // bytes). Pages this small keep the stream short enough to read again for every length and every
  // flipped byte.
  return BuildStream(TestJob(), {MakePage(64, 72, 3, 5), MakePage(32, 4, 0, 6)});
}

// Reads an exact-size copy, so an over-read is a heap overflow the sanitizers see.
StreamReport Read(const Bytes& bytes, std::size_t length) {
  // The length must not exceed bytes.size(), since the copy is taken by iterator without a check.
  const Bytes exact(bytes.begin(), bytes.begin() + static_cast<long>(length));
  ReadOptions options;
  options.maxPageBytes = std::size_t{1} << 20;  // keeps damaged page sizes cheap to try
  // Runs for every page the reader hands over, also from a damaged stream, so a page with a
  // changed width or height must still come with a bitmap that fits its own report.
  return ReadStream(exact, options, [&](const JobReport&, const PageReport& p, std::span<const std::uint8_t> bits) {
    EXPECT_EQ(bits.size(), test::LineBytes(p.width) * p.height);
  });
}

// The whole stream must pass first, otherwise a failure on every prefix would prove nothing. The
// loop starts at the empty stream and stops one byte short of the full size.
TEST(TruncatedStream, EveryPrefixBreaksAtOrBeforeItsEnd) {
  const Bytes stream = SmallStream();
  ASSERT_TRUE(Read(stream, stream.size()).ok());
  for (std::size_t length = 0; length < stream.size(); ++length) {
    const StreamReport r = Read(stream, length);
    ASSERT_TRUE(r.broken) << "a stream of " << length << " of " << stream.size()
                          << " bytes passed for whole";
    EXPECT_FALSE(r.ok());
    // The offset may equal the length, as it does when the cut falls exactly between two parts of
    // the stream.
    EXPECT_LE(r.breakOffset, length);
    EXPECT_FALSE(r.breakMessage.empty());
  }
}

// Both places are functions because they depend on where the pages lie, which is known only once
// the whole stream has been read. The lambdas capture nothing, so they convert to plain function
// pointers.
struct CutCase {
  const char* name;
  std::size_t (*cut)(const StreamReport& whole);  // length kept
  std::size_t (*offset)(const StreamReport& whole, std::size_t length);
  const char* message;
};

class CutStream : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutStream, NamesWhereItBreaks) {
  const Bytes stream = SmallStream();
  // The undamaged report serves as the map from which both the cut and the expected offset are
  // taken.
  const StreamReport whole = Read(stream, stream.size());
  const std::size_t length = GetParam().cut(whole);
  const StreamReport r = Read(stream, length);
  ASSERT_TRUE(r.broken);
  EXPECT_EQ(r.breakOffset, GetParam().offset(whole, length));
  EXPECT_THAT(r.breakMessage, HasSubstr(GetParam().message));
}

// A cut inside a line, a page header or page data is reported at the start of that line or page:
// keeping 62 bytes gives offset 58. A cut between two parts is reported at the end of what is
// left. The last case drops only the 9 bytes of the closing UEL.
INSTANTIATE_TEST_SUITE_P(
    Cuts, CutStream,
    ::testing::Values(
        CutCase{"Empty", [](const StreamReport&) -> std::size_t { return 0; },
                [](const StreamReport&, std::size_t) -> std::size_t { return 0; },
                "no job"},
        // ESC E, UEL, CANCEL, EOJ, UEL, UEL, "@PJL" take bytes 0-57; the JOB line follows.
        CutCase{"InsideAHeaderLine", [](const StreamReport&) -> std::size_t { return 62; },
                [](const StreamReport&, std::size_t) -> std::size_t { return 58; },
                "inside a PJL line"},
        CutCase{"InsideThePageHeader",
                [](const StreamReport& w) { return w.jobs[0].pages[0].offset + 20; },
                [](const StreamReport& w, std::size_t) { return w.jobs[0].pages[0].offset; },
                "inside a page header"},
        CutCase{"InsideThePageData",
                [](const StreamReport& w) { return w.jobs[0].pages[0].dataOffset + 3; },
                [](const StreamReport& w, std::size_t) { return w.jobs[0].pages[0].offset; },
                "runs past the end"},
        CutCase{"BetweenPages",
                [](const StreamReport& w) { return w.jobs[0].pages[1].offset; },
                [](const StreamReport&, std::size_t length) { return length; },
                "before the job trailer"},
        CutCase{"BeforeTheClosingUel",
                [](const StreamReport& w) { return w.size - 9; },
                [](const StreamReport&, std::size_t length) { return length; },
                "before the UEL"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every byte of the stream flipped in turn: the reader stays inside the bytes
// and reports offsets within them, whatever it makes of the damage.
TEST(CorruptStream, EveryByteFlippedIsReadSafely) {
  const Bytes stream = SmallStream();
  for (std::size_t at = 0; at < stream.size(); ++at) {
    // The two masks give different damage: 0xFF turns the digit '1' (0x31) into 0xCE, which is no
    // ASCII character, while 0x01 turns it into '0', which still reads as a number.
    for (std::uint8_t mask : {std::uint8_t{0xFF}, std::uint8_t{0x01}}) {
      // A fresh copy for each flip, so exactly one byte is wrong at a time.
      Bytes damaged = stream;
      damaged[at] ^= mask;
      const StreamReport r = Read(damaged, damaged.size());
      // Nothing is expected of ok() or broken here; only the offsets are bound to the stream,
      // whether or not the reader stopped early.
      EXPECT_LE(r.breakOffset, damaged.size());
      for (const auto& job : r.jobs)
        for (const auto& page : job.pages) EXPECT_LE(page.dataOffset + page.dataLen, damaged.size());
    }
  }
}

// The function gets the report for places in pages and the raw bytes for places found by searching
// for text.
struct FlipCase {
  const char* name;
  std::size_t (*at)(const StreamReport& whole, const Bytes& stream);
};

class DamageFound : public ::testing::TestWithParam<FlipCase> {};

TEST_P(DamageFound, StreamDoesNotCheckOut) {
  const Bytes stream = SmallStream();
  const StreamReport whole = Read(stream, stream.size());
  Bytes damaged = stream;
  damaged[GetParam().at(whole, stream)] ^= 0x01;
  // Only ok() is tested, because some of these flips may break the stream while others leave it
  // readable with a problem noted on the page.
  EXPECT_FALSE(Read(damaged, damaged.size()).ok());
}

// The bytes may contain zeros, so the string is built from iterators and not from a pointer. The
// text has to occur in the stream: the result is used as an index without a test for npos.
std::size_t Find(const Bytes& stream, const std::string& text) {
  const std::string s(stream.begin(), stream.end());
  return s.find(text);
}
// Searching from the back matters for EOJ, which already appears once in the opening lines of the
// stream; the last one belongs to the trailer.
std::size_t FindLast(const Bytes& stream, const std::string& text) {
  const std::string s(stream.begin(), stream.end());
  return s.rfind(text);
}

// A single low bit is flipped at each place. The raw page has no checksum, so its damage has to
// show in the count of black dots. In EndOfJob the 5 skips "@PJL ", so the 'E' of EOJ becomes 'D'.
INSTANTIATE_TEST_SUITE_P(
    Places, DamageFound,
    ::testing::Values(
        FlipCase{"PageMagic", [](const StreamReport& w, const Bytes&) { return w.jobs[0].pages[0].offset + 2; }},
        FlipCase{"DataLength", [](const StreamReport& w, const Bytes&) { return w.jobs[0].pages[0].offset + 18; }},
        FlipCase{"DataLengthHighByte", [](const StreamReport& w, const Bytes&) { return w.jobs[0].pages[0].offset + 21; }},
        FlipCase{"JbigData", [](const StreamReport& w, const Bytes&) { return w.jobs[0].pages[0].dataOffset + 1; }},
        FlipCase{"RawData", [](const StreamReport& w, const Bytes&) { return w.jobs[0].pages[1].dataOffset; }},
        FlipCase{"Checksum", [](const StreamReport& w, const Bytes&) {
                   // The checksum is the last four bytes of the page's data and is counted in
                   // dataLen.
                   const auto& p = w.jobs[0].pages[0];
                   return p.dataOffset + p.dataLen - 4;
                 }},
        FlipCase{"LineEnd", [](const StreamReport&, const Bytes& s) { return Find(s, "\r\n@PJL SET TIMEOUT"); }},
        FlipCase{"Language", [](const StreamReport&, const Bytes& s) { return Find(s, "OVGDI"); }},
        FlipCase{"EndOfJob", [](const StreamReport&, const Bytes& s) { return FindLast(s, "@PJL EOJ") + 5; }},
        FlipCase{"TrailerReset", [](const StreamReport& w, const Bytes&) { return w.jobs[0].trailerOffset + 1; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CorruptStream, BytesAfterTheLastJobBreakTheStream) {
  Bytes stream = SmallStream();
  // The old size is also the index of the added byte, and so the offset at which the reader has to
  // stop.
  const std::size_t end = stream.size();
  stream.push_back(0x00);
  const StreamReport r = ReadStream(stream);
  ASSERT_TRUE(r.broken);
  EXPECT_EQ(r.breakOffset, end);
  EXPECT_THAT(r.breakMessage, HasSubstr("unexpected byte 0x00"));
  EXPECT_TRUE(r.jobs[0].complete) << "the job before it is still whole";
}

TEST(CorruptStream, HugeDataLengthBreaksAtItsPage) {
  Bytes stream = SmallStream();
  const StreamReport whole = ReadStream(stream);
  const std::size_t page = whole.jobs[0].pages[0].offset;
  // Bytes 18 to 21 of the page header hold the data length; all ones make it 4294967295. Added to
  // an offset in 32 bits, such a length would wrap round to a smaller number, so the test makes
  // sure it is still seen as too long.
  for (std::size_t i = 18; i < 22; ++i) stream[page + i] = 0xFF;
  const StreamReport r = ReadStream(stream);
  ASSERT_TRUE(r.broken);
  // The break is placed at the page's header, not at its data or at the end of the stream.
  EXPECT_EQ(r.breakOffset, page);
  EXPECT_THAT(r.breakMessage, HasSubstr("4294967295 bytes runs past the end"));
}

}  // namespace
}  // namespace rh5k::decode
