// Enable_FillDevData: the instance's settings, drawing format, threads,
// paper, copies and page geometry from the settings record and the queue.
#include <algorithm>
#include <array>

#include "foundation/log.h"
#include "foundation/spool_client.h"
#include "foundation/storage.h"
#include "platform/profile.h"
#include "platform/system.h"
#include "render/driver_rules.h"
#include "render/driver_state.h"
#include "render/enable.h"
#include "render/instance_cache.h"
#include "render/page_flow.h"
#include "render/pdev.h"
#include "render/watermark_file.h"
#include "settings/capability.h"
#include "settings/forms.h"
#include "settings/layout.h"
#include "settings/metric.h"
#include "settings/paper_geometry.h"
#include "settings/validate.h"

namespace {

// Turns the application's settings record and the queue's data into the fields of a device
// instance. Enable_FillDevData lays the record over defaults, then derives drawing format,
// threads, paper, duplex, scale and copies, and finally the page geometry. The helpers read what
// earlier steps left in the instance, so the order of the steps matters. Enable_CalBandSzInfo runs
// later and turns the finished geometry into the band layout.
constexpr const char* kDebugSection = "Debug";
constexpr DWORD kCustomPaperFlags = 0x1000;
// An exclusive limit: ratios up to 100 keep quality mode, 101 and above do not.
constexpr int kQualityScaleLimit = 101;

// Pairs a paper id with a name that is used for log output only.
struct PaperName {
  std::int16_t id;
  const char* name;
};
// Names the job summary uses for the common papers.
constexpr std::array<PaperName, 24> kPaperNames = {{
    {1, "Letter"},      {2, "Letter Small"}, {3, "Tabloid"},     {4, "Ledger"},
    {5, "Legal"},       {6, "Statement"},    {7, "Executive"},   {8, "A3"},
    {9, "A4"},          {10, "A4 Small"},    {11, "A5"},         {12, "B4 (JIS)"},
    {13, "B5 (JIS)"},   {14, "Folio"},       {15, "Quarto"},     {19, "Envelope #9"},
    {20, "Envelope #10"}, {27, "Envelope DL"}, {28, "Envelope C5"}, {34, "Envelope B5"},
    {37, "Envelope Monarch"}, {70, "A6"},    {88, "B6 (JIS)"},   {256, "User defined"},
}};

const char* PaperNameOf(int id) {
  for (const auto& p : kPaperNames)
    if (p.id == id) return p.name;
  return "unknown";
}

const char* DuplexModeName(int mode) {
  switch (mode) {
    case kDuplexManual: return "DMDUP_MANUAL";
    case kDuplexLongEdge: return "DMDUP_DUPLEX_BOOKLET";
    case kDuplexShortEdge: return "DMDUP_DUPLEX_CALENDER";
    case kDuplexBooklet: return "DMDUP_DUPLEX_WITH_BOOKLET";
    case kDuplexBookletNoReduction: return "DMDUP_DUPLEX_WITH_BOOKLET_NO_REDUCTION";
    default: return "DMDUP_SIMPLEX";
  }
}

// Id 0 counts as custom paper too, so neither value reaches the paper table lookup.
bool IsUserPaper(int id) { return id == kPaperUser || id == 0; }

// Format and render mode change together. Several steps may call this for one instance, and the
// last call decides.
void SetDrawing24(PDEV& pdev, BYTE renderMode) {
  pdev.epType = kEpType24Bit;
  pdev.renderMode = renderMode;
}

// Resolution code: the first offered resolution equal to dmPrintQuality, else 600.
DWORD LocateResCode(int printQuality) {
  LOG_Print(1, "LocateResCode");
  for (const ResolutionRow& row : ResolutionTable()) {
    // A zero resolution marks the end of the table.
    if (row.resolution == 0) break;
    // Only rows with the lowest Support bit set are offered; a matching row without it is passed
    // over and the default may result.
    if ((row.Support & 1) && row.resolution == printQuality) return static_cast<DWORD>(row.resolution);
  }
  return kDefaultResolutionCode;
}

void LogSummary(const PDEV& pdev) {
  const ENVIRONMENT& env = pdev.env;
  const int paper = env.Get(rh5k::settings::fld::dmPaperSize);
  LOG_Print(3, "paper = %s (%d), work paper = %d", PaperNameOf(paper), paper, pdev.WorkPaperSize);
  LOG_Print(3, "orientation = %s",
            pdev.dataOrientation == DMORIENT_LANDSCAPE ? "LANDSCAPE" : "PORTRAIT");
  LOG_Print(3, "copies = %d, collate = %d, reverse = %d", pdev.cCopies, pdev.epPageCollate ? 1 : 0,
            pdev.epPageReverse ? 1 : 0);
  LOG_Print(3, "NUP = %u, spool = %u", pdev.NUP, pdev.fMySpool);
  LOG_Print(3, "duplex = %d, %s", pdev.DuplexEnable, DuplexModeName(pdev.DuplexMode));
  LOG_Print(3, "watermark = %s", pdev.WM.szName.empty() ? "none" : pdev.WM.szName.c_str());
}

}  // namespace

