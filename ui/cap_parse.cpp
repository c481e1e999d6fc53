// The two replies turned into capability values: the USB reply's entry
// table, and the bit maps of the SNMP object.
#include <cstdio>

#include "foundation/bytes.h"
#include "ui/capability.h"
#include "wire/capability.h"

namespace rh5k::ui {

namespace le = rh5k::foundation::le;
namespace wire = rh5k::wire;

namespace {

constexpr int kBitsPerByte = 8;

// Codes of the paper bit map by byte and bit; -1 where a bit is not looked at.
constexpr int kNoCode = -1;
constexpr int kPaperBits[7][kBitsPerByte] = {
    {1, 2, 3, 4, 5, 6, 7, 8},
    {9, 10, 15, 16, 17, 12, 21, 23},
    {24, 0, 20, 142, 18, 25, 22, 32},
    {28, 29, 26, 27, 33, 34, 130, 134},
    {131, 30, 143, 156, 160, 31, 96, 142},
    {132, 133, 135, 136, 137, 138, 11, 13},
    {139, 140, 141, 19, 128, 40, kNoCode, kNoCode},
};
constexpr int kMediaCodes = 28;       // codes 0..27
constexpr int kTrayBits = 5;          // bits 0..4, one per paper source
constexpr int kFeatureCodes[kBitsPerByte] = {1, 2, 3, 4, 5, 7, 8, 9};

// The code of a bit of the area's byte j for a type, or kNoCode.
int CodeOf(int type, std::size_t j, int bit) {
  switch (type) {
    case kMapPaper:
      return j < std::size(kPaperBits) ? kPaperBits[j][bit] : kNoCode;
    case kMapMedia: {
      const auto code = static_cast<int>(j) * kBitsPerByte + bit;
      return code < kMediaCodes ? code : kNoCode;
    }
    case kMapTray:
      return bit < kTrayBits ? bit : kNoCode;
    case kMapAccessory:
      return bit == 0 ? 1 : kNoCode;
    case kMapFeature:
      return kFeatureCodes[bit];
    default:
      return kNoCode;
  }
}

}  // namespace

std::string FormatCapValues(std::span<const int> values) {
  std::string text;
  char piece[16];
  for (int v : values) {
    const int n = std::snprintf(piece, sizeof piece, "%4d|", v);
    if (n <= 0 || text.size() + static_cast<std::size_t>(n) > kCapabilityMaxChars) break;
    text.append(piece, static_cast<std::size_t>(n));
  }
  return text;
}

std::optional<UsbReplyValues> ParseUsbReply(std::span<const std::uint8_t> reply) {
  if (reply.size() < wire::kCapReplyMinBytes) return std::nullopt;
  const auto count = le::Read<std::int16_t>(reply, wire::kCapReplyAtCount);
  // The tag and the count are checked as the printer's own host does: the count
  // against the bytes read at eight bytes an entry; each entry is then checked
  // against what arrived before anything of it is read.
  if (static_cast<long>(reply.size()) < static_cast<long>(count) * static_cast<long>(wire::kCapEntryBytes))
    return std::nullopt;
  if (reply.size() < wire::kCapReplyAtTag + 2 ||
      le::Read<std::int16_t>(reply, wire::kCapReplyAtTag) != wire::kCapReplyTag)
    return std::nullopt;
  UsbReplyValues out;
  const std::size_t entries = count > 0 ? std::min<std::size_t>(static_cast<std::size_t>(count), kCapCount) : 0;
  for (std::size_t i = 0; i < entries; ++i) {
    const std::size_t at = wire::kCapReplyAtEntries + i * wire::kCapEntryBytes;
    if (at + wire::kCapEntryAtData + 2 > reply.size()) break;
    const auto type = le::Read<std::int16_t>(reply, at + wire::kCapEntryAtType);
    const auto elements = le::Read<std::int16_t>(reply, at + wire::kCapEntryAtCount);
    const auto data = le::Read<std::int16_t>(reply, at + wire::kCapEntryAtData);
    if (elements < 0) continue;
    const std::size_t size = wire::CapElementBytes(type);
    const std::size_t total = static_cast<std::size_t>(elements) * size;
    std::vector<int> values;
    if (total <= wire::kCapInlineBytes) {
      values.assign(static_cast<std::size_t>(elements), data);
    } else {
      const auto offset = static_cast<std::uint16_t>(data);
      if (data < 0 || offset > reply.size() || total > reply.size() - offset) continue;
      values.reserve(static_cast<std::size_t>(elements));
      for (std::size_t k = 0; k < static_cast<std::size_t>(elements); ++k) {
        const std::size_t p = offset + k * size;
        switch (type) {
          case wire::kCapTypeU8:
            values.push_back(reply[p]);
            break;
          case wire::kCapTypeI16:
            values.push_back(le::Read<std::int16_t>(reply, p));
            break;
          case wire::kCapTypeI32:
            values.push_back(le::Read<std::int32_t>(reply, p));
            break;
          default:
            values.push_back(0);
            break;
        }
      }
    }
    out.entries[i] = std::move(values);
  }
  return out;
}

std::optional<std::vector<int>> BitmapValues(std::span<const std::uint8_t> area, int type) {
  if (type < kMapPaper || type > kMapFeature) return std::nullopt;
  std::vector<int> values;
  int trays = 0;
  for (std::size_t j = 0; j < area.size(); ++j) {
    for (int bit = 0; bit < kBitsPerByte; ++bit) {
      const int code = CodeOf(type, j, bit);
      if (code == kNoCode) break;
      if (!(area[j] & (1u << bit))) continue;
      if (type == kMapTray)
        ++trays;
      else
        values.push_back(code);
    }
    if (type == kMapTray) values.push_back(std::max(trays, 1));
  }
  return values;
}

}  // namespace rh5k::ui
