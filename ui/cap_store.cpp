// The section "Printer Capability": the defaults, the replies written into
// it, the lists applied to the interface library's working tables, and the
// once-per-five-seconds rule of the sheet openings.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "platform/profile.h"
#include "platform/system.h"
#include "ui/capability.h"

namespace rh5k::ui {

namespace {

constexpr int kDefaultAccessory = 1;

// Tries follow each other without a delay and the first success ends them; the error is logged
// once, after the last try fails. The key is a string_view, which need not end in a zero byte, so
// the log call passes its length along.
bool WriteKey(const std::string& iniPath, std::string_view key, const std::string& value) {
  for (int attempt = 0; attempt < kWriteTries; ++attempt)
    if (rh5k::platform::WritePrivateProfileString(kCapabilitySection, key, value, iniPath)) return true;
  LOG_Error(__func__, "cannot write %.*s", static_cast<int>(key.size()), key.data());
  return false;
}

// The stamp is a tick count, a full 32-bit unsigned decimal; anything else
// reads as the default.
DWORD ReadTickcount(const std::string& iniPath, DWORD fallback) {
  std::string text;
  rh5k::platform::GetPrivateProfileString(kCapabilitySection, kTickcountKey, "", text, 32, iniPath);
  if (text.empty()) return fallback;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return fallback;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Testing after each digit keeps value within 32 bits before the next multiplication, so the
    // 64-bit sum cannot overflow however long the text is: 4294967295 is accepted, 4294967296
    // gives the fallback.
    if (value > UINT32_MAX) return fallback;
  }
  return static_cast<DWORD>(value);
}

}  // namespace

bool WriteCapabilityKey(const std::string& iniPath, int index, std::span<const int> values) {
  return WriteKey(iniPath, Cap_KeyName(index), FormatCapValues(values));
}

void WriteTickcount(const std::string& iniPath, DWORD now) {
  WriteKey(iniPath, kTickcountKey, std::to_string(now));
}

bool RefreshCapability(const std::string& iniPath, const std::string& printerName, DWORD now) {
  LOG_FUNCTION();
  // A missing stamp asks the printer; a stamp of this very millisecond (the
  // sheet's next call) does not: the default alone cannot tell the two apart.
  std::string text;
  rh5k::platform::GetPrivateProfileString(kCapabilitySection, kTickcountKey, "", text, 32, iniPath);
  const DWORD stored = ReadTickcount(iniPath, now);
  // Unreadable text also makes stored equal to now, but it does not match now written in decimal,
  // so it counts as unknown and leads to a query.
  const bool known = !text.empty() && (stored != now || text == std::to_string(now));
  // Unsigned subtraction stays right when the tick count wraps to zero: stored 4294967000 and now
  // 704 give 1000 ms. Because the stamp is renewed here too, the interval slides: openings at 0,
  // 4000 and 8000 ms query once.
  if (known && now - stored <= kQueryIntervalMs) {
    LOG_Print(1, "queried %u ms ago", static_cast<unsigned>(now - stored));
    WriteTickcount(iniPath, now);
    return false;
  }
  std::string version;
  rh5k::platform::GetPrivateProfileString("Printer Information", kPdmVersionKey, "", version, 32, iniPath);
  if (version != kPdmVersion)
    rh5k::platform::WritePrivateProfileString("Printer Information", kPdmVersionKey, kPdmVersion, iniPath);
  WriteTickcount(iniPath, now);
  // The defaults must go in before the query, or they would overwrite what the printer answered.
  InitCapability(iniPath);
  Cap_QueryThread(iniPath, printerName);
  return true;
}

bool RefreshCapability(const std::string& iniPath, const std::string& printerName) {
  return RefreshCapability(iniPath, printerName, rh5k::platform::GetTickCount());
}

}  // namespace rh5k::ui

using rh5k::ui::WriteCapabilityKey;