namespace {

// The queue's job-build switch: part of the printer's own settings, which an
// application's record never carries.
bool QueueJobBuild(const std::string& printerName) {
  if (printerName.empty()) return false;
  const rh5k::foundation::spool::OwnedPrinter queue = rh5k::foundation::spool::Open(printerName);
  // A queue that cannot be opened or has no such value reads as switched off, which leaves the
  // record's own setting in force.
  if (!queue) return false;
  DWORD type = 0;
  const auto value = rh5k::foundation::spool::GetPrinterData(queue.get(), kPrinterDataJobBuild, type);
  if (!value) return false;
  // The type and length are checked first, so a value of another type or an empty one never has
  // its bytes read.
  return type == REG_DWORD && !value->empty() && (*value)[0] != 0;
}

}  // namespace

int Enable_FillDevData(PDEV& pdev, std::span<const BYTE> devmode, const std::string& printerName) {
  LOG_FUNCTION();
  ENVIRONMENT& env = pdev.env;
  const std::string& ini = pdev.iniPath;
  const bool debugging = LOG_IsEnabled();

  pdev.beginId = kPdevBeginId;
  pdev.endId = kPdevEndId;
  pdev.size = sizeof(PDEV);
  // Later steps only set or clear their own bits, so the field must start at zero.
  pdev.flags = 0;

  // The defaults go in first and the record is applied over them. An empty record skips the second
  // step, and a record that fails validation is logged without ending the fill.
  SetDefaultDevMode(env, printerName, IsMetricCountry());
  if (!devmode.empty() && !ValidateSetDevMode(&env, devmode))
    LOG_Print(kLogLevelError, "ValidateSetDevMode fail");
  // The queue can only switch job building on; when its switch is off, the value from the record
  // stays.
  if (QueueJobBuild(printerName)) env.Set(rh5k::settings::fld::JobBuildEnable, 1);

  pdev.JBig_order = rh5k::output::kJbigOrder;
  pdev.JBig_options = rh5k::output::kJbigOptions;

  // The query serves as a probe: the port is configured and read only when the handle answers.
  if (pdev.hPrinter && rh5k::foundation::spool::GetPrinter2(pdev.hPrinter)) {
    MISC_ConfigPort(pdev.hPrinter, kRawPortNumber);
    BOOL network = FALSE;
    MISC_GetPrinterInfo(pdev.hPrinter, network, pdev.portName, pdev.printerIp);
    pdev.networkPrinter = network ? 1 : 0;
    // A port name that is too long is dropped whole rather than cut, since a shortened name would
    // denote a different port.
    if (pdev.portName.size() >= kPortNameChars) pdev.portName.clear();
  }

  // Drawing format.
  pdev.epType = kEpType1Bit;
  // One-bit mono is the starting point; the tests that follow may raise it to 24 bits.
  pdev.renderMode = kRenderMono;
  pdev.QualityMode = env.Get(rh5k::settings::fld::QualityMode);
  const std::int16_t scaleOption = env.Get(rh5k::settings::fld::ScaleOption);
  // Quality mode needs the ratio option as well as a ratio of 100 or less, so it cannot coincide
  // with fit to page below.
  if (pdev.QualityMode && env.Get(rh5k::settings::fld::ScaleRatio) < kQualityScaleLimit &&
      scaleOption == kScaleOptionRatio) {
    LOG_Print(1, "QualityMode on");
    SetDrawing24(pdev, kRenderQuality);
  }
  if (scaleOption == kScaleOptionFitToPage) {
    LOG_Print(1, "GDI Fit page on");
    SetDrawing24(pdev, kRenderColour);
    // Enable_CalImgScale checks this mark before anything else when it picks the source of the
    // scale.
    pdev.FitToPage = 1;
  }

  pdev.DuplexEnable = env.Get(rh5k::settings::fld::DuplexEnable);
  pdev.DuplexMode = env.Get(rh5k::settings::fld::Duplex);

  // Worker threads, by free memory.
  bool threadsWanted =
      rh5k::platform::GetPrivateProfileInt(kDebugSection, "ThreadJBIG", 1, ini) != 0;
  if (threadsWanted && Drv_IsOldWindows()) {
    LOG_Print(1, "old windows system");
    threadsWanted = false;
  }
  const long available = rh5k::platform::AvailablePhysicalMemoryMB();
  // The budget is asked for even when threads are not wanted, so both thread fields are always
  // filled in. It depends on the drawing format chosen just above.
  const ThreadBudget budget = ThreadJBIGBudget(threadsWanted, available, pdev.is1Bit());
  if (threadsWanted && !budget.enable) LOG_Print(1, "Disable JBIG thread!");
  pdev.EnableThreadJBIG = budget.enable ? 1 : 0;
  pdev.ThreadJBIGMax = budget.max;
  LOG_Print(1, "available memory = %ld MB, EnableThreadJBIG = %d, ThreadJBIGMax = %u", available,
            pdev.EnableThreadJBIG, pdev.ThreadJBIGMax);

  // Two-colour printing.
  pdev.TwinColorEnable = env.Get(rh5k::settings::fld::TwinColorEnable) ? 1 : 0;
  // Two-colour printing forces 24 bits only together with quality mode, and then the record's
  // monochrome type is replaced by 0. Without quality mode the format stays as it was.
  if (pdev.TwinColorEnable && pdev.QualityMode) {
    LOG_Print(1, "GDI Mode/DEV_24BPP_RGB/FOR Twin-color!!");
    SetDrawing24(pdev, kRenderQuality);
    pdev.MonoType = 0;
  } else {
    pdev.MonoType = env.Get(rh5k::settings::fld::MonochromeType);
  }
  pdev.TextAsBlack = env.Get(rh5k::settings::fld::TextAsBlack);
  pdev.TwinColorDiff = env.Get(rh5k::settings::fld::TwinColorDiff);
  pdev.ImageNumOfPage = pdev.TwinColorEnable ? 2 : 1;

  // The key counts as 1 when absent. Setting it to 0 selects 24-bit colour rendering, even over
  // the quality mode chosen earlier.
  if (rh5k::platform::GetPrivateProfileInt(kDebugSection, "ApplyHalftone", 1, ini) == 0) {
    LOG_Print(1, "ApplyHalftone/DEV_24BPP_RGB on!!");
    SetDrawing24(pdev, kRenderColour);
  }
  pdev.SaveBmp = debugging ? rh5k::platform::GetPrivateProfileInt(kDebugSection, "SaveBmp", 0, ini) : 0;

  // Compression by the printer's features.
  const DWORD features = GetFeatureCapability(ini);
  pdev.compressMode = CompressModeFromFeatures(features);
  pdev.IMPR = (features & kFeatureRotationCommand) ? 1 : 0;
  // The mode derived from the features is the fallback, so a missing ini key changes nothing.
  if (debugging)
    pdev.compressMode = rh5k::platform::GetPrivateProfileInt(kDebugSection, "compressMode",
                                                   static_cast<int>(pdev.compressMode), ini);

  // Paper.
  pdev.FixedPaperSize = env.Get(rh5k::settings::fld::FixedPaperSize);
  pdev.JobBuildEnable = env.Get(rh5k::settings::fld::JobBuildEnable);
  const std::int16_t duplexMode = env.Get(rh5k::settings::fld::Duplex);
  // A booklet mode in the record has no effect unless duplex is enabled as well.
  pdev.BookletMode = (pdev.DuplexEnable && (duplexMode == kDuplexBooklet ||
                                            duplexMode == kDuplexBookletNoReduction)) ? 1 : 0;
  pdev.WorkPaperSize = env.Get(rh5k::settings::fld::dmPaperSize);
  // The check receives only the instance, so the fields above are stored first. Its answer
  // replaces the working size, while dmPaperSize in the record keeps the size that was asked for;
  // the scale calculation uses both.
  pdev.WorkPaperSize = Page_PaperSizeCheck(pdev);
  if (IsUserPaper(pdev.WorkPaperSize)) {
    LOG_Print(1, "CUSTOM_PAPER!");
    pdev.paperFlags = kCustomPaperFlags;
    // A custom sheet 210 wide and 297 long feeds by the short edge, one 420 wide and 297 long by
    // the long edge. A square sheet counts as short edge.
    pdev.feeding = env.Get(rh5k::settings::fld::dmPaperLength) >= env.Get(rh5k::settings::fld::dmPaperWidth) ? kFeedShortEdge
                                                                               : kFeedLongEdge;
  } else {
    const PAPERFORMAT& row = PaperTable()[Lib_LocatePaperFormatIdx(pdev.WorkPaperSize)];
    pdev.paperFlags = row.attrib;
    pdev.feeding = row.feeding;
  }

  // A record value of 0 means one page per sheet; Enable_CalImgScale compares this field with 1.
  pdev.NUP = std::max<DWORD>(env.Get(rh5k::settings::fld::NUP), 1);
  pdev.NUPBorder = env.Get(rh5k::settings::fld::NUPBorder);
  pdev.NUPLayoutStyle = std::max<DWORD>(env.Get(rh5k::settings::fld::NUPLayoutStyle), 1);
  Page_DuplexEnableCheck(pdev);

  pdev.SecLevel = 0;
  pdev.epPageReverse = env.Get(rh5k::settings::fld::ReverseOrder) != 0;
  // Depends on the duplex fields, job building, SecLevel and page reversal, so it must come after
  // all of them are set.
  if (Enable_QuickCopyApplies(pdev)) pdev.flags |= PDEV_QUICK2PAGE_ONECOPY;

  // The watermark the record names (its image is made at document start).
  WM_SelectFromSettings(pdev);

  pdev.dataOrientation = env.Get(rh5k::settings::fld::dmOrientation);
  // Needs the final working paper, NUP and the fit-to-page mark; the geometry at the end then uses
  // its result.
  Enable_CalImgScale(pdev);

  pdev.AccountingEnable = env.Get(rh5k::settings::fld::AccountingEnable);
  // The record carries two copy counts and the larger one wins: 2 and 5 give 5.
  pdev.cCopies = std::max(env.Get(rh5k::settings::fld::Copies), env.Get(rh5k::settings::fld::dmCopies));
  pdev.epPageCollate = env.Get(rh5k::settings::fld::dmCollate) == 1 || env.Get(rh5k::settings::fld::Collate) == 1;
  pdev.CollateType = env.Get(rh5k::settings::fld::CollateType);
  pdev.FlushJobBuildData = 0;
  // Reads the reversal, collation, copies, duplex and job-build fields, which must all be set by
  // now.
  pdev.fMySpool = Enable_SaveToFileCheck(pdev);
  // Only a collated job keeps its count: 3 collated copies stay 3, while 3 uncollated copies
  // become 1 here.
  if (!pdev.epPageCollate) {
    pdev.cCopies = 1;
    LOG_Print(1, "cCopies = %d, work with collate", pdev.cCopies);
  }

  pdev.WMBGApply = env.Get(rh5k::settings::fld::WMBGApply);
  pdev.density = env.Get(rh5k::settings::fld::Density);
  pdev.TonerSaving = env.Get(rh5k::settings::fld::TonerSaving);
  pdev.Negative = env.Get(rh5k::settings::fld::Negative);
  // The result of the lookup is used directly as an index, so it must always name an existing row;
  // the media line below relies on the same rule.
  pdev.trayCode = TrayTable()[LocatePaperTray(env.Get(rh5k::settings::fld::dmDefaultSource))].trayCode;
  pdev.mediaCode = MediaTable()[LocateMediaType(env.Get(rh5k::settings::fld::dmMediaType))].mediaCode;
  pdev.resolutionCode = LocateResCode(env.Get(rh5k::settings::fld::dmPrintQuality));

  ValidateDevModeForm(env.bytes());

  // Computed at unity scale on purpose: Enable_ResetPaperFormat applies imgScale next, and passing
  // it here as well would scale the page twice.
  Lres_CalPaperFormat(env.Get(rh5k::settings::fld::dmPaperSize), env.Get(rh5k::settings::fld::dmPaperWidth),
                      env.Get(rh5k::settings::fld::dmPaperLength), pdev.dataOrientation,
                      static_cast<int>(pdev.resolutionCode), kImgScaleUnity,
                      static_cast<int>(pdev.NUP), static_cast<int>(pdev.PageMargin), pdev.curPaper);
  Enable_ResetPaperFormat(pdev);

  LogSummary(pdev);
  return 1;
}

