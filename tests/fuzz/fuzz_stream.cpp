// Any bytes as a printer data stream: the reader must stay inside them, hand
// out only whole pages of the size their header states, and report a break
// inside the input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "tools/decode/stream_reader.h"

namespace {

[[noreturn]] void Violated(const char* what, int line) {
  std::fprintf(stderr, "fuzz_stream: line %d: %s\n", line, what);
  std::abort();
}
#define Check(ok) ((ok) ? void() : Violated(#ok, __LINE__))

// Small enough that a hostile header cannot make one input take seconds.
constexpr std::size_t kMaxPageBytes = std::size_t{1} << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input =
      size == 0 ? std::span<const std::uint8_t>() : std::span<const std::uint8_t>(data, size);
  rh5k::decode::ReadOptions options;
  options.maxPageBytes = kMaxPageBytes;
  std::size_t delivered = 0;
  const auto report = rh5k::decode::ReadStream(
      input, options,
      [&](const rh5k::decode::JobReport&, const rh5k::decode::PageReport& page,
          std::span<const std::uint8_t> bits) {
        Check(page.decoded);
        Check(bits.size() == (std::size_t{page.width} + 7) / 8 * page.height);
        Check(bits.size() <= kMaxPageBytes);
        ++delivered;
      });

  Check(report.size == size);
  Check(report.breakOffset <= size);
  Check(report.broken || !report.jobs.empty());
  std::size_t decoded = 0, last = 0;
  for (const auto& job : report.jobs) {
    Check(job.offset <= size);
    for (const auto& page : job.pages) {
      Check(page.offset >= last);
      Check(page.dataOffset == page.offset + 34);
      Check(page.dataOffset + page.dataLen <= size);
      last = page.dataOffset + page.dataLen;
      if (page.decoded) ++decoded;
    }
  }
  Check(decoded == delivered);
  return 0;
}
