/*
 * Cuts the byte stream of a connection into events. Push appends to one buffer and Next runs a
 * state machine over it: at a boundary the first bytes choose between a query, a page record and a
 * PJL block, and the page and block states carry on until their event is complete. Input that
 * stops short gives no event until more arrives, or a break once Finish has been called. The
 * header, pages and trailer of a job collect in job_ until TakeJobBytes fetches them. After a
 * break or the end of the stream the parser is stopped for good.
 */
#include "tools/emulator/stream_parser.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "foundation/bytes.h"

namespace rh5k::emulator {

namespace {

// Consumed bytes are dropped from the front of the buffer once this many pile up.
constexpr std::size_t kCompactBytes = 64 * 1024;

// Compares only as many bytes as both have, so a partial sequence counts as a match, and so does
// empty input. Callers check the size separately before they treat the sequence as complete.
bool IsPrefixOf(std::span<const std::uint8_t> have, std::string_view whole) {
  const std::size_t n = std::min(have.size(), whole.size());
  return std::equal(have.begin(), have.begin() + static_cast<std::ptrdiff_t>(n), whole.begin(),
                    [](std::uint8_t b, char c) { return b == static_cast<std::uint8_t>(c); });
}

std::string Hex(std::uint8_t b) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", b);
  return text;
}

// The value of "@PJL SET JOBNAME=", unquoted.
std::string JobNameOf(const std::vector<std::string>& lines) {
  // The first JOBNAME line counts. A quoted value ends at the next quote, so "A B" in quotes gives
  // A B; if the closing quote is missing, the rest of the line is taken.
  for (const auto& l : lines) {
    if (l.rfind(kPjlSetJobName, 0) != 0) continue;
    std::string_view v = std::string_view(l).substr(kPjlSetJobName.size());
    if (!v.empty() && v.front() == '"') {
      v.remove_prefix(1);
      v = v.substr(0, v.find('"'));
    }
    return std::string(v);
  }
  return {};
}

}  // namespace

void StreamParser::Push(std::span<const std::uint8_t> bytes) {
  // Erasing moves the unread rest to the front, so it waits until at least half the buffer is
  // consumed and the move costs no more than it frees. With 65536 bytes consumed, a buffer of
  // 100000 is compacted, one of 200000 is not.
  if (head_ >= kCompactBytes && head_ * 2 >= in_.size()) {
    in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(head_));
    head_ = 0;
  }
  in_.insert(in_.end(), bytes.begin(), bytes.end());
}

void StreamParser::Finish() { finished_ = true; }

// The view points into in_ and is valid only until the next Push.
std::span<const std::uint8_t> StreamParser::Avail() const {
  return std::span<const std::uint8_t>(in_).subspan(head_);
}

// n must not exceed what Avail holds. A null target discards the bytes. offset_ counts from the
// start of the connection and, unlike head_, is not set back when the buffer is compacted.
void StreamParser::Consume(std::size_t n, std::vector<std::uint8_t>* to) {
  const auto a = Avail().first(n);
  if (to) to->insert(to->end(), a.begin(), a.end());
  head_ += n;
  offset_ += n;
}

Event StreamParser::Make(EventKind kind, std::size_t offset, std::string text) const {
  Event e;
  e.kind = kind;
  e.offset = offset;
  e.text = std::move(text);
  return e;
}

// Stops the parser; the offset reported is that of the first byte not yet consumed.
std::optional<Event> StreamParser::Broken(std::string why) {
  mode_ = Mode::kStopped;
  return Make(EventKind::kBroken, offset_, std::move(why));
}

bool StreamParser::AddToJob(std::span<const std::uint8_t> bytes) {
  // Checked before anything is added, so a refusal leaves job_ as it was.
  if (job_.size() + bytes.size() > kMaxJobBytes) return false;
  job_.insert(job_.end(), bytes.begin(), bytes.end());
  return true;
}

