// Editing the watermark store: the rules an entry keeps so that it reads
// back as written, and adding and removing entries by name. The rh5k
// command and a preferences dialog edit the store through these.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/wm_store.h"

// Limits of the store, in UTF-16 units where they count characters.
inline constexpr std::size_t kWMMaxNameUnits = kWMNameUnits - 1;
inline constexpr std::size_t kWMMaxTextUnits = kWMStringUnits - 1;
inline constexpr std::size_t kWMMaxFaceUnits = kWMFaceUnits - 1;
inline constexpr std::size_t kWMMaxPathUnits = kWMPathUnits - 1;
// Values of the entry fields.
inline constexpr std::array<int, 5> kWMShades = {20, 40, 60, 80, 100};
inline constexpr int kWMFontSizeMin = 1;
inline constexpr int kWMFontSizeMax = 288;
inline constexpr int kWMAngleMax = 360;
inline constexpr int kWMImageDensityMax = 4;
inline constexpr std::uint16_t kWMStyleBold = 0x1;
inline constexpr std::uint16_t kWMStyleItalic = 0x2;
inline constexpr std::uint16_t kWMPlacementRepeated = 1;

// The most watermarks a kind's list holds.
int WMMostEntries(int kind);

// A text the store keeps as given: well-formed, one line, no field
// separator, within its field. False with a message naming `what`.
bool CheckWMText(std::string_view what, std::string_view text, std::size_t maxUnits,
                 std::string& error);
// A name must also read back as written: the store trims blanks and
// enclosing quotes from it.
bool CheckWMName(std::string_view name, std::string& error);

// A picture is usable when the imaging library can make a bitmap of it.
bool WMPictureReadable(const std::string& picture);

// One kind's list as the store holds it.
struct WMList {
  int kind = kWMKindText;
  std::vector<TyWM> slots;
  int count = 1;  // filled slots + 1

  std::span<const TyWM> entries() const {
    return std::span<const TyWM>(slots).subspan(1, static_cast<std::size_t>(count - 1));
  }
};

// False when the store cannot be opened.
bool LoadWMList(int kind, WMList& list);

enum class WMEditResult {
  kDone,
  kUnavailable,  // the store cannot be opened
  kFull,         // the kind's list holds its most watermarks
  kNameTaken,    // an entry of the kind has the name (compared without case)
  kWriteFailed,  // the store could not be written
};

// Adds the entry to the list of its kind. `taken` receives the name of the
// entry that has the name already.
WMEditResult AddWMEntry(int kind, const TyWM& entry, std::string& taken);

// Removes the entries of the kind named exactly `name`; `removed` receives
// them (none: kDone and nothing written).
WMEditResult RemoveWMEntries(int kind, const std::string& name, std::vector<TyWM>& removed);