// Paper and media are written as lists of the offered rows' codes, but trays as a single count,
// which is the form GetTrayCapability reads. The feature key gets no default here, so a value
// already in the section stays.
void InitCapability(const std::string& iniPath) {
  LOG_FUNCTION();
  std::vector<int> papers, media;
  for (const PAPERFORMAT& p : PaperTable())
    if (p.code != 0 && (p.Support & kSupportOffered)) papers.push_back(p.paper_type);
  for (const MediaTypeRow& m : MediaTable())
    if (m.id != 0 && (m.Support & kSupportOffered)) media.push_back(m.mediaCode);
  int trays = 0;
  for (const PaperTrayRow& t : TrayTable())
    if (t.id != 0 && (t.Support & kSupportOffered)) ++trays;
  const int accessory = rh5k::ui::kDefaultAccessory;
  WriteCapabilityKey(iniPath, kCapPaper, papers);
  WriteCapabilityKey(iniPath, kCapMediaType, media);
  WriteCapabilityKey(iniPath, kCapTray, std::span<const int>(&trays, 1));
  WriteCapabilityKey(iniPath, kCapAccessory, std::span<const int>(&accessory, 1));
}

void Cap_ParseCapability(std::span<const std::uint8_t> reply, const std::string& iniPath) {
  LOG_FUNCTION();
  const auto parsed = rh5k::ui::ParseUsbReply(reply);
  if (!parsed) {
    LOG_Error(__func__, "reply of %zu bytes not used", reply.size());
    return;
  }
  // The test is whether the optional holds a list, not whether the list has values: an absent
  // entry leaves its key as it was, while a present but empty list is still written.
  for (int i = 0; i < kCapCount; ++i)
    if (const auto& values = parsed->entries[static_cast<std::size_t>(i)])
      WriteCapabilityKey(iniPath, i, *values);
}

void AnalysisCapData(std::span<const std::uint8_t> area, int type, const std::string& iniPath) {
  static constexpr std::array<int, 6> kIndexOfType = {-1, kCapPaper, kCapMediaType, kCapTray, kCapAccessory,
                                                      kCapFeature};
  const auto values = rh5k::ui::BitmapValues(area, type);
  // This return also guards the array access below: only types 1 to 5 give values, so the -1 in
  // slot 0 is not used as a key index.
  if (!values) return;
  WriteCapabilityKey(iniPath, kIndexOfType[static_cast<std::size_t>(type)], *values);
}

void GetPaperCapability(const std::string& iniPath, std::span<PAPERFORMAT> table) {
  LOG_FUNCTION();
  const std::vector<int> list = Cap_GetCapability(iniPath, kCapPaper);
  // With no stored list the table keeps its present Support values instead of having every paper
  // switched off.
  if (list.empty()) return;
  const auto has = [&](int code) { return std::find(list.begin(), list.end(), code) != list.end(); };
  constexpr int kLongEdgeFirst = 128;
  for (PAPERFORMAT& p : table) {
    if (p.code == 0) break;
    // A paper counts as offered under either of two codes: paper_type 9 matches a list holding 9
    // or 137. The whole Support field is replaced, not just one bit.
    p.Support = has(p.paper_type) || has(p.paper_type + kLongEdgeFirst) ? kSupportOffered : 0;
  }
}

void GetMediaCapability(const std::string& iniPath, std::span<MediaTypeRow> table) {
  LOG_FUNCTION();
  const std::vector<int> list = Cap_GetCapability(iniPath, kCapMediaType);
  if (list.empty()) return;
  for (MediaTypeRow& m : table) {
    if (m.id == 0) break;
    // Media codes must match exactly; there is no second code as there is for papers.
    m.Support = std::find(list.begin(), list.end(), m.mediaCode) != list.end() ? kSupportOffered : 0;
  }
}

void GetTrayCapability(const std::string& iniPath, std::span<PaperTrayRow> table) {
  LOG_FUNCTION();
  const std::vector<int> list = Cap_GetCapability(iniPath, kCapTray);
  if (list.empty()) return;
  constexpr std::size_t kTrayPositions = 5;
  const int trays = list.front();
  for (std::size_t i = 0; i < table.size() && i < kTrayPositions; ++i) {
    if (table[i].id == 0) break;
    // The comparison includes the count itself: with trays = 2, positions 0, 1 and 2 are offered
    // and 3 and 4 are cleared. The cast keeps it signed, so a negative count offers none. Rows
    // from position 5 on are not touched.
    table[i].Support = static_cast<int>(i) <= trays ? kSupportOffered : 0;
  }
}