std::vector<std::uint8_t> StreamParser::TakeJobBytes() {
  std::vector<std::uint8_t> out;
  out.swap(job_);
  return out;
}

// Looks ahead without consuming, so the session can hold a page before Next takes it. The answer
// is meaningful only at a boundary; inside a page or a PJL block it is kOther.
Ahead StreamParser::Peek() const {
  if (mode_ != Mode::kBoundary) return Ahead::kOther;
  const auto a = Avail();
  if (a.empty()) return finished_ ? Ahead::kOther : Ahead::kNeedMore;
  if (a[0] == static_cast<std::uint8_t>(kStatusQuery[0])) return Ahead::kQuery;
  if (IsPrefixOf(a, kPageStart)) {
    if (a.size() >= kPageStart.size()) return Ahead::kPage;
    return finished_ ? Ahead::kOther : Ahead::kNeedMore;
  }
  return Ahead::kOther;
}

// A state sets `again` when it made progress but has no event yet, for example after a page
// header. No event and no `again` means that more input is needed.
std::optional<Event> StreamParser::Next() {
  for (;;) {
    bool again = false;
    std::optional<Event> e;
    switch (mode_) {
      case Mode::kStopped:
        return std::nullopt;
      case Mode::kBoundary:
        e = AtBoundary(again);
        break;
      case Mode::kBlock:
        e = InBlock(again);
        break;
      case Mode::kPageData:
        e = InPageData();
        again = !e && pageLeft_ == 0;
        break;
    }
    if (e || !again) return e;
  }
}

std::optional<Event> StreamParser::AtBoundary(bool& again) {
  const auto a = Avail();
  if (a.empty()) {
    // An empty buffer is the regular end only after Finish; until then it just means waiting.
    if (!finished_) return std::nullopt;
    mode_ = Mode::kStopped;
    return Make(EventKind::kEnd, offset_);
  }
  if (a[0] == static_cast<std::uint8_t>(kStatusQuery[0])) {
    if (!IsPrefixOf(a, kStatusQuery)) return Broken("unknown command bytes");
    // Nothing is consumed until the whole query is there, so the next call starts again from the
    // same first byte.
    if (a.size() < kStatusQuery.size())
      return finished_ ? Broken("connection ends inside a status query") : std::nullopt;
    const std::size_t at = offset_;
    Consume(kStatusQuery.size(), nullptr);
    return Make(EventKind::kQuery, at);
  }
  if (a[0] == static_cast<std::uint8_t>(kCapabilityRequest[0])) {
    if (!IsPrefixOf(a, kCapabilityRequest)) return Broken("unknown command bytes");
    if (a.size() < kCapabilityRequest.size())
      return finished_ ? Broken("connection ends inside a configuration query") : std::nullopt;
    const std::size_t at = offset_;
    Consume(kCapabilityRequest.size(), nullptr);
    return Make(EventKind::kConfigQuery, at);
  }
  if (IsPrefixOf(a, kPageStart) && a.size() < kPageStart.size() && !finished_)
    return std::nullopt;  // ESC "E" may begin a page record or PJL
  // The fixed header is awaited as a whole, because all its fields are read at once.
  if (IsPrefixOf(a, kPageStart) && a.size() >= kPageStart.size()) {
    if (a.size() < kPageHeaderSize)
      return finished_ ? Broken("connection ends inside a page header") : std::nullopt;
    if (!inJob_) return Broken("page record outside a job");
    const auto h = a.first(kPageHeaderSize);
    page_ = {};
    page_.width = rh5k::foundation::le::Read<std::uint32_t>(h, kOffWidth);
    page_.height = rh5k::foundation::le::Read<std::uint32_t>(h, kOffHeight);
    page_.dataLen = rh5k::foundation::le::Read<std::uint32_t>(h, kOffDataLen);
    page_.paper = h[kOffPaper];
    page_.media = h[kOffMedia];
    page_.tray = h[kOffTray];
    page_.compression = h[kOffCompression];
    // The announced length is checked before any page data is taken, so an oversized page fails at
    // its header and not after megabytes of input.
    if (job_.size() + kPageHeaderSize + page_.dataLen > kMaxJobBytes)
      return Broken("page data of " + std::to_string(page_.dataLen) +
                    " bytes is more than the printer takes in one job");
    pageOffset_ = offset_;
    pageLeft_ = page_.dataLen;
    Consume(kPageHeaderSize, &job_);
    mode_ = Mode::kPageData;
    again = true;
    return std::nullopt;
  }
  if (a[0] == kEsc || a[0] == '@') {
    if (a[0] == kEsc && a.size() < 2)
      return finished_ ? Broken("connection ends inside an escape sequence") : std::nullopt;
    // Only checked here, not consumed: InBlock reads the same bytes again as the first part of the
    // block.
    if (a[0] == kEsc && !IsPrefixOf(a, kReset) && !IsPrefixOf(a, kUel))
      return Broken("unknown escape sequence");
    mode_ = Mode::kBlock;
    blockOffset_ = offset_;
    block_.clear();
    lines_.clear();
    blockReset_ = false;
    lastWasEoj_ = false;
    cancelPending_ = false;
    again = true;
    return std::nullopt;
  }
  return Broken("unexpected byte " + Hex(a[0]));
}

