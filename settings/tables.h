// The printer's vocabulary: paper, paper source, media and resolution tables,
// their display names, and the lookups every module uses on them.
//
// Each table ends with a row whose id is 0. Lookups that take a table default
// to the constant built-in one; the printer interface library passes its own
// working copy (whose Support flags follow the printer's capabilities).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/types.h"

// ---- Paper ids, tray ids, media ids -------------------------------------------
inline constexpr std::int16_t kPaperLetter = 1;
inline constexpr std::int16_t kPaperLegal = 5;
inline constexpr std::int16_t kPaperA4 = 9;
inline constexpr std::int16_t kPaperA5 = 11;
inline constexpr std::int16_t kPaperB5 = 13;
inline constexpr std::int16_t kPaperA6 = 70;
inline constexpr std::int16_t kPaperB6 = 88;
inline constexpr std::int16_t kPaperUser = 256;  // user-defined size
// User-defined paper limits in 0.1 mm; the driver clamps sizes beyond them.
inline constexpr int kCustomWidthMin = 760;
inline constexpr int kCustomWidthMax = 2159;
inline constexpr int kCustomLengthMin = 1270;
inline constexpr int kCustomLengthMax = 20000;
inline constexpr std::int16_t kPaperTypeUser = 96;

inline constexpr std::int16_t kTrayManual = 4;
inline constexpr std::int16_t kTrayAuto = 7;
inline constexpr std::int16_t kTrayMain = 14;
inline constexpr std::int16_t kTray2 = 257;

inline constexpr DWORD kMediaPlain = 257;
inline constexpr DWORD kMediaThick = 258;
inline constexpr DWORD kMediaBond = 260;
inline constexpr DWORD kMediaThin = 261;
inline constexpr DWORD kMediaLaser = 263;
inline constexpr DWORD kMediaEnvelope = 265;
inline constexpr DWORD kMediaPostCard = 277;

inline constexpr int kResolution600 = 600;

// ---- Paper format row and page-geometry record (62 bytes) ----------------------
struct PAPERFORMAT {
  std::int16_t code = 0;
  std::int16_t BookletPaper = 0;
  DWORD NameID = 0;
  DWORD FormNameID = 0;
  std::int32_t xPhy = 0;
  std::int32_t yPhy = 0;
  std::int32_t XPhyScaled = 0;
  std::int32_t YPhyScaled = 0;
  std::int32_t XPrintingOffset = 0;
  std::int32_t YPrintingOffset = 0;
  std::int32_t XPaperSize = 0;
  std::int32_t YPaperSize = 0;
  std::int32_t PaperWidth = 0;   // 0.01 mm
  std::int32_t PaperLength = 0;  // 0.01 mm
  std::int16_t paper_type = 0;
  DWORD attrib = 0;
  std::int16_t Support = 0;
  std::int16_t feeding = 0;

  friend bool operator==(const PAPERFORMAT&, const PAPERFORMAT&) = default;
};

inline constexpr std::size_t kPaperFormatSize = 62;
// Byte offsets of the 62-byte image.
inline constexpr std::size_t kPfCode = 0;
inline constexpr std::size_t kPfBookletPaper = 2;
inline constexpr std::size_t kPfNameID = 4;
inline constexpr std::size_t kPfFormNameID = 8;
inline constexpr std::size_t kPfXPhy = 12;
inline constexpr std::size_t kPfYPhy = 16;
inline constexpr std::size_t kPfXPhyScaled = 20;
inline constexpr std::size_t kPfYPhyScaled = 24;
inline constexpr std::size_t kPfXPrintingOffset = 28;
inline constexpr std::size_t kPfYPrintingOffset = 32;
inline constexpr std::size_t kPfXPaperSize = 36;
inline constexpr std::size_t kPfYPaperSize = 40;
inline constexpr std::size_t kPfPaperWidth = 44;
inline constexpr std::size_t kPfPaperLength = 48;
inline constexpr std::size_t kPfPaperType = 52;
inline constexpr std::size_t kPfAttrib = 54;
inline constexpr std::size_t kPfSupport = 58;
inline constexpr std::size_t kPfFeeding = 60;
static_assert(kPfFeeding + 2 == kPaperFormatSize);

