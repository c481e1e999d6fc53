// Byte layout of the settings record ENVIRONMENT: the public DEVMODEW part
// (220 bytes) followed directly by the private part PRIVDEVMODE (1081 bytes,
// signature "PRIV"), byte-packed, little-endian, 1301 bytes in all.
//
// Offsets are named constants; fields are typed descriptors (rh5k::settings::fld::Density,
// rh5k::settings::fld::dmCopies, ...) read and written through the accessors of record.h.
// Private offsets (kPriv*) count from the start of the private part; the field
// descriptors carry offsets from the start of the whole record.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/types.h"

// ---- Sizes --------------------------------------------------------------
inline constexpr std::size_t kDevModeSize = 220;       // dmSize of this system's records
// Also the end of the last reserved stretch; the assertion after the private offsets fails if a
// field is added or resized without adjusting this.
inline constexpr std::size_t kPrivDevModeSize = 1081;  // dmDriverExtra of this system's records
inline constexpr std::size_t kEnvironmentSize = kDevModeSize + kPrivDevModeSize;
// The total is fixed because SetDefaultDevMode and HasOwnPrivatePart measure spans against it and
// ENVIRONMENT is asserted to have this size.
static_assert(kEnvironmentSize == 1301);

// Public sizes of the three record versions.
inline constexpr std::size_t kDevModeSize320 = 188;
// The older sizes are cut-off points of the same layout: a 212-byte public part ends just before
// dmPanningWidth, a 188-byte one just before dmICMMethod.
inline constexpr std::size_t kDevModeSize400 = 212;
inline constexpr std::size_t kDevModeSize401 = 220;
// DevModeVersion derives these from dmSize, so version and size constants must be kept in matching
// pairs.
inline constexpr WORD kDevModeVersion320 = 0x0320;
inline constexpr WORD kDevModeVersion400 = 0x0400;
inline constexpr WORD kDevModeVersion401 = 0x0401;
// Goes into dmDriverVersion, which is separate from dmSpecVersion; neither DevModeVersion nor
// HasOwnPrivatePart looks at it.
inline constexpr WORD kDriverVersion = 0x0500;

// Bytes needed to read dmSpecVersion, dmSize and dmDriverExtra of a record.
inline constexpr std::size_t kDevModeHeaderSize = 72;
// The smallest dmSize taken for a device-mode record: its header and dmFields.
// A smaller one would put the private part over the header.
inline constexpr std::size_t kDevModeMinSize = 76;

// Counted in UTF-16 units, not bytes: 32 units take 64 bytes, which is why dmSpecVersion starts at
// 64.
inline constexpr std::size_t kNameUnits = 32;  // dmDeviceName, dmFormName
// One unit is kept for the terminating zero, so 31 remain for text.
inline constexpr std::size_t kNameMaxChars = kNameUnits - 1;

