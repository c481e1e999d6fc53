// One page as one JBIG (ITU-T T.82) bi-level image entity, coded by JBIG-KIT:
// one plane, one resolution layer, the whole page as a single stripe, no
// adaptive-template moves. Only one page is compressed at a time in the
// process (several jobs may share one spooler process).
#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>

namespace rh5k::output {

// JBIG-KIT's own defaults, used when the device instance's values are out of range.
inline constexpr int kJbigDefaultOrder = 3;     // ILEAVE | SMID
inline constexpr int kJbigDefaultOptions = 28;  // TPDON | TPBON | DPON
inline constexpr int kJbigMaxOrder = 15;

enum class JbigStatus {
  kOk,
  kBadInput,      // zero width or height, or fewer bits than the page needs
  kTooLarge,      // the entity would not fit the destination
  kNoOutput,      // the encoder produced nothing
};
const char* JbigStatusText(JbigStatus status);

struct JbigResult {
  JbigStatus status = JbigStatus::kBadInput;
  std::size_t bytes = 0;   // written to the destination; 0 unless kOk
  std::size_t pieces = 0;  // output callback calls
};

// Encodes a page of width x height pixels (lines of (width + 7) / 8 bytes, most
// significant bit leftmost, 1 = black) into dest. dest.size() is the bound: a
// page whose entity would exceed it fails with kTooLarge and nothing is ever
// written past the bound. order 0..15 and options >= 0 go into the entity,
// other values fall back to JBIG-KIT's defaults. Waits for the process-wide
// compressor.
JbigResult JBIG_EncodePage(std::uint32_t width, std::uint32_t height,
                           std::span<const std::uint8_t> bits, std::span<std::uint8_t> dest,
                           int order, int options);

// Holds the process-wide compressor for one compression; logs "In Using..."
// when it has to wait for another one.
class CompressorLock {
 public:
  CompressorLock();
  ~CompressorLock();
  CompressorLock(const CompressorLock&) = delete;
  CompressorLock& operator=(const CompressorLock&) = delete;

 private:
  std::unique_lock<std::mutex> lock_;
};

}  // namespace rh5k::output
