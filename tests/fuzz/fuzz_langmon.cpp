// Any bytes as a spooler stream for the monitor's parser and as a printer's
// status reply: the parser must only clear pieces it holds and never stall
// with room left, the evaluation must stay inside the reply and keep its
// list within bounds. Input: two bytes giving the stream length (little
// endian), the stream, then the reply; the stream is fed in chunks whose
// sizes come from its own bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "langmon/lm_parser.h"
#include "langmon/lm_state.h"
#include "langmon/lm_status.h"

namespace {

[[noreturn]] void Violated(const char* what, int line) {
  std::fprintf(stderr, "fuzz_langmon: line %d: %s\n", line, what);
  std::abort();
}
#define Check(ok) ((ok) ? void() : Violated(#ok, __LINE__))

// Small enough that every input runs fast; the parser only sees the capacity.
constexpr std::size_t kBufferBytes = 1 << 14;
constexpr std::size_t kReplyBytes = 512;

void FeedStream(std::span<const std::uint8_t> stream) {
  lm::StreamState s;
  s.buffer.assign(kBufferBytes, 0);
  s.state = lm::kStartJobCmd;
  std::size_t fed = 0, sent = 0;
  while (fed < stream.size()) {
    const std::size_t chunk = 1 + stream[fed] % 97;
    const std::size_t take = lm::LM_AppendToBuffer(s, stream.data() + fed,
                                                   std::min(chunk, stream.size() - fed));
    fed += take;
    for (;;) {
      if (s.pending == 0 && !lm::LM_ContinuePage(s) && !lm::LM_ParseCommandEx(s)) break;
      Check(s.pending > 0 && s.pending <= s.fill);
      const std::size_t piece = s.pageDataLen ? std::min(s.pending, s.pageDataLen) : s.pending;
      s.pageDataLen -= std::min(piece, s.pageDataLen);
      lm::LM_ConsumeBytes(s, piece);
      sent += piece;
      if (s.state == lm::kRasterImageCmd || s.pending == 0) lm::LM_PieceWritten(s);
    }
    Check(sent + s.fill == fed);
    if (take == 0) {
      // Full and nothing to cut: the monitor drops such a buffer.
      Check(s.fill == s.buffer.size());
      s.fill = 0;
    }
  }
}

void EvaluateReply(std::span<const std::uint8_t> reply) {
  lm::StatusState st;
  lm::StreamState s;
  s.paperId = reply.empty() ? 0 : reply[0];
  s.curTray = reply.size() > 1 ? reply[1] : 0;
  s.autoSelect = reply.size() > 2 && (reply[2] & 1);
  s.jobName = "user:doc";
  for (int state : {lm::kStartJobCmd, lm::kRasterImageCmd, lm::kRasterImageDataCmd,
                    lm::kEndJobCmd, lm::kCapabilityCmd}) {
    s.state = state;
    std::string text;
    const int count = lm::LM_ParseStatus(st, s, reply, text);
    Check(count >= 0);
    Check(text.size() <= 259);
    Check(st.trayCount <= 6);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lm::LM_SetClockForTesting([](DWORD) {}, [] { return DWORD{0}; });
  if (size < 2) return 0;
  const std::size_t streamLen = std::min<std::size_t>(data[0] | data[1] << 8, size - 2);
  const std::span<const std::uint8_t> rest(data + 2, size - 2);
  FeedStream(rest.subspan(0, streamLen));
  const auto reply = rest.subspan(streamLen);
  EvaluateReply(reply.subspan(0, std::min(reply.size(), kReplyBytes)));
  return 0;
}
