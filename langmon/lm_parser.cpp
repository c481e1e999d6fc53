/*
 * Collects a print job's bytes in a StreamState and cuts them from the front into pieces that can
 * be sent one after another. LM_ParseCommandEx marks a piece through state and pending; pending
 * counts from the first byte of the buffer, so whatever lies ahead of a recognised text goes out
 * with it. After sending, LM_ConsumeBytes closes the gap and LM_PieceWritten moves the state on,
 * while LM_ContinuePage hands out the rest of a page too large for the buffer. The seen flags keep
 * the order: pages and the job end are looked for only after a header.
 */
#include "langmon/lm_parser.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "foundation/bytes.h"
#include "foundation/log.h"

namespace rh5k::langmon {

namespace {

// The stream is searched as a zero-terminated string: nothing after the first
// zero byte is seen.
std::size_t TextEnd(const StreamState& s) {
  const void* zero = std::memchr(s.buffer.data(), 0, s.fill);
  return zero ? static_cast<std::size_t>(static_cast<const BYTE*>(zero) - s.buffer.data()) : s.fill;
}

// The offset returned counts from the start of the buffer even when from is not zero, so it can
// serve directly as the start of another search. An empty needle counts as not found, because
// string_view would report a match at once.
std::optional<std::size_t> Find(const StreamState& s, std::size_t end, std::string_view needle,
                                std::size_t from = 0) {
  if (from > end || needle.empty()) return std::nullopt;
  const char* base = reinterpret_cast<const char*>(s.buffer.data());
  const std::string_view text(base, end);
  const std::size_t at = text.find(needle, from);
  if (at == std::string_view::npos) return std::nullopt;
  return at;
}

bool RecognisePage(StreamState& s, std::size_t textEnd) {
  const std::optional<std::size_t> start = Find(s, textEnd, rh5k::wire::kPageStartText);
  if (!start) return false;
  // A page behind the job's end belongs to the next job of the document
  // (manual duplex): the job end goes first, on its own.
  if (const auto eoj = Find(s, textEnd, rh5k::wire::kPjlEoj);
      eoj && *eoj < *start && Find(s, textEnd, rh5k::wire::kUel, *eoj))
    return false;
  const std::size_t record = *start;
  if (s.fill < record + rh5k::wire::kPageHeaderSize) {
    LOG_Print(1, "GDI page data lenght deficient! current=%zu need=%zu", s.fill,
              record + rh5k::wire::kPageHeaderSize);
    return false;
  }
  // The length is widened to 64 bits before the addition, so a huge value cannot wrap round to a
  // small end and pass the checks below.
  const std::uint64_t dataLen = rh5k::foundation::le::Read<std::uint32_t>(s.buffer, record + rh5k::wire::kOffDataLen);
  const std::uint64_t end = record + rh5k::wire::kPageHeaderSize + dataLen;
  // A record larger than the whole buffer could never be held at once: it is
  // cleared now and streamed as its bytes arrive.
  const bool oversize = end > s.buffer.size();
  if (!oversize && s.fill < end) {
    LOG_Print(1, "GDI page data lenght deficient! current=%zu need=%llu", s.fill,
              static_cast<unsigned long long>(end));
    return false;
  }
  LOG_Print(1, "GDI header and whole page data got");
  s.seen |= kSeenPage;
  s.state = kRasterImageCmd;
  s.pageDataLen = static_cast<std::size_t>(end);
  // With a buffer of 1000 bytes, fill 600 and end 2500, 600 bytes are pending now and pageDataLen
  // is 2500.
  s.pending = oversize ? s.fill : static_cast<std::size_t>(end);
  s.paperId = s.buffer[record + rh5k::wire::kOffPaper];
  // Later pages keep curTray as it stands, since the status checks may have moved it to another
  // tray in the meantime.
  if (s.pageCount == 0) s.curTray = s.buffer[record + rh5k::wire::kOffTray];
  ++s.pageCount;
  LOG_Print(1, "g_PageDataLen = %zu", s.pageDataLen);
  LOG_Print(1, "g_PaperId = %d", s.paperId);
  LOG_Print(1, "g_CurTray = %d", s.curTray);
  return true;
}

}  // namespace

std::size_t LM_AppendToBuffer(StreamState& s, const BYTE* data, std::size_t size) {
  // Testing for a full or unallocated buffer first also keeps the subtraction below from wrapping.
  if (!data || s.buffer.size() <= s.fill) return 0;
  const std::size_t take = std::min(size, s.buffer.size() - s.fill);
  std::memcpy(s.buffer.data() + s.fill, data, take);
  s.fill += take;
  return take;
}

void LM_ParsePJL(StreamState& s, std::string_view header) {
  if (header.find(kDuplexOn) != std::string_view::npos) {
    s.duplex = true;
    LOG_Print(1, "is duplex job");
  }
  if (header.find(kAutoSelectOn) != std::string_view::npos) {
    s.autoSelect = true;
    LOG_Print(1, "Auto select tray on");
  }
  if (header.find(kStoreJob) != std::string_view::npos) {
    s.storeJob = true;
    LOG_Print(1, "security job on");
  }
  const std::size_t key = header.find(kJobNameKey);
  if (key == std::string_view::npos) return;
  std::string_view rest = header.substr(key + kJobNameKey.size());
  std::size_t stop;
  if (!rest.empty() && rest.front() == '"') {
    rest.remove_prefix(1);
    stop = rest.find('"');
  } else {
    stop = rest.find('\r');
  }
  // Without a closing quote or carriage return, the whole rest of the header is taken as the name,
  // up to kMaxNameChars.
  if (stop == std::string_view::npos) stop = rest.size();
  s.jobName.assign(rest.substr(0, std::min(stop, kMaxNameChars)));
  LOG_Print(1, "job name is %s", s.jobName.c_str());
}

int LM_ParseCommandEx(StreamState& s) {
  const std::size_t textEnd = TextEnd(s);
  bool got = false;
  // The query is tried before anything else and leaves seen alone, so it is recognised at any
  // stage without disturbing the order of the job.
  if (const auto query = Find(s, textEnd, rh5k::wire::kCapabilityQuery)) {
    LOG_Print(1, "Capability_CMD got");
    s.state = kCapabilityCmd;
    s.pending = *query + rh5k::wire::kCapabilityQuery.size();
    got = true;
  }
  if (!got && !(s.seen & kSeenHeader)) {
    if (const auto lang = Find(s, textEnd, rh5k::wire::kEnterLanguageLine)) {
      LOG_Print(1, "PJL header got");
      s.seen |= kSeenHeader;
      s.state = kStartJobCmd;
      s.pending = *lang + rh5k::wire::kEnterLanguageLine.size();
      LM_ParsePJL(s, std::string_view(reinterpret_cast<const char*>(s.buffer.data()), s.pending));
      s.pageDataLen = 0;
      // A new job in the same document (manual duplex) has not ended yet.
      s.jobFinished = false;
      s.noteWritten = false;
      got = true;
    }
  }
  if (!got && (s.seen & kSeenHeader)) got = RecognisePage(s, textEnd);
  if (!got && (s.seen & kSeenHeader)) {
    if (const auto eoj = Find(s, textEnd, rh5k::wire::kPjlEoj)) {
      // The job end counts only once the kUel sequence behind it has arrived. Until then nothing
      // is marked, and the next call searches again with more data.
      if (const auto uel = Find(s, textEnd, rh5k::wire::kUel, *eoj + rh5k::wire::kPjlEoj.size())) {
        LOG_Print(1, "END_JOB_CMD got");
        s.seen |= kSeenJobEnd;
        s.state = kEndJobCmd;
        s.pending = *uel + rh5k::wire::kUel.size();
        got = true;
      }
    }
  }
  LOG_Print(1, "g_pIndex = %zu wait write buffer.", s.pending);
  if (!got) {
    LM_Sleep(kNoPieceWaitMs);
    return 0;
  }
  return 1;
}

bool LM_ContinuePage(StreamState& s) {
  if (s.state != kRasterImageDataCmd || s.pageDataLen == 0 || s.fill == 0) return false;
  // With fill 4096 and pageDataLen 1000, only 1000 bytes become pending; the other 3096 belong to
  // whatever follows the page.
  s.pending = std::min(s.fill, s.pageDataLen);
  return true;
}

void LM_ConsumeBytes(StreamState& s, std::size_t count) {
  count = std::min(count, s.fill);
  if (count == 0) return;
  // The ranges may overlap, which rules out memcpy. Only fill and pending are adjusted here;
  // pageDataLen stays as it is.
  std::memmove(s.buffer.data(), s.buffer.data() + count, s.fill - count);
  s.fill -= count;
  std::memset(s.buffer.data() + s.fill, 0, count);
  s.pending -= std::min(count, s.pending);
}

void LM_PieceWritten(StreamState& s) {
  if (s.state == kRasterImageCmd) {
    s.state = kRasterImageDataCmd;
  } else if (s.state == kEndJobCmd) {
    s.state = kDoneJobCmd;
    s.jobFinished = true;
    // Manual duplex puts a second whole job into the same document: let the
    // next header be recognised.
    s.seen = 0;
  }
}

}  // namespace rh5k::langmon
