/*
 * Creates default settings records and recognises existing ones, working on plain byte spans
 * through the typed fields. SetDefaultDevMode clears the record, writes the header, the public
 * fields and the private fields, and finally copies some public values into their private
 * counterparts, so its order matters. The header and signature it writes are the same fields that
 * DevModeVersion and HasOwnPrivatePart examine. Text goes through the UTF helpers, bounded by the
 * field's unit count.
 */
#include "settings/record.h"

#include <algorithm>

#include "foundation/log.h"
#include "settings/tables.h"
#include "settings/utf.h"

namespace {

// In percent, unlike the per mille scale of the paper geometry; serves both dmScale and
// ScaleRatio.
constexpr std::int16_t kDefaultScale = 100;
constexpr std::int16_t kDefaultCopies = 1;
constexpr std::int16_t kDefaultResolution = 600;
// Which public fields a default record declares as carried. Scale, colour, n-up and dither type
// receive values below but have no bit here; a caller that changes one of them marks it with
// AddFields.
constexpr DWORD kDefaultFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH |
                                 DM_COPIES | DM_DEFAULTSOURCE | DM_PRINTQUALITY | DM_DUPLEX |
                                 DM_YRESOLUTION | DM_TTOPTION | DM_COLLATE | DM_FORMNAME |
                                 DM_MEDIATYPE;
// Pins the combined mask, so a changed bit or an edited list fails to compile instead of silently
// altering what default records declare.
static_assert(kDefaultFields == 0x0201F70F);
constexpr DWORD kDefaultDitherType = 257;
constexpr int kTableToRecord = 10;  // 0.01 mm -> 0.1 mm

constexpr DWORD kDefaultWMBGApply = kWMApplyEveryPage;
constexpr DWORD kDefaultNUP = 1;
constexpr DWORD kDefaultNUPLayoutStyle = 1;
// Not the same as kDensityFallback, which is 4.
constexpr DWORD kDefaultDensity = 3;
constexpr std::int16_t kDefaultFeeding = 1;
constexpr std::int16_t kDefaultQualityMode = 1;
constexpr std::int16_t kDefaultBookletDivideCount = 3;
constexpr std::uint8_t kDefaultTextAsBlack = 1;
constexpr std::uint8_t kDefaultTwinColorEnable = 1;
// Lies within kWaitTimeoutMin to kWaitTimeoutMax, 60 to 1800.
constexpr WORD kDefaultWaitTimeout = 300;
constexpr std::uint8_t kDefaultFixedPaperSize = 1;
constexpr std::uint8_t kDefaultBookletDivideMode = 1;
constexpr std::uint8_t kDefaultTwinColorDiff = 30;

}  // namespace

// The offset counts from the start of the whole record; for a span holding just the private part,
// pass the field through PrivText first.
std::string GetText(std::span<const std::uint8_t> record, TextField field) {
  return rh5k::settings::utf::ReadField(record, field.offset, field.units);
}

void SetText(std::span<std::uint8_t> record, TextField field, std::string_view utf8) {
  rh5k::settings::utf::WriteField(record, field.offset, field.units, utf8);
}

WORD DevModeVersion(std::span<const std::uint8_t> record) {
  if (record.size() < kDevModeHeaderSize || Get(record, rh5k::settings::fld::dmSize) < kDevModeMinSize) return 0;
  // dmSize outranks the stated version: a record of size 212 counts as 0x0400 even when its
  // dmSpecVersion says 0x0401.
  switch (Get(record, rh5k::settings::fld::dmSize)) {
    case kDevModeSize320:
      return kDevModeVersion320;
    case kDevModeSize400:
      return kDevModeVersion400;
    case kDevModeSize401:
      return kDevModeVersion401;
    default:
      // A dmSpecVersion of 0 in such a record gives the same answer as a record that was rejected.
      return Get(record, rh5k::settings::fld::dmSpecVersion);
  }
}

bool HasOwnPrivatePart(std::span<const std::uint8_t> record) {
  // dmSize is not compared. The signature is sought at the fixed offset 220, so a private part
  // placed behind a shorter public part, of 188 or 212 bytes, is not found there.
  return record.size() >= kEnvironmentSize && Get(record, rh5k::settings::fld::dmDriverExtra) == kPrivDevModeSize &&
         Get(record, rh5k::settings::fld::dwPrivDATA) == kPrivSignature;
}