// ---- Public part (DEVMODEW) offsets ---------------------------------------
inline constexpr std::size_t kOffDeviceName = 0;
inline constexpr std::size_t kOffSpecVersion = 64;
inline constexpr std::size_t kOffDriverVersion = 66;
inline constexpr std::size_t kOffSize = 68;
// The last field needed to recognise a record; its two bytes end at 72, which is
// kDevModeHeaderSize.
inline constexpr std::size_t kOffDriverExtra = 70;
// Four bytes, ending at 76, which is kDevModeMinSize: the smallest accepted record still includes
// this mask.
inline constexpr std::size_t kOffFields = 72;
inline constexpr std::size_t kOffOrientation = 76;
inline constexpr std::size_t kOffPaperSize = 78;
// Length is stored before width, the reverse of the argument order in the paper geometry
// functions.
inline constexpr std::size_t kOffPaperLength = 80;
inline constexpr std::size_t kOffPaperWidth = 82;
inline constexpr std::size_t kOffScale = 84;
inline constexpr std::size_t kOffCopies = 86;
inline constexpr std::size_t kOffDefaultSource = 88;
inline constexpr std::size_t kOffPrintQuality = 90;
inline constexpr std::size_t kOffColor = 92;
inline constexpr std::size_t kOffDuplex = 94;
inline constexpr std::size_t kOffYResolution = 96;
inline constexpr std::size_t kOffTTOption = 98;
inline constexpr std::size_t kOffCollate = 100;
inline constexpr std::size_t kOffFormName = 102;
inline constexpr std::size_t kOffLogPixels = 166;
// From here to the end of the public part the fields are four bytes wide, where the ones before it
// back to dmOrientation are two bytes or text.
inline constexpr std::size_t kOffBitsPerPel = 168;
inline constexpr std::size_t kOffPelsWidth = 172;
inline constexpr std::size_t kOffPelsHeight = 176;
// The place has one meaning at a time; in a print record it is read as a page count setting.
inline constexpr std::size_t kOffNup = 180;  // shares its place with dmDisplayFlags
inline constexpr std::size_t kOffDisplayFrequency = 184;
inline constexpr std::size_t kOffICMMethod = 188;
inline constexpr std::size_t kOffICMIntent = 192;
// Lies beyond 188, so a public part of the 0x0320 size has no room for the media type or the
// dither type.
inline constexpr std::size_t kOffMediaType = 196;
inline constexpr std::size_t kOffDitherType = 200;
inline constexpr std::size_t kOffReserved1 = 204;
inline constexpr std::size_t kOffReserved2 = 208;
inline constexpr std::size_t kOffPanningWidth = 212;
inline constexpr std::size_t kOffPanningHeight = 216;
// Checks the offsets around the form name: 100 + 2 = 102, and 102 + 2 x 32 = 166.
static_assert(kOffFormName == kOffCollate + 2 && kOffLogPixels == kOffFormName + 2 * kNameUnits);
// The last public field ends exactly where the private part begins: 216 + 4 = 220.
static_assert(kOffPanningHeight + 4 == kDevModeSize);
// Ties the older record sizes to the first field each of them lacks.
static_assert(kOffICMMethod == kDevModeSize320 && kOffPanningWidth == kDevModeSize400);

// ---- dmFields bits ---------------------------------------------------------
inline constexpr DWORD DM_ORIENTATION = 0x1;
inline constexpr DWORD DM_PAPERSIZE = 0x2;
inline constexpr DWORD DM_PAPERLENGTH = 0x4;
inline constexpr DWORD DM_PAPERWIDTH = 0x8;
inline constexpr DWORD DM_SCALE = 0x10;
// The bits are not consecutive (0x20 is not defined here), so a field's bit cannot be worked out
// from its position in the record.
inline constexpr DWORD DM_NUP = 0x40;
inline constexpr DWORD DM_COPIES = 0x100;
inline constexpr DWORD DM_DEFAULTSOURCE = 0x200;
inline constexpr DWORD DM_PRINTQUALITY = 0x400;
inline constexpr DWORD DM_COLOR = 0x800;
inline constexpr DWORD DM_DUPLEX = 0x1000;
inline constexpr DWORD DM_YRESOLUTION = 0x2000;
inline constexpr DWORD DM_TTOPTION = 0x4000;
inline constexpr DWORD DM_COLLATE = 0x8000;
inline constexpr DWORD DM_FORMNAME = 0x10000;
// Leaves a gap after DM_FORMNAME. When several bits are joined for HasFields, it answers true just
// if all of them are set.
inline constexpr DWORD DM_MEDIATYPE = 0x2000000;
inline constexpr DWORD DM_DITHERTYPE = 0x4000000;

// ---- Public field values ----------------------------------------------------
inline constexpr std::int16_t DMORIENT_PORTRAIT = 1;
inline constexpr std::int16_t DMORIENT_LANDSCAPE = 2;
inline constexpr std::int16_t DMDUP_SIMPLEX = 1;
// These public codes, 1 to 3, are a different number range from the private Duplex codes, 170 to
// 174; a value must be translated, not copied, between the two fields.
inline constexpr std::int16_t DMDUP_VERTICAL = 2;    // long-edge binding
inline constexpr std::int16_t DMDUP_HORIZONTAL = 3;  // short-edge binding
inline constexpr std::int16_t DMCOLOR_MONOCHROME = 1;
inline constexpr std::int16_t DMTT_BITMAP = 1;  // TrueType printed as graphics
inline constexpr DWORD DMNUP_SYSTEM = 1;