// Collation alone is not enough: one collated copy goes straight out, two are spooled. Duplex
// counts only together with Accessory, while reversal or job building is enough by itself.
DWORD Enable_SaveToFileCheck(const PDEV& pdev) {
  // A job-build document's pages belong to the series file, never to the
  // stream at once.
  const bool spool = pdev.epPageReverse || (pdev.epPageCollate && pdev.cCopies > 1) ||
                     (pdev.DuplexEnable && pdev.Accessory) || pdev.JobBuildEnable;
  LOG_Print(1, "fMySpool = %d", spool ? 1 : 0);
  return spool ? 1 : 0;
}

void Enable_CalImgScale(PDEV& pdev) {
  const ENVIRONMENT& env = pdev.env;
  // Both direction bits are cleared first, so a repeated call cannot keep the direction of an
  // earlier scale.
  pdev.flags &= ~(kPdevScaledUp | kPdevScaledDown);
  pdev.imgScale = kImgScaleUnity;
  // The user's own scale applies only to one page per sheet and is replaced below when fit to page
  // is on.
  if (pdev.NUP == 1) pdev.imgScale = UserImgScale(env.Get(rh5k::settings::fld::dmScale), env.Get(rh5k::settings::fld::ScaleRatio));
  if (pdev.FitToPage) {
    pdev.imgScale = Lib_CalculatePaperResizeScale(
        env.Get(rh5k::settings::fld::ScaleOption), static_cast<int>(pdev.NUP), env.Get(rh5k::settings::fld::dmPaperSize),
        pdev.WorkPaperSize, env.Get(rh5k::settings::fld::dmPaperWidth), env.Get(rh5k::settings::fld::dmPaperLength), pdev.iniPath);
  } else if (pdev.NUP != 1) {
    // Several pages per sheet always use the ratio option here, whatever scale option the record
    // holds.
    pdev.imgScale = Lib_CalculatePaperResizeScale(
        kScaleOptionRatio, static_cast<int>(pdev.NUP), env.Get(rh5k::settings::fld::dmPaperSize),
        pdev.WorkPaperSize, env.Get(rh5k::settings::fld::dmPaperWidth), env.Get(rh5k::settings::fld::dmPaperLength), pdev.iniPath);
  }
  // A scale of exactly unity sets neither bit.
  if (pdev.imgScale > kImgScaleUnity) pdev.flags |= kPdevScaledUp;
  if (pdev.imgScale < kImgScaleUnity) pdev.flags |= kPdevScaledDown;
  LOG_Print(1, "imgScale = %d", pdev.imgScale);
}

