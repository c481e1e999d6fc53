#include "settings/record.h"

#include <algorithm>

#include "foundation/log.h"
#include "settings/tables.h"
#include "settings/utf.h"

namespace {

constexpr std::int16_t kDefaultScale = 100;
constexpr std::int16_t kDefaultCopies = 1;
constexpr std::int16_t kDefaultResolution = 600;
constexpr DWORD kDefaultFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH |
                                 DM_COPIES | DM_DEFAULTSOURCE | DM_PRINTQUALITY | DM_DUPLEX |
                                 DM_YRESOLUTION | DM_TTOPTION | DM_COLLATE | DM_FORMNAME |
                                 DM_MEDIATYPE;
static_assert(kDefaultFields == 0x0201F70F);
constexpr DWORD kDefaultDitherType = 257;
constexpr int kTableToRecord = 10;  // 0.01 mm -> 0.1 mm

constexpr DWORD kDefaultWMBGApply = kWMApplyEveryPage;
constexpr DWORD kDefaultNUP = 1;
constexpr DWORD kDefaultNUPLayoutStyle = 1;
constexpr DWORD kDefaultDensity = 3;
constexpr std::int16_t kDefaultFeeding = 1;
constexpr std::int16_t kDefaultQualityMode = 1;
constexpr std::int16_t kDefaultBookletDivideCount = 3;
constexpr std::uint8_t kDefaultTextAsBlack = 1;
constexpr std::uint8_t kDefaultTwinColorEnable = 1;
constexpr WORD kDefaultWaitTimeout = 300;
constexpr std::uint8_t kDefaultFixedPaperSize = 1;
constexpr std::uint8_t kDefaultBookletDivideMode = 1;
constexpr std::uint8_t kDefaultTwinColorDiff = 30;

}  // namespace

std::string GetText(std::span<const std::uint8_t> record, TextField field) {
  return utf::ReadField(record, field.offset, field.units);
}

void SetText(std::span<std::uint8_t> record, TextField field, std::string_view utf8) {
  utf::WriteField(record, field.offset, field.units, utf8);
}

WORD DevModeVersion(std::span<const std::uint8_t> record) {
  if (record.size() < kDevModeHeaderSize || Get(record, fld::dmSize) < kDevModeMinSize) return 0;
  switch (Get(record, fld::dmSize)) {
    case kDevModeSize320:
      return kDevModeVersion320;
    case kDevModeSize400:
      return kDevModeVersion400;
    case kDevModeSize401:
      return kDevModeVersion401;
    default:
      return Get(record, fld::dmSpecVersion);
  }
}

bool HasOwnPrivatePart(std::span<const std::uint8_t> record) {
  return record.size() >= kEnvironmentSize && Get(record, fld::dmDriverExtra) == kPrivDevModeSize &&
         Get(record, fld::dwPrivDATA) == kPrivSignature;
}

int SetDefaultDevMode(std::span<std::uint8_t> record, std::string_view printerName, bool metric) {
  LOG_FUNCTION();
  if (record.size() < kEnvironmentSize) {
    LOG_Print(kLogLevelError, "record of %d bytes too short", static_cast<int>(record.size()));
    return 0;
  }
  std::fill(record.begin(), record.begin() + kEnvironmentSize, std::uint8_t{0});
  SetText(record, fld::dmDeviceName, printerName);

  Set(record, fld::dmSpecVersion, kDevModeVersion401);
  Set(record, fld::dmDriverVersion, kDriverVersion);
  Set(record, fld::dmSize, kDevModeSize);
  Set(record, fld::dmDriverExtra, kPrivDevModeSize);
  Set(record, fld::dmFields, kDefaultFields);

  const std::int16_t paper = metric ? kPaperA4 : kPaperLetter;
  const PAPERFORMAT& row = PaperTable()[FindPaperIndex(paper)];
  Set(record, fld::dmOrientation, DMORIENT_PORTRAIT);
  Set(record, fld::dmPaperSize, paper);
  Set(record, fld::dmPaperWidth, static_cast<std::int16_t>(row.PaperWidth / kTableToRecord));
  Set(record, fld::dmPaperLength, static_cast<std::int16_t>(row.PaperLength / kTableToRecord));
  Set(record, fld::dmScale, kDefaultScale);
  Set(record, fld::dmCopies, kDefaultCopies);
  Set(record, fld::dmDefaultSource, kTrayAuto);
  Set(record, fld::dmPrintQuality, kDefaultResolution);
  Set(record, fld::dmYResolution, kDefaultResolution);
  Set(record, fld::dmColor, DMCOLOR_MONOCHROME);
  Set(record, fld::dmDuplex, DMDUP_SIMPLEX);
  Set(record, fld::dmTTOption, DMTT_BITMAP);
  Set(record, fld::dmCollate, 0);
  Set(record, fld::dmNup, DMNUP_SYSTEM);
  Set(record, fld::dmMediaType, kMediaPlain);
  Set(record, fld::dmDitherType, kDefaultDitherType);

  Set(record, fld::dwPrivDATA, kPrivSignature);
  Set(record, fld::WMBGApply, kDefaultWMBGApply);
  Set(record, fld::WMBGEnable, kWMTypeText);
  Set(record, fld::NUP, kDefaultNUP);
  Set(record, fld::NUPLayoutStyle, kDefaultNUPLayoutStyle);
  Set(record, fld::Density, kDefaultDensity);
  Set(record, fld::ScaleRatio, kDefaultScale);
  Set(record, fld::ScaleOption, kScaleOptionRatio);
  Set(record, fld::Duplex, kDuplexLongEdge);
  Set(record, fld::Feeding, kDefaultFeeding);
  Set(record, fld::QualityMode, kDefaultQualityMode);
  Set(record, fld::BookletDivideCount, kDefaultBookletDivideCount);
  Set(record, fld::TextAsBlack, kDefaultTextAsBlack);
  Set(record, fld::TwinColorEnable, kDefaultTwinColorEnable);
  Set(record, fld::WaitTimeout, kDefaultWaitTimeout);
  Set(record, fld::FixedPaperSize, kDefaultFixedPaperSize);
  Set(record, fld::BookletDivideMode, kDefaultBookletDivideMode);
  Set(record, fld::TwinColorDiff, kDefaultTwinColorDiff);
  Set(record, fld::ReservedByte1070, kReservedByte1070Value);
  // The private copies start equal to the public fields just written.
  Set(record, fld::Collate, Get(record, fld::dmCollate));
  Set(record, fld::Copies, Get(record, fld::dmCopies));
  Set(record, fld::Orientation, Get(record, fld::dmOrientation));
  Set(record, fld::ScaleToPage, Get(record, fld::dmPaperSize));
  Set(record, fld::SavedPaperSize, Get(record, fld::dmPaperSize));

  LOG_Print(1, "pdm->dm.dmDeviceName = %s", GetText(record, fld::dmDeviceName).c_str());
  LOG_Print(1, "pdm->dm.dmDriverExtra = %d", static_cast<int>(Get(record, fld::dmDriverExtra)));
  LOG_Print(1, "DEVMODE = %d", static_cast<int>(kDevModeSize));
  LOG_Print(1, "ENVIRONMENT = %d", static_cast<int>(kEnvironmentSize));
  LOG_Print(1, "bMetric = %d", metric ? 1 : 0);
  LOG_Print(1, "orvpdm->ScaleToPage = %d", static_cast<int>(Get(record, fld::ScaleToPage)));
  return 1;
}
