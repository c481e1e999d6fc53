// Any bytes as the printer's reply to the configuration query: the parse
// stays inside the reply, writes only the ten known entries, and every value
// it yields fits the 260-character key. The same bytes as the SNMP object's
// bit maps give at most one value per bit.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "ui/capability.h"

namespace {

[[noreturn]] void Violated(const char* what, int line) {
  std::fprintf(stderr, "fuzz_capability: line %d: %s\n", line, what);
  std::abort();
}
#define Check(ok) ((ok) ? void() : Violated(#ok, __LINE__))

constexpr std::size_t kReplyMaxBytes = 512;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> reply(data, std::min(size, kReplyMaxBytes));
  if (const auto parsed = rh5k::ui::ParseUsbReply(reply)) {
    for (const auto& entry : parsed->entries) {
      if (!entry) continue;
      Check(entry->size() <= reply.size());
      Check(rh5k::ui::FormatCapValues(*entry).size() <= kCapabilityMaxChars);
    }
  }
  for (int type = 0; type <= 6; ++type) {
    const auto values = rh5k::ui::BitmapValues(reply, type);
    Check(values.has_value() == (type >= 1 && type <= 5));
    if (values) Check(values->size() <= reply.size() * 8);
  }
  return 0;
}