// Reads only the instance, so the caller must have set these fields first. Manual duplex, reversed
// pages, a nonzero SecLevel or job building each rule the quick copy out.
bool Enable_QuickCopyApplies(const PDEV& pdev) {
  return pdev.DuplexEnable && pdev.DuplexMode != kDuplexManual && pdev.Accessory &&
         !pdev.epPageReverse && pdev.SecLevel == 0 && !pdev.JobBuildEnable;
}

void Enable_ResetPaperFormat(PDEV& pdev) {
  // Replaces curPaper with a version derived from itself, so it should follow a fresh
  // Lres_CalPaperFormat; a second call would start from values already scaled and turned.
  pdev.curPaper = ResetPaperFormat(pdev.curPaper, pdev.imgScale, pdev.is1Bit(),
                                   pdev.dataOrientation == DMORIENT_LANDSCAPE);
  LOG_Print(1, "XPhys = %u, YPhys = %u, outXPhys = %u, outYPhys = %u", pdev.XPhys(), pdev.YPhys(),
            pdev.outXPhys(), pdev.outYPhys());
}

void Enable_CalBandSzInfo(PDEV& pdev) {
  LOG_FUNCTION();
  const bool oneBit = pdev.is1Bit();
  // One-bit pages are banded at their output size, other formats at the physical page size, so
  // changing epType afterwards would leave the layout out of step.
  const DWORD width = oneBit ? pdev.outXPhys() : pdev.XPhys();
  const DWORD height = oneBit ? pdev.outYPhys() : pdev.YPhys();
  const BandGeometry g =
      CalBandGeometry(width, height, pdev.bitsPerPixel(), pdev.imgScale, pdev.resolutionCode);
  pdev.PG_Cross = g.PG_Cross;
  pdev.PG_Down = g.PG_Down;
  pdev.stripeBytes = g.stripeBytes;
  pdev.bandBufSz = g.bandBufSz;
  pdev.noBanding = g.noBanding;
  // The mask keeps only the format bits, so a repeated call replaces the orientation instead of
  // mixing two.
  pdev.epType = (pdev.epType & kEpTypeFormatMask) |
                (pdev.dataOrientation == DMORIENT_LANDSCAPE ? kEpTypeLandscape : kEpTypePortrait);
  LOG_Print(1, "PG_Cross = %u, PG_Down = %u, stripe = %u, bandBufSz = %zu, %s", g.PG_Cross,
            g.PG_Down, g.stripeBytes, g.bandBufSz, g.noBanding ? "No Banding" : "Banding");
}

DWORD PDEV::bitsPerPixel() const {
  // The mask removes the orientation bits, so the answer is the same before and after
  // Enable_CalBandSzInfo adds them. A format not listed counts as one bit.
  switch (epType & kEpTypeFormatMask) {
    case kEpType4Bit: return 4;
    case kEpType8Bit: return 8;
    case kEpType16Bit: return 16;
    case kEpType24Bit: return 24;
    default: return 1;
  }
}