int SetDefaultDevMode(std::span<std::uint8_t> record, std::string_view printerName, bool metric) {
  LOG_FUNCTION();
  // Checked before the first write, so a span that is too short stays untouched.
  if (record.size() < kEnvironmentSize) {
    LOG_Print(kLogLevelError, "record of %d bytes too short", static_cast<int>(record.size()));
    return 0;
  }
  // Must come before the setters. Fields without an explicit default, such as TonerSaving,
  // Negative or DuplexEnable, rely on this zero. Bytes beyond the first 1301 of a longer span are
  // left alone.
  std::fill(record.begin(), record.begin() + kEnvironmentSize, std::uint8_t{0});
  SetText(record, rh5k::settings::fld::dmDeviceName, printerName);

  Set(record, rh5k::settings::fld::dmSpecVersion, kDevModeVersion401);
  Set(record, rh5k::settings::fld::dmDriverVersion, kDriverVersion);
  // Size 220 agrees with version 0x0401 above, and the driver extra of 1081 together with the
  // signature below makes HasOwnPrivatePart accept the record.
  Set(record, rh5k::settings::fld::dmSize, kDevModeSize);
  Set(record, rh5k::settings::fld::dmDriverExtra, kPrivDevModeSize);
  Set(record, rh5k::settings::fld::dmFields, kDefaultFields);

  const std::int16_t paper = metric ? kPaperA4 : kPaperLetter;
  // Width and length are taken from the table row of the chosen code, so the three paper fields
  // agree with one another.
  const PAPERFORMAT& row = PaperTable()[FindPaperIndex(paper)];
  Set(record, rh5k::settings::fld::dmOrientation, DMORIENT_PORTRAIT);
  Set(record, rh5k::settings::fld::dmPaperSize, paper);
  // The table counts in 0.01 mm and the record in 0.1 mm: A4's 21000 becomes 2100, which also fits
  // the 16-bit field.
  Set(record, rh5k::settings::fld::dmPaperWidth, static_cast<std::int16_t>(row.PaperWidth / kTableToRecord));
  Set(record, rh5k::settings::fld::dmPaperLength, static_cast<std::int16_t>(row.PaperLength / kTableToRecord));
  Set(record, rh5k::settings::fld::dmScale, kDefaultScale);
  Set(record, rh5k::settings::fld::dmCopies, kDefaultCopies);
  Set(record, rh5k::settings::fld::dmDefaultSource, kTrayAuto);
  Set(record, rh5k::settings::fld::dmPrintQuality, kDefaultResolution);
  Set(record, rh5k::settings::fld::dmYResolution, kDefaultResolution);
  Set(record, rh5k::settings::fld::dmColor, DMCOLOR_MONOCHROME);
  Set(record, rh5k::settings::fld::dmDuplex, DMDUP_SIMPLEX);
  Set(record, rh5k::settings::fld::dmTTOption, DMTT_BITMAP);
  Set(record, rh5k::settings::fld::dmCollate, 0);
  Set(record, rh5k::settings::fld::dmNup, DMNUP_SYSTEM);
  Set(record, rh5k::settings::fld::dmMediaType, kMediaPlain);
  Set(record, rh5k::settings::fld::dmDitherType, kDefaultDitherType);

  Set(record, rh5k::settings::fld::dwPrivDATA, kPrivSignature);
  Set(record, rh5k::settings::fld::WMBGApply, kDefaultWMBGApply);
  Set(record, rh5k::settings::fld::WMBGEnable, kWMTypeText);
  Set(record, rh5k::settings::fld::NUP, kDefaultNUP);
  Set(record, rh5k::settings::fld::NUPLayoutStyle, kDefaultNUPLayoutStyle);
  Set(record, rh5k::settings::fld::Density, kDefaultDensity);
  Set(record, rh5k::settings::fld::ScaleRatio, kDefaultScale);
  // Selects scaling by ScaleRatio, which is 100 here, rather than fitting to a page.
  Set(record, rh5k::settings::fld::ScaleOption, kScaleOptionRatio);
  // Preselects long-edge binding without turning duplex on: dmDuplex is simplex and DuplexEnable
  // keeps the 0 from the clearing.
  Set(record, rh5k::settings::fld::Duplex, kDuplexLongEdge);
  Set(record, rh5k::settings::fld::Feeding, kDefaultFeeding);
  Set(record, rh5k::settings::fld::QualityMode, kDefaultQualityMode);
  Set(record, rh5k::settings::fld::BookletDivideCount, kDefaultBookletDivideCount);
  Set(record, rh5k::settings::fld::TextAsBlack, kDefaultTextAsBlack);
  Set(record, rh5k::settings::fld::TwinColorEnable, kDefaultTwinColorEnable);
  Set(record, rh5k::settings::fld::WaitTimeout, kDefaultWaitTimeout);
  Set(record, rh5k::settings::fld::FixedPaperSize, kDefaultFixedPaperSize);
  Set(record, rh5k::settings::fld::BookletDivideMode, kDefaultBookletDivideMode);
  Set(record, rh5k::settings::fld::TwinColorDiff, kDefaultTwinColorDiff);
  Set(record, rh5k::settings::fld::ReservedByte1070, kReservedByte1070Value);
  // The private copies start equal to the public fields just written.
  Set(record, rh5k::settings::fld::Collate, Get(record, rh5k::settings::fld::dmCollate));
  // Reads back the public field instead of repeating the constant, so this block must stay below
  // the public setters.
  Set(record, rh5k::settings::fld::Copies, Get(record, rh5k::settings::fld::dmCopies));
  Set(record, rh5k::settings::fld::Orientation, Get(record, rh5k::settings::fld::dmOrientation));
  // Holds a paper code, not a flag: it starts as the record's own paper, like SavedPaperSize.
  Set(record, rh5k::settings::fld::ScaleToPage, Get(record, rh5k::settings::fld::dmPaperSize));
  Set(record, rh5k::settings::fld::SavedPaperSize, Get(record, rh5k::settings::fld::dmPaperSize));

  // The temporary string lives until the end of the full statement, so its c_str() stays valid
  // during the call.
  LOG_Print(1, "pdm->dm.dmDeviceName = %s", GetText(record, rh5k::settings::fld::dmDeviceName).c_str());
  LOG_Print(1, "pdm->dm.dmDriverExtra = %d", static_cast<int>(Get(record, rh5k::settings::fld::dmDriverExtra)));
  LOG_Print(1, "DEVMODE = %d", static_cast<int>(kDevModeSize));
  LOG_Print(1, "ENVIRONMENT = %d", static_cast<int>(kEnvironmentSize));
  LOG_Print(1, "bMetric = %d", metric ? 1 : 0);
  LOG_Print(1, "orvpdm->ScaleToPage = %d", static_cast<int>(Get(record, rh5k::settings::fld::ScaleToPage)));
  return 1;
}