std::array<std::uint8_t, kPaperFormatSize> SerializePaperFormat(const PAPERFORMAT& format);
// Reads a 62-byte image; nullopt when fewer bytes are given.
std::optional<PAPERFORMAT> ParsePaperFormat(std::span<const std::uint8_t> bytes);

// attrib bits.
inline constexpr DWORD kAttribAuto = 0x1;
inline constexpr DWORD kAttribMainTray = 0x2;
inline constexpr DWORD kAttribManualTray = 0x4;
inline constexpr DWORD kAttribTray2 = 0x8;
inline constexpr DWORD kAttribSource258 = 0x10;
inline constexpr DWORD kAttribSource259 = 0x20;
inline constexpr DWORD kAttribManualDuplex = 0x1000;
inline constexpr DWORD kAttribDuplexUnit = 0x2000;

inline constexpr std::int16_t kFeedShortEdge = 1;
inline constexpr std::int16_t kFeedLongEdge = 2;
inline constexpr std::int16_t kSupportOffered = 1;

// ---- Other rows ---------------------------------------------------------------
struct PaperTrayRow {  // 14 bytes in the system's image
  std::int16_t id = 0;
  DWORD nameID = 0;
  std::int16_t trayCode = 0;
  DWORD mediaMask = 0;
  std::int16_t Support = 0;
};

struct MediaTypeRow {  // 10 bytes in the system's image
  std::int16_t id = 0;
  DWORD nameID = 0;
  std::int16_t mediaCode = 0;
  std::int16_t Support = 0;
};

struct ResolutionRow {  // 8 bytes in the system's image
  std::int16_t resolution = 0;
  std::int16_t xdpi = 0;
  std::int16_t ydpi = 0;
  std::uint8_t Support = 0;
};

inline constexpr std::int16_t kTrayCodePrinterChooses = 250;

// Media mask bit of a media id (0 for an id without one).
DWORD MediaMaskBit(DWORD mediaId);

// ---- The tables (each ends with a row of id 0) ------------------------------------
inline constexpr std::size_t kPaperRows = 8;
inline constexpr std::size_t kTrayRows = 4;
inline constexpr std::size_t kMediaRows = 7;
inline constexpr std::size_t kResolutionRows = 4;

std::span<const PAPERFORMAT> PaperTable();         // kPaperRows + terminator
std::span<const PaperTrayRow> TrayTable();         // kTrayRows + terminator
std::span<const MediaTypeRow> MediaTable();        // kMediaRows + terminator
std::span<const ResolutionRow> ResolutionTable();  // kResolutionRows + terminator

// Display name of a string id of the tables ("A4 (210 x 297 mm)", "Manual Tray",
// "Plain", ...); empty for an unknown id.
std::string_view TableString(DWORD stringId);

// Ids by display name for the command line: the name compares without regard
// to case, either whole or up to its " (" ("a4", "Letter", "Manual Tray",
// "post card"); digits alone are taken as the id itself.
std::optional<std::int16_t> PaperIdFromName(std::string_view name);
std::optional<std::int16_t> TrayIdFromName(std::string_view name);
std::optional<DWORD> MediaIdFromName(std::string_view name);

// ---- Lookups ----------------------------------------------------------------------
// Row of a paper; a missing or not offered paper gives 1.
int Lib_LocatePaperFormatIdx(int code, std::span<const PAPERFORMAT> table = PaperTable());
// Row of a paper whose Support is exactly 1, or -1.
int FindPaperIndex(int code, std::span<const PAPERFORMAT> table = PaperTable());
// Row of a source, 0 (automatic selection) when missing.
int LocatePaperTray(int trayId, std::span<const PaperTrayRow> table = TrayTable());
// Row of a media type, 0 when missing (261 also has row 0: callers test it by id).
int LocateMediaType(DWORD mediaId, std::span<const MediaTypeRow> table = MediaTable());
// Row of a resolution, 2 (600 dpi) when missing or not offered.
int LocateResTblInx(int dpi);
// paper_type of the first row with that code (offered or not); other codes unchanged.
int Lres_LocatePaperType(int code, std::span<const PAPERFORMAT> table = PaperTable());

inline constexpr int kDefaultPaperIndex = 1;
inline constexpr int kDefaultTrayIndex = 0;
inline constexpr int kDefaultMediaIndex = 0;
inline constexpr int kDefaultResolutionIndex = 2;