std::optional<Event> StreamParser::InPageData() {
  const auto a = Avail();
  // Page data moves to job_ as it arrives. Of 100000 bytes with 65536 available, 34464 remain and
  // no event comes yet. A page with no data completes on the first call.
  const std::size_t n = std::min(pageLeft_, a.size());
  Consume(n, &job_);
  pageLeft_ -= n;
  if (pageLeft_ == 0) {
    mode_ = Mode::kBoundary;
    Event e = Make(EventKind::kPage, pageOffset_);
    e.page = page_;
    return e;
  }
  if (finished_) return Broken("connection ends inside page data");
  return std::nullopt;
}

std::optional<Event> StreamParser::InBlock(bool& again) {
  const auto a = Avail();
  if (cancelPending_) {
    // The cancel sequence alone, or the start of a job header: the bytes after
    // it tell (a header goes on with a UEL and PJL lines).
    bool goesOn = false;
    if (a.empty() && !finished_) return std::nullopt;
    // A lone ESC does not yet tell a UEL from another sequence, so one more byte is awaited.
    if (!a.empty() && a[0] == kEsc && a.size() < 2 && !finished_) return std::nullopt;
    if (!a.empty()) goesOn = a[0] == '@' || (a.size() >= 2 && IsPrefixOf(a, kUel));
    cancelPending_ = false;
    // If PJL does follow, the code falls through with block_ and lines_ intact, so the cancel
    // lines become part of the new job's header.
    if (!goesOn) {
      mode_ = Mode::kBoundary;
      const bool wasInJob = inJob_;
      inJob_ = false;
      return Make(EventKind::kCancel, blockOffset_, wasInJob ? "in job" : "");
    }
  }
  if (a.empty()) return finished_ ? Broken("connection ends inside PJL") : std::nullopt;
  if (a[0] == kEsc) {
    if (a.size() < 2)
      return finished_ ? Broken("connection ends inside an escape sequence") : std::nullopt;
    if (IsPrefixOf(a, kReset)) {
      // A reset is accepted only as the very first thing in a block.
      if (!block_.empty()) return Broken("printer reset inside PJL");
      Consume(kReset.size(), &block_);
      blockReset_ = true;
      again = true;
      return std::nullopt;
    }
    if (!IsPrefixOf(a, kUel)) return Broken("unknown escape sequence");
    if (a.size() < kUel.size())
      return finished_ ? Broken("connection ends inside a UEL") : std::nullopt;
    Consume(kUel.size(), &block_);
    auto e = BlockUelDone();
    again = !e && mode_ == Mode::kBlock;
    return e;
  }
  // The search is bounded, so a line without an end breaks the stream at the limit instead of
  // filling the buffer.
  const std::size_t scan = std::min(a.size(), kMaxPjlLineBytes);
  const auto nl = std::find(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(scan), '\n');
  if (nl == a.begin() + static_cast<std::ptrdiff_t>(scan)) {
    if (scan == kMaxPjlLineBytes)
      return Broken("PJL line longer than " + std::to_string(kMaxPjlLineBytes) + " bytes");
    return finished_ ? Broken("connection ends inside a PJL line") : std::nullopt;
  }
  // Counts the line feed. For "@PJL EOJ" and CR LF, len is 10, raw[8] must be the CR, and the line
  // passed on is the first 8 characters.
  const std::size_t len = static_cast<std::size_t>(nl - a.begin()) + 1;
  const std::string raw(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(len));
  if (len < kCrLf.size() || raw[len - 2] != '\r' ||
      raw.find(static_cast<char>(kEsc)) != std::string::npos)
    return Broken("PJL line not ended by CR LF");
  if (raw.rfind(kPjl, 0) != 0) return Broken("not a PJL line");
  if (block_.size() + len > kMaxPjlBlockBytes) return Broken("PJL block too long");
  Consume(len, &block_);
  auto e = BlockLineDone(raw.substr(0, len - kCrLf.size()));
  again = !e && mode_ == Mode::kBlock;
  return e;
}

