// Cutting the stream into pieces: header, page records, job end, capability
// query, and what the header tells about the job.
#include <gtest/gtest.h>

#include <string>

#include "langmon/lm_parser.h"
#include "langmon/lm_state.h"
#include "tests/langmon/stream_builder.h"

namespace {

using namespace lmtest;

// Feeds built byte streams to the langmon parser and checks which piece it cuts off the front of
// the buffer. Put() appends bytes to s_, LM_ParseCommandEx() returns 1 once a whole piece is there
// and leaves its kind in state and its length in pending, and LM_ConsumeBytes() has to take those
// bytes out before the next parse. What the header and earlier pages set stays in s_, so the
// result for a later piece depends on what was cut before it. Header text is also given to
// LM_ParsePJL() directly, without a stream.
class LmParser : public ::testing::Test {
 protected:
  void SetUp() override {
    rh5k::langmon::LM_SetClockForTesting([](DWORD) {}, [] { return DWORD{0}; });
    s_ = rh5k::langmon::StreamState{};
    // The fresh state above drops the old buffer, so its 65536 bytes are set up again before the
    // first Put().
    s_.buffer.assign(1 << 16, 0);
    s_.state = rh5k::langmon::kStartJobCmd;
  }
  void TearDown() override { rh5k::langmon::LM_SetClockForTesting({}, {}); }
  void Put(const std::string& bytes) {
    rh5k::langmon::LM_AppendToBuffer(s_, reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
  }
  rh5k::langmon::StreamState s_;
};

TEST_F(LmParser, PiecesAreRecognisedOnlyWhenWhole) {
  const std::string header = Header();
  const std::string page = Page(100, 9, 2);
  const std::string trailer = Trailer();
  struct Case {
    const char* what;
    std::string before;  // already cut: sets the seen flags
    std::string data;
    int expect;
    int state;
    std::size_t pending;
  };
  const std::string query = std::string("\x1b%-12345X@PJL\r\n@PJL INFO CONFIG\r\n\x1b%-12345X");
  // pending also counts bytes in front of the piece: the query behind "xx" gives query.size() + 2.
  // The ESC E after the whole header is not counted, as it belongs to the next piece.
  const Case cases[] = {
      {"header without its last byte", "", header.substr(0, header.size() - 1), 0, 0, 0},
      {"whole header", "", header + "\x1b" "E", 1, rh5k::langmon::kStartJobCmd, header.size()},
      {"page header cut short", header, page.substr(0, 20), 0, 0, 0},
      {"page data one byte short", header, page.substr(0, page.size() - 1), 0, 0, 0},
      {"whole page", header, page + trailer, 1, rh5k::langmon::kRasterImageCmd, page.size()},
      {"job end", header, trailer, 1, rh5k::langmon::kEndJobCmd, trailer.size()},
      {"job end before its UEL", header, trailer.substr(0, trailer.size() - 2), 0, 0, 0},
      {"capability query", "", "xx" + query, 1, rh5k::langmon::kCapabilityCmd, query.size() + 2},
      {"pages before any header", "", page, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row needs an empty buffer and no header seen yet; otherwise the last row's page would
    // follow a header from an earlier row and be accepted.
    SetUp();
    if (!c.before.empty()) {
      Put(c.before);
      ASSERT_EQ(rh5k::langmon::LM_ParseCommandEx(s_), 1);
      rh5k::langmon::LM_ConsumeBytes(s_, s_.pending);
      // Clears the kind left by the header, so the check below cannot pass on an old value.
      s_.state = 0;
    }
    Put(c.data);
    ASSERT_EQ(rh5k::langmon::LM_ParseCommandEx(s_), c.expect);
    if (c.expect) {
      EXPECT_EQ(s_.state, c.state);
      EXPECT_EQ(s_.pending, c.pending);
    }
  }
}

TEST_F(LmParser, PageRecordGivesPaperTrayAndCount) {
  Put(Header());
  ASSERT_EQ(rh5k::langmon::LM_ParseCommandEx(s_), 1);
  rh5k::langmon::LM_ConsumeBytes(s_, s_.pending);
  Put(Page(5, 130, 2) + Page(7, 9, 1));
  ASSERT_EQ(rh5k::langmon::LM_ParseCommandEx(s_), 1);
  EXPECT_EQ(s_.paperId, 130);
  EXPECT_EQ(s_.curTray, 2);
  // The length covers the whole record: 34 header bytes plus 5 data bytes.
  EXPECT_EQ(s_.pageDataLen, 39u);
  rh5k::langmon::LM_ConsumeBytes(s_, s_.pending);
  ASSERT_EQ(rh5k::langmon::LM_ParseCommandEx(s_), 1);
  EXPECT_EQ(s_.paperId, 9);
  EXPECT_EQ(s_.curTray, 2) << "only the first page sets the tray";
  EXPECT_EQ(s_.pageCount, 2u);
}

TEST_F(LmParser, SearchStopsAtTheFirstZeroByte) {
  // The explicit length 5 keeps the zero byte in the string; without it the literal would end at
  // "junk" and the header would be found.
  Put(std::string("junk\0", 5) + Header());
  EXPECT_EQ(rh5k::langmon::LM_ParseCommandEx(s_), 0);
}

TEST_F(LmParser, HeaderTextSetsJobFlagsAndName) {
  struct Case {
    std::string text;
    bool duplex, autoSelect, store;
    std::string name;
  };
  // A quoted name ends at its closing quote, so "a b" loses the text after it, while an unquoted
  // one runs to the end of the line. A name of 300 characters is cut to 259.
  const Case cases[] = {
      {"@PJL SET JOBNAME=\"alice:report\"\r\n@PJL SET DUPLEX=ON\r\n", true, false, false,
       "alice:report"},
      {"@PJL SET JOBNAME=plain name\r\n@PJL SET AUTOSELECT=ON\r\n", false, true, false,
       "plain name"},
      {"@PJL SET TYPE=STOREPRN\r\n@PJL SET JOBNAME=\"a b\" rest\r\n", false, false, true, "a b"},
      {"@PJL SET DUPLEX=OFF\r\n", false, false, false, ""},
      {"@PJL SET JOBNAME=\"" + std::string(300, 'n') + "\"\r\n", false, false, false,
       std::string(259, 'n')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    rh5k::langmon::StreamState s;
    rh5k::langmon::LM_ParsePJL(s, c.text);
    EXPECT_EQ(s.duplex, c.duplex);
    EXPECT_EQ(s.autoSelect, c.autoSelect);
    EXPECT_EQ(s.storeJob, c.store);
    EXPECT_EQ(s.jobName, c.name);
  }
}

}  // namespace
