/*
 * Supplies the default printer state and encodes a state as a status reply. BuildStatusReply
 * gathers the facts as tagged entries, adds up the space they need, and then writes a header, a
 * table of fixed-size entries and a data area for values too long for their entry. The size pass
 * and the write pass must apply the same rule for what goes inline, or the lengths and offsets no
 * longer agree. Numbers are written little-endian.
 */
#include "tools/emulator/printer_state.h"

#include <algorithm>

#include "foundation/bytes.h"

namespace rh5k::emulator {

namespace {

std::size_t SizeOf(ReplyType type) {
  switch (type) {
    case ReplyType::kU8:
    case ReplyType::kText:
      return 1;
    case ReplyType::kS16:
      return 2;
    case ReplyType::kU32:
      return 4;
  }
  return 2;
}

// Values are held as 32-bit numbers whatever the type; they are narrowed to the type's width only
// when written.
struct Entry {
  Tag tag;
  ReplyType type;
  std::vector<std::int32_t> values;  // numbers, or the text's bytes with its terminator
};

Entry Numbers(Tag tag, ReplyType type, std::vector<std::int32_t> values) {
  return {tag, type, std::move(values)};
}

template <std::size_t N>
Entry Flags(Tag tag, const std::array<bool, N>& flags) {
  std::vector<std::int32_t> v(flags.begin(), flags.end());
  return {tag, ReplyType::kU8, std::move(v)};
}

// Writes the low byte first. Going through uint32_t makes the shifts well defined for negative
// numbers: -2 as kS16 becomes FE FF.
void PutValue(std::vector<std::uint8_t>& out, std::size_t at, ReplyType type, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (std::size_t i = 0; i < SizeOf(type); ++i)
    out[at + i] = static_cast<std::uint8_t>(u >> (8 * i));
}

}  // namespace

PrinterState DefaultPrinterState() {
  PrinterState s;
  s.trays.resize(kDefaultTrays);
  // Tray 0 is the manual tray and starts with its own sheet count; the others keep their defaults.
  s.trays[0].quantity = kDefaultManualSheets;
  return s;
}

std::uint8_t OtherPaper(std::uint8_t paper) {
  // Legal and A5 are on neither side of the host's lists of papers that
  // stand in for each other.
  return paper == kPaperLegal ? kPaperA5 : kPaperLegal;
}

std::vector<std::uint8_t> BuildStatusReply(const PrinterState& state) {
  std::vector<Entry> entries;
  entries.push_back(Flags(Tag::kJam, state.jam));
  entries.push_back(Flags(Tag::kCover, state.cover));
  const std::size_t trays = std::min(state.trays.size(), kMaxTrays);
  std::vector<std::int32_t> open, paper, quantity;
  for (std::size_t t = 0; t < trays; ++t) {
    open.push_back(state.trays[t].open ? 1 : 0);
    paper.push_back(state.trays[t].paper);
    quantity.push_back(state.trays[t].quantity);
  }
  // Two bytes or less travel in the entry itself as one value for every
  // index, so tray arrays use 16-bit values to stay arrays from two trays on.
  if (trays > 0) {
    entries.push_back(Numbers(Tag::kTrayOpen, ReplyType::kS16, open));
    entries.push_back(Numbers(Tag::kTrayPaper, ReplyType::kS16, paper));
    entries.push_back(Numbers(Tag::kTrayQuantity, ReplyType::kS16, quantity));
  }
  entries.push_back(Numbers(Tag::kTonerEmpty, ReplyType::kU8, {state.tonerEmpty ? 1 : 0}));
  entries.push_back(Numbers(Tag::kTonerLow, ReplyType::kU8, {state.tonerLow ? 1 : 0}));
  entries.push_back(Numbers(Tag::kJobCancelled, ReplyType::kU8, {state.jobCancelled ? 1 : 0}));
  entries.push_back(Numbers(Tag::kStore, ReplyType::kU8, {static_cast<std::int32_t>(state.store)}));
  if (!state.storeName.empty()) {
    // Cut before the terminator is added, so a long name still ends in zero.
    const std::string name = state.storeName.substr(0, kMaxStoreNameBytes);
    std::vector<std::int32_t> text(name.begin(), name.end());
    // Where char is signed, bytes from 0x80 up arrive as negative numbers; this brings them back
    // to 0 to 255.
    for (auto& c : text) c = static_cast<std::uint8_t>(c);
    text.push_back(0);
    entries.push_back({Tag::kStoreName, ReplyType::kText, std::move(text)});
  }
  entries.push_back(Numbers(Tag::kFirmwareTray, ReplyType::kS16, {state.firmwareTray}));
  entries.push_back(Numbers(Tag::kFirmwarePaper, ReplyType::kS16, {state.firmwarePaper}));

  // Inline values take no extra room. One tray's kS16 value is 2 bytes and fits its entry, two
  // trays need 4 bytes in the data area, and text goes there however short it is.
  std::size_t size = kReplyAtEntries + kReplyEntryBytes * entries.size();
  for (const auto& e : entries) {
    const std::size_t bytes = SizeOf(e.type) * e.values.size();
    if (e.type == ReplyType::kText || bytes > kInlineValueBytes) size += bytes;
  }
  // Filled with zeros, so bytes that no write reaches have a fixed value. The size field below is
  // taken from this buffer, after the cap.
  std::vector<std::uint8_t> out(std::min(size, kReplyMaxBytes), 0);
  rh5k::foundation::le::Write<std::uint16_t>(out, kReplyAtSize, static_cast<std::uint16_t>(out.size()));
  rh5k::foundation::le::Write<std::uint16_t>(out, kReplyAtKind, kReplyKindStatus);
  rh5k::foundation::le::Write<std::uint16_t>(out, kReplyAtCount, static_cast<std::uint16_t>(entries.size()));
  // The data area begins right behind the last entry, and each block follows the one before
  // without padding.
  std::size_t data = kReplyAtEntries + kReplyEntryBytes * entries.size();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    const std::size_t at = kReplyAtEntries + kReplyEntryBytes * i;
    const std::size_t element = SizeOf(e.type);
    const std::size_t bytes = element * e.values.size();
    rh5k::foundation::le::Write<std::uint16_t>(out, at + kEntryAtTag, static_cast<std::uint16_t>(e.tag));
    rh5k::foundation::le::Write<std::uint16_t>(out, at + kEntryAtType, static_cast<std::uint16_t>(e.type));
    rh5k::foundation::le::Write<std::uint16_t>(out, at + kEntryAtCount, static_cast<std::uint16_t>(e.values.size()));
    // Only the first value is stored, in a 16-bit slot, so a kU8 flag of 1 is written as 01 00.
    if (e.type != ReplyType::kText && bytes <= kInlineValueBytes) {
      rh5k::foundation::le::Write<std::uint16_t>(out, at + kEntryAtData,
              static_cast<std::uint16_t>(e.values.empty() ? 0 : e.values[0]));
      continue;
    }
    if (data + bytes > out.size()) {  // cannot happen with the limits above; keep the reply whole
      // A count of zero marks the entry as empty. data is not advanced, so a shorter value after
      // it can still use the room.
      rh5k::foundation::le::Write<std::uint16_t>(out, at + kEntryAtCount, 0);
      continue;
    }
    // The offset counts from the start of the reply, not from the data area.
    rh5k::foundation::le::Write<std::uint16_t>(out, at + kEntryAtData, static_cast<std::uint16_t>(data));
    for (std::size_t k = 0; k < e.values.size(); ++k)
      PutValue(out, data + k * element, e.type, e.values[k]);
    data += bytes;
  }
  return out;
}

}  // namespace rh5k::emulator