std::optional<Event> StreamParser::BlockLineDone(const std::string& line) {
  lines_.push_back(line);
  lastWasEoj_ = line == kPjlEoj;
  // Lines just pile up until the one that enters the printer language; it closes the header, and
  // what follows is read at a boundary again.
  if (line.rfind(kEnterLanguagePrefix, 0) != 0) return std::nullopt;
  const std::string language = line.substr(kEnterLanguagePrefix.size());
  if (language != kLanguageName) return Broken("enters language " + language + ", not OVGDI");
  if (inJob_) return Broken("job header inside a job");
  // Drops bytes of an earlier job that nobody fetched, so that the new job starts with its own
  // header.
  job_.clear();
  if (!AddToJob(block_)) return Broken("job header too long");
  inJob_ = true;
  mode_ = Mode::kBoundary;
  return Make(EventKind::kJobHeader, blockOffset_, JobNameOf(lines_));
}

std::optional<Event> StreamParser::BlockUelDone() {
  // A UEL ends the block only if there is something to end. One that opens a block, before any
  // line, returns no event and reading goes on.
  if (lastWasEoj_) {
    lastWasEoj_ = false;
    // A reset, then exactly the cancel line and the end-of-job line. Since a header can begin the
    // same way, the decision is left to InBlock, which looks at the bytes that follow.
    if (blockReset_ && lines_.size() == 2 && lines_[0] == kPjlCancel) {
      cancelPending_ = true;
      return std::nullopt;
    }
    mode_ = Mode::kBoundary;
    // Tested before the job trailer, which also ends in an end-of-job line; what sets this one
    // apart is the reset and the absence of other lines.
    if (blockReset_ && lines_.size() == 1) return Make(EventKind::kEndSequence, blockOffset_);
    if (inJob_) {
      inJob_ = false;
      // The trailer joins the job bytes before the event goes out, so they are complete when the
      // session takes them.
      if (!AddToJob(block_)) return Broken("job trailer too long");
      return Make(EventKind::kJobEnd, blockOffset_);
    }
    // PJL that ends a job that was never opened: nothing to print.
  } else if (blockReset_ || lines_.empty()) {
    return std::nullopt;
  }
  std::string text;
  // Several lines become one note, joined as "first; second".
  for (const auto& l : lines_) text += (text.empty() ? "" : "; ") + l;
  mode_ = Mode::kBoundary;
  return Make(EventKind::kNote, blockOffset_, text);
}

}  // namespace rh5k::emulator
