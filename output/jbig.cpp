#include "output/jbig.h"

// JBIG-KIT's header declares C functions without a C++ guard.
extern "C" {
#include <jbig.h>
}

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/bits.h"
#include "foundation/log.h"

namespace rh5k::output {

namespace {

constexpr int kPlanes = 1;
constexpr int kLayers = 0;       // D: no resolution reduction
constexpr int kLowestLayer = 0;  // DL
constexpr int kHighestLayer = 0; // DH
constexpr int kAtMaxX = 0;       // MX: no adaptive-template moves
constexpr int kAtMaxY = 0;       // MY

std::mutex& CompressorMutex() {
  static std::mutex mutex;
  return mutex;
}

// The encoder's output callback: copies each piece behind the previous ones
// while it fits; once a piece does not, everything after it is dropped.
struct BoundedOutput {
  std::span<std::uint8_t> dest;
  std::size_t count = 0;
  std::size_t pieces = 0;
  bool overflow = false;

  static void Put(unsigned char* start, std::size_t len, void* self) {
    auto& out = *static_cast<BoundedOutput*>(self);
    ++out.pieces;
    if (out.overflow) return;
    if (len > out.dest.size() - out.count) {
      out.overflow = true;
      return;
    }
    if (len > 0) std::memcpy(out.dest.data() + out.count, start, len);
    out.count += len;
  }
};

// Frees all encoder memory however the encoding ends.
class Encoder {
 public:
  Encoder(std::uint32_t width, std::uint32_t height, unsigned char* plane, BoundedOutput& out) {
    planes_[0] = plane;
    jbg_enc_init(&state_, width, height, kPlanes, planes_, &BoundedOutput::Put, &out);
  }
  ~Encoder() { jbg_enc_free(&state_); }
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;
  jbg_enc_state* get() { return &state_; }

 private:
  unsigned char* planes_[kPlanes] = {};
  jbg_enc_state state_{};
};

// Blank pages (the red image of a page without red, an empty page) code to
// the same entity every time: the last few are kept by size and options and
// copied instead of coded again. Guarded by the compressor's mutex.
struct BlankEntity {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int order = 0;
  int options = 0;
  std::vector<std::uint8_t> bytes;
};
constexpr std::size_t kBlankEntities = 4;

std::vector<BlankEntity>& BlankEntities() {
  static std::vector<BlankEntity> entities;
  return entities;
}

bool AllWhite(std::span<const std::uint8_t> bits) {
  constexpr std::size_t kChunk = 4096;
  static const std::uint8_t zeros[kChunk] = {};
  for (std::size_t at = 0; at < bits.size(); at += kChunk) {
    const std::size_t n = std::min(kChunk, bits.size() - at);
    if (std::memcmp(bits.data() + at, zeros, n) != 0) return false;
  }
  return true;
}

}  // namespace

const char* JbigStatusText(JbigStatus status) {
  switch (status) {
    case JbigStatus::kOk: return "ok";
    case JbigStatus::kBadInput: return "page has no size or too few bits";
    case JbigStatus::kTooLarge: return "compressed page larger than its buffer";
    case JbigStatus::kNoOutput: return "encoder produced no data";
  }
  return "unknown";
}

CompressorLock::CompressorLock() : lock_(CompressorMutex(), std::try_to_lock) {
  if (!lock_.owns_lock()) {
    LOG_Print(1, "In Using...");
    lock_.lock();
  }
}

CompressorLock::~CompressorLock() = default;

JbigResult JBIG_EncodePage(std::uint32_t width, std::uint32_t height,
                           std::span<const std::uint8_t> bits, std::span<std::uint8_t> dest,
                           int order, int options) {
  LOG_FUNCTION();
  JbigResult result;
  const std::size_t lineBytes = BytesPerLine1bpp(std::size_t{width});
  const std::size_t pageBytes = lineBytes * height;
  if (width == 0 || height == 0 || bits.size() < pageBytes) {
    LOG_Print(kLogLevelError, "bad page %u x %u, %zu bytes", width, height, bits.size());
    return result;
  }

  // JBIG-KIT clears the padding bits of each line in place when the width is
  // not a whole number of bytes; the caller's page stays untouched.
  std::vector<std::uint8_t> padded;
  unsigned char* plane = nullptr;
  if (width % kBitsPerByte != 0) {
    padded.assign(bits.begin(), bits.begin() + static_cast<std::ptrdiff_t>(pageBytes));
    plane = padded.data();
  } else {
    // With one layer and whole bytes the encoder only reads the plane.
    plane = const_cast<unsigned char*>(bits.data());
  }

  CompressorLock busy;
  BoundedOutput out{dest};
  const int useOrder = (order >= 0 && order <= kJbigMaxOrder) ? order : kJbigDefaultOrder;
  const int useOptions = options >= 0 ? options : kJbigDefaultOptions;
  const bool blank = AllWhite(bits.first(pageBytes));
  std::vector<BlankEntity>& blanks = BlankEntities();
  const auto known = std::find_if(blanks.begin(), blanks.end(), [&](const BlankEntity& e) {
    return e.width == width && e.height == height && e.order == useOrder && e.options == useOptions;
  });
  if (blank && known != blanks.end()) {
    BoundedOutput::Put(known->bytes.data(), known->bytes.size(), &out);
  } else {
    Encoder encoder(width, height, plane, out);
    jbg_enc_layers(encoder.get(), kLayers);
    jbg_enc_lrange(encoder.get(), kLowestLayer, kHighestLayer);
    jbg_enc_options(encoder.get(), useOrder, useOptions, height, kAtMaxX, kAtMaxY);
    jbg_enc_out(encoder.get());
  }
  if (blank && known == blanks.end() && !out.overflow && out.count > 0) {
    if (blanks.size() == kBlankEntities) blanks.erase(blanks.begin());
    blanks.push_back({width, height, useOrder, useOptions, {dest.begin(), dest.begin() + out.count}});
  }
  result.pieces = out.pieces;
  if (out.overflow) {
    result.status = JbigStatus::kTooLarge;
    LOG_Print(kLogLevelError, "JBIG data exceeds %zu bytes", dest.size());
    return result;
  }
  if (out.count == 0) {
    result.status = JbigStatus::kNoOutput;
    return result;
  }
  result.status = JbigStatus::kOk;
  result.bytes = out.count;
  LOG_Print(1, "JBIG %u x %u: %zu bytes in %zu pieces", width, height, out.count, out.pieces);
  return result;
}

}  // namespace rh5k::output
