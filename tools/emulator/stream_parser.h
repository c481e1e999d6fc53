// Cuts the bytes of one connection into what the printer acts on: status
// queries, job headers, page records, job trailers, and the host's cancel and
// end sequences. Pure and fed in chunks of any size; the lengths in the page
// records say where each page ends, so page data is never searched for
// queries or sequences.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "wire/capability.h"
#include "wire/status.h"
#include "wire/stream.h"

namespace rh5k::emulator {

// The stream's layout is the wire's; the emulator names it as its own.
using namespace rh5k::wire;

// ---- Limits the printer sets itself ------------------------------------------------
inline constexpr std::size_t kMaxPjlLineBytes = 4096;
inline constexpr std::size_t kMaxPjlBlockBytes = 256 * 1024;
inline constexpr std::size_t kMaxJobBytes = std::size_t{512} << 20;

struct PageFields {
  std::uint32_t width = 0, height = 0, dataLen = 0;
  std::uint8_t paper = 0, media = 0, tray = 0, compression = 0;
};

enum class EventKind {
  kQuery,        // a status query: answer it
  kConfigQuery,  // the configuration query of the USB port: answer it
  kJobHeader,    // text: the job's JOBNAME value
  kPage,         // a whole page record; page holds its header fields
  kJobEnd,       // the job trailer
  kCancel,       // the host's cancel sequence
  kEndSequence,  // the host's end of a job the printer cancelled
  kNote,         // other PJL between UELs (queue length, capability query); text: its lines
  kBroken,       // bytes that are none of the above; text: why. Nothing follows.
  kEnd,          // the connection ended on a piece boundary (InJob tells whether
                 // inside a job). Nothing follows.
};

struct Event {
  EventKind kind = EventKind::kEnd;
  std::size_t offset = 0;  // of the first byte, from the start of the connection
  PageFields page;
  std::string text;
};

// What the next bytes begin, at a piece boundary.
enum class Ahead { kNeedMore, kQuery, kPage, kOther };

class StreamParser {
 public:
  void Push(std::span<const std::uint8_t> bytes);
  // No more bytes will come.
  void Finish();
  // The next complete event, or nothing until more bytes are pushed.
  std::optional<Event> Next();
  Ahead Peek() const;
  // A job header was taken and its trailer (or a cancel) not yet.
  bool InJob() const { return inJob_; }
  // The bytes of the current (or just ended) job: header, page records,
  // trailer, without queries or the host's own sequences.
  std::vector<std::uint8_t> TakeJobBytes();
  // The same, left in place (the header, right after its event).
  const std::vector<std::uint8_t>& JobBytes() const { return job_; }
  std::size_t Buffered() const { return in_.size() - head_; }

 private:
  enum class Mode { kBoundary, kBlock, kPageData, kStopped };
  std::span<const std::uint8_t> Avail() const;
  void Consume(std::size_t n, std::vector<std::uint8_t>* to);
  std::optional<Event> Broken(std::string why);
  std::optional<Event> AtBoundary(bool& again);
  std::optional<Event> InBlock(bool& again);
  std::optional<Event> InPageData();
  std::optional<Event> BlockLineDone(const std::string& line);
  std::optional<Event> BlockUelDone();
  Event Make(EventKind kind, std::size_t offset, std::string text = {}) const;
  bool AddToJob(std::span<const std::uint8_t> bytes);

  std::vector<std::uint8_t> in_;
  std::size_t head_ = 0;
  std::size_t offset_ = 0;  // connection offset of in_[head_]
  bool finished_ = false;
  Mode mode_ = Mode::kBoundary;
  bool inJob_ = false;
  std::vector<std::uint8_t> job_;

  // The PJL block being read.
  std::size_t blockOffset_ = 0;
  std::vector<std::uint8_t> block_;
  std::vector<std::string> lines_;
  bool blockReset_ = false;
  bool lastWasEoj_ = false;
  bool cancelPending_ = false;  // the block so far is the cancel sequence

  // The page record being read.
  std::size_t pageOffset_ = 0;
  std::size_t pageLeft_ = 0;
  PageFields page_;
};

}  // namespace rh5k::emulator
