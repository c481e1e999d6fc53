// What a host sends an emulated printer, built with our own output code, and
// a reader of status replies written from the host's rules, so the tests
// check the emulator against the wire rather than against itself.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decode/stream_builder.h"

namespace rh5k::test {

inline constexpr std::string_view kQuery = std::string_view("\x0B\x05\x31\x00\xBF LM 06/08/10", 17);
inline constexpr std::string_view kCancel =
    "\x1B"
    "E"
    "\x1B"
    "%-12345X@PJL CANCEL\r\n@PJL EOJ\r\n"
    "\x1B"
    "%-12345X";
inline constexpr std::string_view kEndOfJob =
    "\x1B"
    "E"
    "\x1B"
    "%-12345X@PJL EOJ\r\n"
    "\x1B"
    "%-12345X";
inline constexpr std::string_view kQueueNote =
    "\x1B"
    "%-12345X@PJL SET SPOOLERJOB = 000\r\n"
    "\x1B"
    "%-12345X";

inline void Append(Bytes& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }
inline void Append(Bytes& out, const Bytes& b) { out.insert(out.end(), b.begin(), b.end()); }

// One job cut into the pieces the host sends one by one.
struct JobPieces {
  Bytes header;
  std::vector<Bytes> pages;
  Bytes trailer;
  Bytes Whole() const {
    Bytes out = header;
    for (const auto& p : pages) Append(out, p);
    Append(out, trailer);
    return out;
  }
};

inline JobPieces MakeJob(std::vector<TestPage> pages, rh5k::output::PrntJobInfo job = TestJob()) {
  JobPieces j;
  std::string document;
  EXPECT_EQ(rh5k::output::PJL_BuildStartJob(job, j.header, &document), 1);
  for (const auto& p : pages) {
    j.pages.emplace_back();
    EXPECT_EQ(rh5k::output::Prnt_WriteOneBandData(p.info, p.bits, j.pages.back()), 1);
  }
  job.pageCount = static_cast<std::uint32_t>(pages.size());
  EXPECT_EQ(rh5k::output::PJL_BuildCloseJob(job, document, j.trailer), 1);
  return j;
}

// Pages of mixed compression modes, a few hundred bytes each.
inline std::vector<TestPage> SomePages(std::size_t n) {
  std::vector<TestPage> pages;
  const std::uint32_t modes[] = {1, 3, 0, 2, 4};
  for (std::size_t i = 0; i < n; ++i)
    pages.push_back(MakePage(128 + 32 * static_cast<std::uint32_t>(i % 3), 96, modes[i % 5],
                             static_cast<std::uint32_t>(i + 1)));
  return pages;
}

// The host's order: a query before the header, before each page and before
// the job end, then the queue-length note.
inline Bytes Conversation(const JobPieces& job, bool queries = true) {
  Bytes out;
  auto q = [&] {
    if (queries) Append(out, kQuery);
  };
  q();
  Append(out, job.header);
  for (const auto& p : job.pages) {
    q();
    Append(out, p);
  }
  q();
  Append(out, job.trailer);
  Append(out, kQueueNote);
  return out;
}

// A status reply read the way the host reads it.
class ReplyReader {
 public:
  explicit ReplyReader(Bytes reply) : r_(std::move(reply)) {}
  bool Valid() const {
    if (r_.size() < 7 || U16(2) != 10) return false;
    const int n = static_cast<std::int16_t>(U16(4));
    return n >= 0 && r_.size() >= 6 + 8 * static_cast<std::size_t>(n);
  }
  std::size_t Entries() const { return static_cast<std::int16_t>(U16(4)); }
  // Value of tag at index, as the host's GetStatusValue yields it.
  std::optional<int> Value(int tag, std::size_t index = 0) const {
    for (std::size_t i = 0; i < Entries(); ++i) {
      const std::size_t at = 6 + 8 * i;
      if (static_cast<std::int16_t>(U16(at)) != tag) continue;
      const unsigned type = U16(at + 2), count = U16(at + 4);
      const auto data = static_cast<std::int16_t>(U16(at + 6));
      const std::size_t size = type == 3 ? 2 : type == 4 ? 4 : type == 1 || type == 2 ? 1 : 2;
      if (index >= count) return std::nullopt;
      if (size * count <= 2) return data;
      const std::size_t off = static_cast<std::uint16_t>(data) + index * size;
      if (off + size > r_.size()) return std::nullopt;
      if (type == 1) return r_[off];
      if (type == 3) return static_cast<std::int16_t>(U16(off));
      if (type == 4) return static_cast<int>(U16(off) | U16(off + 2) << 16);
      return std::nullopt;
    }
    return std::nullopt;
  }
  std::optional<std::string> Text(int tag) const {
    for (std::size_t i = 0; i < Entries(); ++i) {
      const std::size_t at = 6 + 8 * i;
      if (static_cast<std::int16_t>(U16(at)) != tag || U16(at + 2) != 2) continue;
      std::string s;
      for (std::size_t k = U16(at + 6); k < r_.size() && r_[k] != 0; ++k)
        s += static_cast<char>(r_[k]);
      return s;
    }
    return std::nullopt;
  }
  // Entries in count order (the host's tray count is 1 + highest tag-11 index).
  std::size_t Count(int tag) const {
    for (std::size_t i = 0; i < Entries(); ++i)
      if (static_cast<std::int16_t>(U16(6 + 8 * i)) == tag) return U16(6 + 8 * i + 4);
    return 0;
  }

 private:
  unsigned U16(std::size_t at) const { return at + 1 < r_.size() ? r_[at] | r_[at + 1] << 8 : 0; }
  Bytes r_;
};

}  // namespace rh5k::test