// ---- Private part (PRIVDEVMODE) offsets, from the start of the private part -
inline constexpr std::size_t kPrivPrivDATA = 0;
// Offsets in this list are relative to the private part; adding kDevModeSize gives the place in
// the whole record, here 224.
inline constexpr std::size_t kPrivReverseOrder = 4;
// 8 + 12 = 20, the start of kPrivWMBGApply.
inline constexpr std::size_t kPrivReserved8 = 8;  // 12 bytes
inline constexpr std::size_t kPrivWMBGApply = 20;
inline constexpr std::size_t kPrivWMBGEnable = 24;
inline constexpr std::size_t kPrivWmName = 28;     // 64 units
// 260 units take 520 bytes, so the text runs from 156 up to kPrivNUP at 676.
inline constexpr std::size_t kPrivWmString = 156;  // 260 units
inline constexpr std::size_t kPrivNUP = 676;
inline constexpr std::size_t kPrivNUPLayoutStyle = 680;
inline constexpr std::size_t kPrivTonerSaving = 684;
inline constexpr std::size_t kPrivNegative = 688;
inline constexpr std::size_t kPrivNUPBorder = 692;
inline constexpr std::size_t kPrivDensity = 696;
// The four-byte fields end here and two-byte ones follow, so the step between offsets drops from 4
// to 2.
inline constexpr std::size_t kPrivScaleRatio = 700;
inline constexpr std::size_t kPrivScaleOption = 702;
inline constexpr std::size_t kPrivScaleToPage = 704;
inline constexpr std::size_t kPrivDuplexEnable = 706;
inline constexpr std::size_t kPrivDuplex = 708;
inline constexpr std::size_t kPrivFeeding = 710;
inline constexpr std::size_t kPrivCollate = 712;
inline constexpr std::size_t kPrivCopies = 714;
inline constexpr std::size_t kPrivOrientation = 716;
inline constexpr std::size_t kPrivQualityMode = 718;
inline constexpr std::size_t kPrivReserved720 = 720;  // 24 bytes
inline constexpr std::size_t kPrivCenterImage = 744;
inline constexpr std::size_t kPrivSecuryEnable = 746;
inline constexpr std::size_t kPrivSecuryMode = 748;
inline constexpr std::size_t kPrivRotate180 = 750;
// 33 units take 66 bytes: 752 + 66 = 818.
inline constexpr std::size_t kPrivSecuryID = 752;  // 33 units
inline constexpr std::size_t kPrivBookletDivideCount = 818;
// Single-byte fields start here, which shifts what follows to odd offsets.
inline constexpr std::size_t kPrivTextAsBlack = 820;
inline constexpr std::size_t kPrivTwinColorEnable = 821;
inline constexpr std::size_t kPrivAccountingEnable = 822;
// An odd offset for 16-bit text: a pointer to a 16-bit type would be misaligned here, so go
// through the accessors rather than casting.
inline constexpr std::size_t kPrivActName = 823;  // 29 units
inline constexpr std::size_t kPrivActPWD = 881;   // 29 units
// Two bytes at an odd offset, ending at 941, where the next reserved stretch begins.
inline constexpr std::size_t kPrivWaitTimeout = 939;
inline constexpr std::size_t kPrivReserved941 = 941;  // 4 bytes
inline constexpr std::size_t kPrivFixedPaperSize = 945;
inline constexpr std::size_t kPrivJobBuildEnable = 946;
inline constexpr std::size_t kPrivReserved947 = 947;  // 106 bytes
// Another 16-bit field at an odd offset; the record is packed and has no padding to even it out.
inline constexpr std::size_t kPrivSavedPaperSize = 1053;
inline constexpr std::size_t kPrivBookletLayout = 1055;
inline constexpr std::size_t kPrivBookletDivideMode = 1056;
inline constexpr std::size_t kPrivCollateType = 1057;
inline constexpr std::size_t kPrivTwinColorDiff = 1059;
// 1060 + 4 = 1064, the start of kPrivMonochromeType.
inline constexpr std::size_t kPrivReserved1060 = 1060;  // 4 bytes
inline constexpr std::size_t kPrivMonochromeType = 1064;
// 1066 + 4 = 1070, the start of the single reserved byte that gets a nonzero default.
inline constexpr std::size_t kPrivReserved1066 = 1066;  // 4 bytes
inline constexpr std::size_t kPrivReservedByte1070 = 1070;
inline constexpr std::size_t kPrivReserved1071 = 1071;  // 10 bytes

