// Printer data streams and status replies built byte by byte for the tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

namespace lmtest {

// Builds the bytes the tests feed to the monitor: job header, page records and job end on the way
// to the printer, and status replies on the way back. A job is Header(), some Page() records and
// Trailer() in a row. ReplyBuilder collects entries and a tail of array bytes, and fixes the
// offsets between them only in Build(). All numbers are stored low byte first.
inline const std::string kUel = "\x1b%-12345X";

struct HeaderOptions {
  bool duplex = false;
  bool autoSelect = false;
  std::string jobName = "user:doc";
  std::string extra;  // more PJL lines before the language switch
};

inline std::string Header(const HeaderOptions& o = {}) {
  // The literal is split because E is a hex digit: written together, \x1bE would be read as one
  // escape. The header, each page and the job end all start with ESC E, so only the bytes after it
  // tell them apart.
  std::string h = "\x1b" "E" + kUel + "@PJL CANCEL\r\n@PJL EOJ\r\n" + kUel + kUel;
  h += "@PJL\r\n@PJL JOB NAME=\"1234\"\r\n@PJL SET TIMEOUT=30\r\n";
  h += "@PJL SET JOBNAME=\"" + o.jobName + "\"\r\n";
  h += std::string("@PJL SET AUTOSELECT=") + (o.autoSelect ? "ON" : "OFF") + "\r\n";
  h += std::string("@PJL SET DUPLEX=") + (o.duplex ? "ON" : "OFF") + "\r\n";
  h += o.extra;
  h += "@PJL ENTER LANGUAGE=OVGDI\r\n";
  return h;
}

// Writes v low byte first, so 4960 (0x1360) becomes 60 13 00 00. The string must already reach to
// at + 4.
inline void PutU32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i) & 0xFF);
}

// A page record: 34-byte header, then dataLen bytes of fill.
inline std::string Page(std::uint32_t dataLen, BYTE paper = 9, BYTE tray = 1, char fill = 'x') {
  std::string p(34, '\0');
  p[0] = '\x1b';
  p[1] = 'E';
  p.replace(2, 3, "GDI");
  PutU32(p, 6, 4960);
  PutU32(p, 10, 7008);
  // 620 is 4960 / 8.
  PutU32(p, 14, 620 * 7008);
  // The length counts the data only, so the whole record takes 34 + dataLen bytes.
  PutU32(p, 18, dataLen);
  p[26] = static_cast<char>(paper);
  p[27] = 0;
  p[28] = static_cast<char>(tray);
  p[30] = 1;
  p[31] = 1;
  p[33] = 1;
  return p + std::string(dataLen, fill);
}

inline std::string Trailer() {
  return "\x1b" "E" + kUel + "@PJL\r\n@PJL COMMENT doc\r\n@PJL COMMENT TOTAL,1,PAGES\r\n" +
         "@PJL SET TIMEOUT=5\r\n@PJL EOJ\r\n" + kUel;
}

// A status reply: entries (tag, type, count, data) and trailing bytes that
// array entries point into.
struct Entry {
  int tag, type, count, data;
};

class ReplyBuilder {
 public:
  ReplyBuilder& Add(int tag, int type, int count, int data) {
    entries_.push_back({tag, type, count, data});
    return *this;
  }
  // An entry whose values lie in the tail; offsets are fixed at Build().
  ReplyBuilder& AddArray(int tag, int type, const std::vector<int>& values) {
    const int size = type == 3 ? 2 : type == 4 ? 4 : 1;
    arrays_.push_back({entries_.size(), static_cast<int>(tail_.size())});
    entries_.push_back({tag, type, static_cast<int>(values.size()), 0});
    for (int v : values)
      for (int i = 0; i < size; ++i) tail_.push_back(static_cast<BYTE>(v >> (8 * i) & 0xFF));
    return *this;
  }
  ReplyBuilder& AddText(int tag, const std::string& text) {
    arrays_.push_back({entries_.size(), static_cast<int>(tail_.size())});
    // The count includes the closing zero byte: "user:doc" is stored as 9.
    entries_.push_back({tag, 2, static_cast<int>(text.size() + 1), 0});
    tail_.insert(tail_.end(), text.begin(), text.end());
    tail_.push_back(0);
    return *this;
  }
  // Puts out the fixed 6 bytes, 8 bytes for each entry and then the tail. With three entries the
  // tail starts at 6 + 24 = 30. It changes no member, so one builder can be built repeatedly and
  // extended in between.
  std::vector<BYTE> Build() const {
    std::vector<BYTE> r;
    auto put16 = [&r](int v) {
      r.push_back(static_cast<BYTE>(v & 0xFF));
      r.push_back(static_cast<BYTE>(v >> 8 & 0xFF));
    };
    put16(0);
    put16(10);
    put16(static_cast<int>(entries_.size()));
    const int tailStart = 6 + 8 * static_cast<int>(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      // Works on a copy, as the offset holds only for the present number of entries and would be
      // wrong after another Add().
      Entry e = entries_[i];
      for (const auto& [index, offset] : arrays_)
        if (index == i) e.data = tailStart + offset;
      put16(e.tag);
      put16(e.type);
      put16(e.count);
      put16(e.data);
    }
    r.insert(r.end(), tail_.begin(), tail_.end());
    return r;
  }

 private:
  std::vector<Entry> entries_;
  std::vector<std::pair<std::size_t, int>> arrays_;
  std::vector<BYTE> tail_;
};

// Trays 0..2 with the given papers, all loaded and closed.
inline ReplyBuilder Trays(int manual, int tray1, int tray2) {
  ReplyBuilder b;
  b.AddArray(11, 3, {manual, tray1, tray2});
  b.AddArray(12, 3, {10, 10, 10});
  b.AddArray(10, 3, {0, 0, 0});
  return b;
}

}  // namespace lmtest
