/*
 * Converts a watermark request to and from its fixed little-endian block. The block starts with
 * the entry in the form WM_EncodeEntry gives it, goes on with eight 32-bit numbers and ends with
 * the file name in UTF-16LE. Both directions share one table of offsets, so a changed offset moves
 * the reader and the writer together. Neither checks the numbers' ranges.
 */
#include "imaging/wm_request.h"

#include <algorithm>

#include "foundation/bytes.h"
#include "imaging/wm_text.h"
#include "platform/text.h"

namespace {

constexpr std::size_t kOffWidth = 1784;
constexpr std::size_t kOffHeight = 1788;
constexpr std::size_t kOffDstScale = 1792;
constexpr std::size_t kOffPageDensity = 1796;
constexpr std::size_t kOffMaxPageDensity = 1800;
constexpr std::size_t kOffTextScale = 1804;
constexpr std::size_t kOffTableW = 1808;
constexpr std::size_t kOffTableH = 1812;
constexpr std::size_t kOffFileName = 1816;
constexpr std::size_t kUnitBytes = 2;
// Ties the table to the entry's size: eight numbers of 4 bytes follow 1784, which puts the file
// name at 1816.
static_assert(kOffWidth == kTyWMBytes);
// The name fills the rest exactly: 1816 + 260 x 2 = 2336.
static_assert(kOffFileName + kOrvWMFileNameUnits * kUnitBytes == kOrvWMBytes);

namespace le = rh5k::foundation::le;

}  // namespace

std::array<std::uint8_t, kOrvWMBytes> EncodeOrvWM(const OrvWM& request) {
  // The zeroes end the file name, for which no terminator is written.
  std::array<std::uint8_t, kOrvWMBytes> bytes{};
  const std::array<std::uint8_t, kTyWMBytes> entry = WM_EncodeEntry(request.wm);
  std::copy(entry.begin(), entry.end(), bytes.begin());
  le::Write<std::int32_t>(bytes, kOffWidth, request.nWidth);
  le::Write<std::int32_t>(bytes, kOffHeight, request.nHeight);
  le::Write<std::int32_t>(bytes, kOffDstScale, request.nDstScale);
  le::Write<std::int32_t>(bytes, kOffPageDensity, request.nPageDensity);
  le::Write<std::int32_t>(bytes, kOffMaxPageDensity, request.nMaxPageDensity);
  le::Write<std::int32_t>(bytes, kOffTextScale, request.fTextScale);
  le::Write<std::int32_t>(bytes, kOffTableW, request.nTableW);
  le::Write<std::int32_t>(bytes, kOffTableH, request.nTableH);
  std::string name;
  // Cut to 259 units before conversion, which bounds the copy loop below to 518 bytes and leaves
  // the last unit zero.
  rh5k::platform::text::AppendAsUtf16Le(
      name, rh5k::imaging::wm::CutUnits(request.wmFileName, kOrvWMFileNameUnits - 1));
  for (std::size_t i = 0; i < name.size(); ++i)
    bytes[kOffFileName + i] = static_cast<std::uint8_t>(name[i]);
  return bytes;
}

OrvWM DecodeOrvWM(std::span<const std::uint8_t, kOrvWMBytes> bytes) {
  OrvWM request;
  request.wm = WM_DecodeEntry(bytes.first<kTyWMBytes>());
  request.nWidth = le::Read<std::int32_t>(bytes, kOffWidth);
  request.nHeight = le::Read<std::int32_t>(bytes, kOffHeight);
  request.nDstScale = le::Read<std::int32_t>(bytes, kOffDstScale);
  request.nPageDensity = le::Read<std::int32_t>(bytes, kOffPageDensity);
  request.nMaxPageDensity = le::Read<std::int32_t>(bytes, kOffMaxPageDensity);
  request.fTextScale = le::Read<std::int32_t>(bytes, kOffTextScale);
  request.nTableW = le::Read<std::int32_t>(bytes, kOffTableW);
  request.nTableH = le::Read<std::int32_t>(bytes, kOffTableH);
  // Stops at the first zero unit or after 260, so a name that fills its field is still read within
  // the block.
  std::size_t units = 0;
  while (units < kOrvWMFileNameUnits &&
         le::Read<std::uint16_t>(bytes, kOffFileName + units * kUnitBytes) != 0)
    ++units;
  request.wmFileName = rh5k::platform::text::Utf8FromUtf16Le(
      std::string_view(reinterpret_cast<const char*>(bytes.data() + kOffFileName), units * kUnitBytes));
  return request;
}