// Unit counts include the terminating zero, so a 64-unit field holds at most 63 units of text;
// characters outside the basic plane use two units.
inline constexpr std::size_t kWmNameUnits = 64;
inline constexpr std::size_t kWmStringUnits = 260;
inline constexpr std::size_t kSecuryIDUnits = 33;
inline constexpr std::size_t kActNameUnits = 29;
inline constexpr std::size_t kActPWDUnits = 29;
// The reserved sizes are in bytes, unlike the text sizes above, and so enter the assertions below
// without the factor 2.
inline constexpr std::size_t kReserved8Bytes = 12;
inline constexpr std::size_t kReserved720Bytes = 24;
inline constexpr std::size_t kReserved941Bytes = 4;
inline constexpr std::size_t kReserved947Bytes = 106;
inline constexpr std::size_t kReserved1060Bytes = 4;
inline constexpr std::size_t kReserved1066Bytes = 4;
inline constexpr std::size_t kReserved1071Bytes = 10;

// This group catches an offset that no longer matches the text or reserved stretch before it: 28 +
// 2 x 64 = 156.
static_assert(kPrivWmString == kPrivWmName + 2 * kWmNameUnits);
static_assert(kPrivNUP == kPrivWmString + 2 * kWmStringUnits);
static_assert(kPrivCenterImage == kPrivReserved720 + kReserved720Bytes);
static_assert(kPrivBookletDivideCount == kPrivSecuryID + 2 * kSecuryIDUnits);
// 823 + 2 x 29 = 881; the next assertion continues with 881 + 58 = 939.
static_assert(kPrivActPWD == kPrivActName + 2 * kActNameUnits);
static_assert(kPrivWaitTimeout == kPrivActPWD + 2 * kActPWDUnits);
static_assert(kPrivFixedPaperSize == kPrivReserved941 + kReserved941Bytes);
// 947 + 106 = 1053, so resizing this stretch would move the saved paper size and what follows it.
static_assert(kPrivSavedPaperSize == kPrivReserved947 + kReserved947Bytes);
// 1071 + 10 = 1081: the offsets fill the private part to its last byte.
static_assert(kPrivReserved1071 + kReserved1071Bytes == kPrivDevModeSize);

// "PRIV" read as a little-endian 32-bit value.
inline constexpr DWORD kPrivSignature = 0x56495250;

// ---- Private field values ---------------------------------------------------
inline constexpr std::int16_t kDuplexManual = 170;
// The default for the private Duplex field, even though default records print simplex; this code
// gives the kind of binding and does not itself mean that duplex is on.
inline constexpr std::int16_t kDuplexLongEdge = 171;
inline constexpr std::int16_t kDuplexShortEdge = 172;
inline constexpr std::int16_t kDuplexBooklet = 173;
inline constexpr std::int16_t kDuplexBookletNoReduction = 174;
inline constexpr std::int16_t kScaleOptionFitToPage = 1;
// In default records this goes with a ScaleRatio of 100.
inline constexpr std::int16_t kScaleOptionRatio = 2;
inline constexpr DWORD kWMApplyEveryPage = 1;
inline constexpr DWORD kWMApplyFirstPage = 2;
// Zero, so a cleared record already means text; SetDefaultDevMode still writes it explicitly.
inline constexpr DWORD kWMTypeText = 0;   // WMBGEnable
inline constexpr DWORD kWMTypeImage = 1;  // WMBGEnable
// Also the state of a freshly cleared record; SetDefaultDevMode relies on that and does not set
// NUPBorder.
inline constexpr DWORD kNUPBorderNone = 0;
inline constexpr DWORD kNUPBorderSolid = 1;
inline constexpr DWORD kNUPBorderDashed = 2;
// Written by SetDefaultDevMode; the other reserved stretches of the private part stay zero in a
// default record.
inline constexpr std::uint8_t kReservedByte1070Value = 7;

// Accepted ranges of the merge.
inline constexpr int kScaleMin = 25;
inline constexpr int kScaleMax = 400;
inline constexpr int kCopiesMin = 1;
inline constexpr int kCopiesMax = 999;
inline constexpr DWORD kDensityMin = 1;
inline constexpr DWORD kDensityMax = 7;
// The middle of the range 1 to 7, and one step above the 3 that default records start with.
inline constexpr DWORD kDensityFallback = 4;
inline constexpr DWORD kNUPLayoutStyleMin = 1;
inline constexpr DWORD kNUPLayoutStyleMax = 4;
// Both limits fit the 16-bit WaitTimeout field, whose default of 300 lies between them.
inline constexpr WORD kWaitTimeoutMin = 60;
inline constexpr WORD kWaitTimeoutMax = 1800;

