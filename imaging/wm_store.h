// The watermark store: the user's text and image watermarks in the Unicode
// INI file "wmTanu4k.ini" of the common documents folder. The rendering
// driver only reads it, to find the entry a job's settings name; `rh5k
// watermark` edits it.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/types.h"

// Slots of the in-memory lists; slot 0 is reserved, so 19 text and 9 image
// watermarks can be stored.
inline constexpr int kTextWMSlots = 20;
inline constexpr int kImageWMSlots = 10;
// Kinds as the store's callers name them (bit 0 set: the text list).
inline constexpr int kWMKindText = 1;
inline constexpr int kWMKindImage = 2;

// Field sizes of an entry, in UTF-16 units (the last unit is the terminator).
inline constexpr std::size_t kWMNameUnits = 64;
inline constexpr std::size_t kWMStringUnits = 260;
inline constexpr std::size_t kWMFaceUnits = 32;
inline constexpr std::size_t kWMPathUnits = 260;
// Size of an entry in its binary form (the status monitor's request block).
inline constexpr std::size_t kTyWMBytes = 1784;

// One watermark. Text crosses our interfaces as UTF-8; the binary form holds
// UTF-16LE. Two fields are shared between the kinds, as in the binary form:
// wFontSize is an image's wResize and wStyle its wPosition.
struct TyWM {
  std::int16_t valid = 0;
  std::string szName;
  std::string szString;  // the text, or the picture's path
  std::uint16_t kind = 0;
  std::uint16_t wDensity = 0;  // text: shade 20..100; image: density 0..4
  std::string face = "Arial";
  std::uint16_t wFontSize = 0;  // text: 1..288; image: wResize 0 own size, 1 tiled, 2 fit
  std::uint16_t wStyle = 0;     // text: style bits 0..3; image: wPosition 0..8
  std::uint16_t wAngleDegree = 0;
  std::uint16_t wPlacement = 0;
  std::string thumbnail;  // image: the entry's preview picture
  std::uint16_t wThumbnailDensity = 0;
  std::uint16_t wThumbnailResize = 0;
  std::int16_t xShift = 0;  // per cent of the width (logged only)
  std::int16_t yShift = 0;

  std::uint16_t wResize() const { return wFontSize; }
  std::uint16_t wPosition() const { return wStyle; }
};

// Image watermark sizes and positions.
inline constexpr std::uint16_t kWMResizeOwn = 0;
inline constexpr std::uint16_t kWMResizeTiled = 1;
inline constexpr std::uint16_t kWMResizeFit = 2;
inline constexpr std::uint16_t kWMPositions = 9;  // 3 x row + column

// The entry defaults of a kind (kWMKindText or kWMKindImage).
TyWM WM_DefaultEntry(int kind);

// The 1784-byte little-endian form of an entry and back (texts cut to their
// field, terminated).
std::array<std::uint8_t, kTyWMBytes> WM_EncodeEntry(const TyWM& entry);
TyWM WM_DecodeEntry(std::span<const std::uint8_t, kTyWMBytes> bytes);

// Parses a stored "Watermark" value ("|kind|text|shade|face|size|style|
// angle|placement") over `entry`: 0, or -11 when a field breaks its rule.
// `limit` is the most characters of the text kept.
int MISC_ParseTextWMStr(std::string_view text, TyWM& entry, std::size_t limit);

// Fills list[1..] from the store (kind bit 0 set: text, else image); `list`
// holds the slots (20 or 10), set to the defaults by the caller. `count`
// receives the filled slots + 1. FALSE only when the store's path is not to
// be had.
BOOL WM_ReadWaterMark(int kind, std::span<TyWM> list, int& count);

// Writes list[1..] back as the kind's sections (every slot, cleared slots
// with an empty name) and "NumberOfItems". The file is replaced as a whole:
// a failure leaves the old file. FALSE on failure.
BOOL WM_SaveWM(int kind, std::span<const TyWM> list);

// True when both names and both texts are equal ignoring case.
bool WM_IsTheSameTextWM(const TyWM& a, const TyWM& b);

// The entry of kind kWMKindText or kWMKindImage whose name and text equal
// `name` and `text` exactly; true and the entry in `out`, else false.
bool WM_ReadWMFromName(std::string_view name, std::string_view text, int kind, TyWM& out);
