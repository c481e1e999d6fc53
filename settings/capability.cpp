/*
 * Turns the bar-separated number lists of the capability section into vectors and folds the
 * feature list into a bit mask. GetFeatureCapability goes through Cap_GetCapability, which takes
 * the key name from the index, fetches the text and converts each piece with ToInt. No result is
 * kept here, so each call asks the profile functions again.
 */
#include "settings/capability.h"

#include <array>
#include <cctype>
#include <climits>

#include "foundation/log.h"
#include "foundation/paths.h"
#include "platform/profile.h"

namespace {

constexpr std::array<std::string_view, kCapCount> kKeys = {
    "MARGIN",    "TRAY",     "ACCESSORY", "RESOLUTION", "PERSONALITY",
    "COLORMODE", "BITDEPTH", "PAPER",     "MEDIATYPE",  "FEATURE"};

// A table instead of a shift, because code 6 has no bit: code 7 gives 0x20, where 1 << 6 would
// give 0x40.
struct FeatureBit {
  int code;
  DWORD bit;
};
constexpr std::array<FeatureBit, 8> kFeatureBits = {{
    {1, 0x1},
    {2, 0x2},
    {3, 0x4},
    {4, 0x8},
    {5, 0x10},
    {7, 0x20},
    {8, 0x40},
    {9, 0x80},
}};

bool IsReadable(int index) {
  return index == kCapTray || index == kCapAccessory || index == kCapPaper ||
         index == kCapMediaType || index == kCapFeature;
}

// _wtoi: leading blanks, an optional sign, the leading digits; 0 without digits.
// Saturates instead of overflowing on absurd input.
int ToInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    // Clamping after each digit keeps the next multiplication by ten within long long. Negative
    // input therefore stops at -INT_MAX.
    if (value > INT_MAX) value = INT_MAX;
  }
  return static_cast<int>(negative ? -value : value);
}

}  // namespace

std::string_view Cap_KeyName(int index) {
  return index >= 0 && index < kCapCount ? kKeys[static_cast<std::size_t>(index)]
                                         : std::string_view{};
}

std::vector<int> Cap_GetCapability(const std::string& iniPath, int index) {
  LOG_FUNCTION();
  // A zero Tickcount is only logged; the list is read all the same.
  if (rh5k::platform::GetPrivateProfileInt(kCapabilitySection, "Tickcount", 0, iniPath) == 0)
    LOG_Print(1, "check query record!");
  std::vector<int> values;
  if (!IsReadable(index)) return values;
  std::string text;
  rh5k::platform::GetPrivateProfileString(kCapabilitySection, Cap_KeyName(index), "", text,
                                kCapabilityMaxChars + 1, iniPath);
  // "   1|   2|" gives 1 and 2, "1|2" gives just 1, and an empty piece as in "1||2|" counts as 0.
  std::string_view rest = text;
  for (auto bar = rest.find('|');
       bar != std::string_view::npos && values.size() < kCapabilityMaxValues;
       bar = rest.find('|')) {
    values.push_back(ToInt(rest.substr(0, bar)));
    rest.remove_prefix(bar + 1);
  }
  LOG_Print(1, "Count = %d", static_cast<int>(values.size()));
  return values;
}

DWORD GetFeatureCapability(const std::string& iniPath) {
  LOG_FUNCTION();
  DWORD value = 0;
  // Codes without a table entry add nothing and repeated codes change nothing: "1|7|" gives 0x21.
  for (int code : Cap_GetCapability(iniPath, kCapFeature))
    for (const auto& f : kFeatureBits)
      if (f.code == code) value |= f.bit;
  LOG_Print(1, "value = %d", static_cast<int>(value));
  return value;
}

DWORD GetFeatureCapability() { return GetFeatureCapability(MISC_SharedSettingsPath()); }