// ---- Typed field descriptors --------------------------------------------------
template <typename T>
struct Field {
  // T sets how many bytes Get and Set touch, so it must match the field's width in the layout; a
  // wider type would run into the neighbouring field.
  std::size_t offset;  // from the start of the record
};

// A UTF-16LE text field of `units` units, always zero-terminated within itself.
struct TextField {
  std::size_t offset;  // from the start of the record
  // Includes the terminating zero; the field occupies twice this many bytes.
  std::size_t units;
};

namespace rh5k::settings::fld {

// Public part.
inline constexpr TextField dmDeviceName{kOffDeviceName, kNameUnits};
inline constexpr Field<WORD> dmSpecVersion{kOffSpecVersion};
inline constexpr Field<WORD> dmDriverVersion{kOffDriverVersion};
inline constexpr Field<WORD> dmSize{kOffSize};
inline constexpr Field<WORD> dmDriverExtra{kOffDriverExtra};
// Tells which public fields are carried. Setting a public field does not update it, so pair such a
// change with AddFields.
inline constexpr Field<DWORD> dmFields{kOffFields};
inline constexpr Field<std::int16_t> dmOrientation{kOffOrientation};
inline constexpr Field<std::int16_t> dmPaperSize{kOffPaperSize};
inline constexpr Field<std::int16_t> dmPaperLength{kOffPaperLength};
inline constexpr Field<std::int16_t> dmPaperWidth{kOffPaperWidth};
inline constexpr Field<std::int16_t> dmScale{kOffScale};
inline constexpr Field<std::int16_t> dmCopies{kOffCopies};
inline constexpr Field<std::int16_t> dmDefaultSource{kOffDefaultSource};
inline constexpr Field<std::int16_t> dmPrintQuality{kOffPrintQuality};
inline constexpr Field<std::int16_t> dmColor{kOffColor};
inline constexpr Field<std::int16_t> dmDuplex{kOffDuplex};
inline constexpr Field<std::int16_t> dmYResolution{kOffYResolution};
inline constexpr Field<std::int16_t> dmTTOption{kOffTTOption};
inline constexpr Field<std::int16_t> dmCollate{kOffCollate};
inline constexpr TextField dmFormName{kOffFormName, kNameUnits};
inline constexpr Field<WORD> dmLogPixels{kOffLogPixels};
inline constexpr Field<DWORD> dmBitsPerPel{kOffBitsPerPel};
inline constexpr Field<DWORD> dmPelsWidth{kOffPelsWidth};
inline constexpr Field<DWORD> dmPelsHeight{kOffPelsHeight};
// Four bytes wide, unlike the two-byte dmCopies or dmDuplex.
inline constexpr Field<DWORD> dmNup{kOffNup};
inline constexpr Field<DWORD> dmDisplayFrequency{kOffDisplayFrequency};
inline constexpr Field<DWORD> dmICMMethod{kOffICMMethod};
inline constexpr Field<DWORD> dmICMIntent{kOffICMIntent};
inline constexpr Field<DWORD> dmMediaType{kOffMediaType};
inline constexpr Field<DWORD> dmDitherType{kOffDitherType};
inline constexpr Field<DWORD> dmReserved1{kOffReserved1};
inline constexpr Field<DWORD> dmReserved2{kOffReserved2};
inline constexpr Field<DWORD> dmPanningWidth{kOffPanningWidth};
inline constexpr Field<DWORD> dmPanningHeight{kOffPanningHeight};

// Private part.
inline constexpr Field<DWORD> dwPrivDATA{kDevModeSize + kPrivPrivDATA};
inline constexpr Field<DWORD> ReverseOrder{kDevModeSize + kPrivReverseOrder};
inline constexpr Field<DWORD> WMBGApply{kDevModeSize + kPrivWMBGApply};
inline constexpr Field<DWORD> WMBGEnable{kDevModeSize + kPrivWMBGEnable};
inline constexpr TextField wmName{kDevModeSize + kPrivWmName, kWmNameUnits};
inline constexpr TextField wmString{kDevModeSize + kPrivWmString, kWmStringUnits};
inline constexpr Field<DWORD> NUP{kDevModeSize + kPrivNUP};
inline constexpr Field<DWORD> NUPLayoutStyle{kDevModeSize + kPrivNUPLayoutStyle};
inline constexpr Field<DWORD> TonerSaving{kDevModeSize + kPrivTonerSaving};
inline constexpr Field<DWORD> Negative{kDevModeSize + kPrivNegative};
inline constexpr Field<DWORD> NUPBorder{kDevModeSize + kPrivNUPBorder};
// 220 + 696 = 916 in the whole record. Without the added 220 the descriptor would point into other
// data.
inline constexpr Field<DWORD> Density{kDevModeSize + kPrivDensity};
inline constexpr Field<std::int16_t> ScaleRatio{kDevModeSize + kPrivScaleRatio};
inline constexpr Field<std::int16_t> ScaleOption{kDevModeSize + kPrivScaleOption};
inline constexpr Field<std::int16_t> ScaleToPage{kDevModeSize + kPrivScaleToPage};
// Separate from the binding kind in Duplex; it is 0 in default records.
inline constexpr Field<std::int16_t> DuplexEnable{kDevModeSize + kPrivDuplexEnable};
inline constexpr Field<std::int16_t> Duplex{kDevModeSize + kPrivDuplex};
inline constexpr Field<std::int16_t> Feeding{kDevModeSize + kPrivFeeding};
inline constexpr Field<std::int16_t> Collate{kDevModeSize + kPrivCollate};
// A second copy of a public value, as are Collate and Orientation. They start equal, but Set
// changes just the field it is given, so later changes do not carry over.
inline constexpr Field<std::int16_t> Copies{kDevModeSize + kPrivCopies};
inline constexpr Field<std::int16_t> Orientation{kDevModeSize + kPrivOrientation};
inline constexpr Field<std::int16_t> QualityMode{kDevModeSize + kPrivQualityMode};
inline constexpr Field<std::int16_t> CenterImage{kDevModeSize + kPrivCenterImage};
inline constexpr Field<std::int16_t> SecuryEnable{kDevModeSize + kPrivSecuryEnable};
inline constexpr Field<std::int16_t> SecuryMode{kDevModeSize + kPrivSecuryMode};
inline constexpr Field<std::int16_t> Rotate180{kDevModeSize + kPrivRotate180};
inline constexpr TextField SecuryID{kDevModeSize + kPrivSecuryID, kSecuryIDUnits};
inline constexpr Field<std::int16_t> BookletDivideCount{kDevModeSize + kPrivBookletDivideCount};
inline constexpr Field<std::uint8_t> TextAsBlack{kDevModeSize + kPrivTextAsBlack};
inline constexpr Field<std::uint8_t> TwinColorEnable{kDevModeSize + kPrivTwinColorEnable};
inline constexpr Field<std::uint8_t> AccountingEnable{kDevModeSize + kPrivAccountingEnable};
// 29 units, so 28 for text. This and the field after it are empty in default records.
inline constexpr TextField ActName{kDevModeSize + kPrivActName, kActNameUnits};
inline constexpr TextField ActPWD{kDevModeSize + kPrivActPWD, kActPWDUnits};
inline constexpr Field<WORD> WaitTimeout{kDevModeSize + kPrivWaitTimeout};
inline constexpr Field<std::uint8_t> FixedPaperSize{kDevModeSize + kPrivFixedPaperSize};
inline constexpr Field<std::uint8_t> JobBuildEnable{kDevModeSize + kPrivJobBuildEnable};
// Starts as the same paper code as dmPaperSize; writing dmPaperSize later leaves this one as it
// was.
inline constexpr Field<std::int16_t> SavedPaperSize{kDevModeSize + kPrivSavedPaperSize};
inline constexpr Field<std::uint8_t> BookletLayout{kDevModeSize + kPrivBookletLayout};
inline constexpr Field<std::uint8_t> BookletDivideMode{kDevModeSize + kPrivBookletDivideMode};
inline constexpr Field<std::int16_t> CollateType{kDevModeSize + kPrivCollateType};
inline constexpr Field<std::uint8_t> TwinColorDiff{kDevModeSize + kPrivTwinColorDiff};
inline constexpr Field<std::int16_t> MonochromeType{kDevModeSize + kPrivMonochromeType};
// 220 + 1070 = 1290, inside the record's 1301 bytes with the last 10 reserved bytes behind it.
inline constexpr Field<std::uint8_t> ReservedByte1070{kDevModeSize + kPrivReservedByte1070};

}  // namespace rh5k::settings::fld
