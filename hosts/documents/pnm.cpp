// PBM, PGM and PPM (P1..P6), plain and raw. Every size is checked against the
// bytes present before anything is allocated, so a damaged header cannot ask
// for more memory than the file could fill.
#include <cstdint>
#include <limits>
#include <string>

#include "foundation/bits.h"
#include "hosts/documents/raster.h"

namespace rh5k::documents {
namespace {

constexpr std::uint32_t kMaxMaxval = 65535;
constexpr std::uint32_t kOneByteMaxval = 255;
constexpr std::uint8_t kBlack = 0;
constexpr std::uint8_t kWhite = 255;

// A fixed set of bytes, independent of the locale.
bool IsSpace(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// A cursor over bytes it does not own. pos_ must not pass the end: Peek and Skip do no checking,
// so callers test AtEnd or Remaining first.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> data) : data_(data) {}

  std::size_t Remaining() const { return data_.size() - pos_; }
  std::span<const std::uint8_t> Rest() const { return data_.subspan(pos_); }
  bool AtEnd() const { return pos_ >= data_.size(); }
  std::uint8_t Peek() const { return data_[pos_]; }
  void Skip(std::size_t count) { pos_ += count; }

  // Whitespace and '#' comments, which may stand between any two tokens.
  void SkipSeparators() {
    while (!AtEnd()) {
      if (IsSpace(Peek())) {
        ++pos_;
      } else if (Peek() == '#') {
        while (!AtEnd() && Peek() != '\n' && Peek() != '\r') ++pos_;
      } else {
        // Stops on the first byte of a token, or at the end of the data.
        break;
      }
    }
  }

  // A decimal number up to limit after separators.
  bool Number(std::uint32_t limit, std::uint32_t& value) {
    SkipSeparators();
    if (AtEnd() || !IsDigit(Peek())) return false;
    std::uint64_t result = 0;
    while (!AtEnd() && IsDigit(Peek())) {
      result = result * 10 + (Peek() - '0');
      // Checked after each digit, so even an endless string of digits cannot overflow the 64-bit
      // result. With limit 255, "256" fails at its last digit and value keeps its old content.
      if (result > limit) return false;
      ++pos_;
    }
    value = static_cast<std::uint32_t>(result);
    return true;
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

// Rounds to the nearest of 256 levels: 50 of 100 gives (12750 + 50) / 100 = 128. Needs a non-zero
// maxval and sample no larger than it; the largest product, 65535 * 255, fits in 32 bits.
std::uint8_t Scale(std::uint32_t sample, std::uint32_t maxval) {
  return static_cast<std::uint8_t>((sample * 255u + maxval / 2) / maxval);
}

}  // namespace

// A head of just two bytes is accepted, as there is no third byte to judge by. DecodePnm then
// fails on the missing width.
bool LooksLikePnm(std::span<const std::uint8_t> head) {
  return head.size() >= 2 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6' &&
         (head.size() == 2 || IsSpace(head[2]) || head[2] == '#');
}

bool DecodePnm(std::span<const std::uint8_t> data, Raster& out, std::string& error) {
  if (!LooksLikePnm(data)) {
    error = "not a PBM/PGM/PPM image";
    return false;
  }
  // 1 and 4 are bitmaps, 2 and 5 grey, 3 and 6 colour; the first of each pair is plain text, the
  // second raw.
  const int kind = data[1] - '0';
  const bool bitmap = kind == 1 || kind == 4;
  const bool plain = kind <= 3;
  const int channels = kind == 3 || kind == 6 ? 3 : 1;
  Reader reader(data);
  reader.Skip(2);

  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // Stays 1 for bitmaps, whose header has no such field.
  std::uint32_t maxval = 1;
  if (!reader.Number(kMaxImageDimension, width) || !reader.Number(kMaxImageDimension, height) || width == 0 ||
      height == 0) {
    error = "width and height must be numbers from 1 to " + std::to_string(kMaxImageDimension);
    return false;
  }
  if (!bitmap && (!reader.Number(kMaxMaxval, maxval) || maxval == 0)) {
    error = "the maximum sample value must be a number from 1 to " + std::to_string(kMaxMaxval);
    return false;
  }
  // Both sides are at most 2^20, so even with three channels the product fits easily in 64 bits.
  const std::uint64_t samples = std::uint64_t{width} * height * static_cast<std::uint64_t>(channels);
  if (samples > kMaxImageBytes) {
    error = "a " + std::to_string(width) + "x" + std::to_string(height) + " image is too large";
    return false;
  }
  const std::string declared = std::to_string(width) + "x" + std::to_string(height);

  // The fewest bytes the declared raster can take: raw sizes are exact;
  // plain bits may run together, plain numbers need a separator each.
  std::uint64_t needed = 0;
  if (kind == 4) {
    needed = BytesPerLine1bpp(std::uint64_t{width}) * height;
  } else if (!plain) {
    needed = samples * (maxval > kOneByteMaxval ? 2 : 1);
  } else {
    // Three plain grey samples take at least 5 bytes, three digits and two separators, while three
    // plain bits fit in 3. samples is at least 1 here, so the subtraction cannot wrap.
    needed = kind == 1 ? samples : 2 * samples - 1;
  }
  if (!plain) {
    // Exactly one whitespace byte ends a raw header.
    if (reader.AtEnd() || !IsSpace(reader.Peek())) {
      error = "the header must end in a single whitespace character";
      return false;
    }
    // Further whitespace must stay: a raw sample of value 10 looks just like a newline.
    reader.Skip(1);
  }
  // For raw kinds this makes the indexing below stay within the data. For plain kinds it is a
  // lower bound, so their loop still checks for the end at each sample.
  if (reader.Remaining() < needed) {
    error = "the header declares " + declared + " pixels, needing " + std::to_string(needed) +
            " bytes of samples, but only " + std::to_string(reader.Remaining()) + " follow";
    return false;
  }

  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(samples));
  if (kind == 4) {
    const std::size_t rowBytes = BytesPerLine1bpp(width);
    const auto raw = reader.Rest();
    for (std::size_t y = 0; y < height; ++y)
      for (std::size_t x = 0; x < width; ++x) {
        // Each row starts on a new byte and the leftmost pixel is the highest bit: x = 10 tests
        // 0x20 in the row's second byte. A set bit means black, the reverse of the grey samples.
        const bool black = raw[y * rowBytes + x / 8] & (0x80u >> (x % 8));
        pixels[y * width + x] = black ? kBlack : kWhite;
      }
  } else if (!plain) {
    const auto raw = reader.Rest();
    const bool wide = maxval > kOneByteMaxval;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      // Wide samples are stored high byte first: 0x01 0x2C is 300.
      const std::uint32_t sample = wide ? (std::uint32_t{raw[2 * i]} << 8) | raw[2 * i + 1] : raw[i];
      if (sample > maxval) {
        error = "sample " + std::to_string(sample) + " exceeds the maximum " + std::to_string(maxval);
        return false;
      }
      pixels[i] = Scale(sample, maxval);
    }
  } else {
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      std::uint32_t sample = 0;
      bool ok = false;
      // Bits are taken one character at a time, since Number would read "101" as a single value.
      if (kind == 1) {
        reader.SkipSeparators();
        ok = !reader.AtEnd() && (reader.Peek() == '0' || reader.Peek() == '1');
        if (ok) {
          sample = reader.Peek() - '0';
          reader.Skip(1);
        }
      } else {
        ok = reader.Number(maxval, sample);
      }
      if (!ok) {
        error = "sample " + std::to_string(i) + " of " + declared + " pixels is missing or out of range";
        return false;
      }
      pixels[i] = kind == 1 ? (sample ? kBlack : kWhite) : Scale(sample, maxval);
    }
  }

  // Reached only on success, so an error leaves the caller's raster as it was. The fresh Raster
  // also brings the default resolution, as nothing here reads one.
  out = Raster{};
  out.width = static_cast<int>(width);
  out.height = static_cast<int>(height);
  out.channels = channels;
  out.samples = std::move(pixels);
  return true;
}

}  // namespace rh5k::documents
