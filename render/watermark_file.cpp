// The job's watermark: the entry the settings name, and its bitmap of one
// rendered page, made once per job (and again when a reset changes the page
// size) and kept in the device instance for the pipeline to stamp.
#include <cmath>
#include <utility>
#include <vector>

#include "foundation/log.h"
#include "foundation/paths.h"
#include "foundation/storage.h"
#include "imaging/halftone_file.h"
#include "imaging/halftone_tables.h"
#include "imaging/overlay.h"
#include "imaging/wm_request.h"
#include "platform/profile.h"
#include "render/instance_cache.h"
#include "render/pdev.h"
#include "render/shell_execute.h"
#include "render/watermark_file.h"
#include "settings/paper_geometry.h"

namespace {

constexpr int kUnityScale = 1000;
constexpr int kBaseResolution = 600;
// The overlay's stamp position default when the store gives none.
constexpr std::uint16_t kImagePlacementDefault = 100;
constexpr int kUnusedOverlayArgument = 100;
// The status monitor's command for a text watermark, and how long it may take.
constexpr const char* kCreateTextBmpCommand = "CreateTextBMP";
constexpr DWORD kTextBmpTimeoutMs = 30'000;
constexpr DWORD kSelectorRequestFile = kBaseTemp | kFileSharedSettings;
constexpr float kPerCent = 100.0f;

struct WatermarkSize {
  int width = 0;
  int height = 0;
};

// The printable page the watermark covers: the page at its rendered scale.
WatermarkSize PageSize(const PDEV& pdev, bool log = true) {
  const ENVIRONMENT& env = pdev.env;
  const int paper = pdev.FitToPage ? env.Get(rh5k::settings::fld::dmPaperSize) : pdev.WorkPaperSize;
  const int scale = (pdev.FitToPage || pdev.NUP > 1) ? pdev.imgScale : kUnityScale;
  WatermarkSize size;
  Lres_CalPaperSize(paper, env.Get(rh5k::settings::fld::dmPaperWidth), env.Get(rh5k::settings::fld::dmPaperLength),
                    pdev.dataOrientation, static_cast<int>(pdev.resolutionCode), scale,
                    static_cast<int>(pdev.NUP), static_cast<int>(pdev.PageMargin), size.width,
                    size.height);
  if (pdev.dataOrientation == DMORIENT_LANDSCAPE) {
    if (log) LOG_Print(1, "SWAP w/h");
    std::swap(size.width, size.height);
  }
  return size;
}

// The halftone table from the debug file, else the resolution's own.
std::vector<std::uint8_t> HalftoneTable(const PDEV& pdev, int& tableWidth, int& tableHeight) {
  std::vector<std::uint8_t> table = MISC_ReadHalftoneFile(pdev.iniPath, tableWidth, tableHeight);
  if (table.empty()) {
    const HalftoneTableView builtIn = BuiltInHalftoneTable(static_cast<int>(pdev.resolutionCode));
    table.assign(builtIn.entries.begin(), builtIn.entries.end());
    tableWidth = builtIn.width;
    tableHeight = builtIn.height;
  }
  return table;
}

// The text watermark drawn by the status monitor into `path`; true when the
// program ended in time (whether it made the file shows when it is loaded).
bool MakeTextWatermark(PDEV& pdev, const std::string& path, WatermarkSize size) {
  LOG_Print(1, "SMExePath = %s", pdev.SMExePath.c_str());
  if (pdev.SMExePath.empty()) {
    LOG_Print(1, "text watermark skipped: no status monitor to draw it");
    return false;
  }
  std::string request;
  if (!MISC_GetPathName(request, kMaxPathChars, kSelectorRequestFile)) return false;
  LOG_Print(1, "WM PARAM INI using %s", request.c_str());
  int tableWidth = 0, tableHeight = 0;
  const std::vector<std::uint8_t> table = HalftoneTable(pdev, tableWidth, tableHeight);
  const float textScale = 1.0f / std::sqrt(static_cast<float>(std::max<DWORD>(pdev.NUP, 1)));
  const int dstScale = static_cast<int>(pdev.resolutionCode) / kBaseResolution;
  if (!WM_CreateTextBMP_SaveIni_New(request, path, pdev.WM, size.width, size.height, dstScale,
                                    static_cast<int>(pdev.density), kRequestMaxPageDensity,
                                    textScale, table, tableWidth, tableHeight)) {
    LOG_Print(kLogLevelError, "free HTTable");
    return false;
  }
  LOG_Print(1, "free HTTable");
  // One argument as it stands: the program is started without a shell.
  LOG_Print(1, "params = %s \"%s\"", kCreateTextBmpCommand, request.c_str());
  if (!MISC_ShellExecute(kTextBmpTimeoutMs, pdev.SMExePath, {kCreateTextBmpCommand, request})) {
    // It was stopped mid-way; a half-written file is not loaded.
    LOG_Print(kLogLevelError, "MISC_ShellExecute fail!");
    return false;
  }
  return true;
}

// The image overlay chain into `path`; true when the bitmap file was made.
bool MakeImageOverlay(PDEV& pdev, const std::string& path, WatermarkSize size) {
  LOG_Print(1, "ISOVERLAY_JOB");
  const int resolution = static_cast<int>(pdev.resolutionCode);
  int tableWidth = 0, tableHeight = 0;
  std::vector<std::uint8_t> table = HalftoneTable(pdev, tableWidth, tableHeight);
  const TyWM& wm = pdev.WM;
  const int dstScale = resolution == kBaseResolution ? 1 : 2;
  const int method = wm.wResize() == kWMResizeTiled ? kOverlayMethodTile : kOverlayMethodFit;
  const unsigned options = pdev.TonerSaving ? kOverlayDriverTonerSaveOptions : kOverlayDriverOptions;
  const int rc = MISC_CreateOverlayWM(wm.szString, path, size.width, size.height, dstScale,
                                      kUnusedOverlayArgument, static_cast<int>(pdev.density), table,
                                      tableWidth, tableHeight, wm.wDensity, wm.wResize(), method,
                                      options);
  LOG_Print(1, "free HTTable");
  return rc == 1;
}

}  // namespace

void WM_SelectFromSettings(PDEV& pdev) {
  pdev.WM = TyWM{};
  pdev.wmImage.reset();
  pdev.flags &= ~(kPdevTextWatermark | kPdevImageWatermark);
  const std::string name = pdev.env.GetText(rh5k::settings::fld::wmName);
  if (name.empty() || MISC_IsDTM()) return;
  const bool image = pdev.env.Get(rh5k::settings::fld::WMBGEnable) == kWMTypeImage;
  TyWM entry;
  if (!WM_ReadWMFromName(name, pdev.env.GetText(rh5k::settings::fld::wmString),
                         image ? kWMKindImage : kWMKindText, entry))
    return;
  pdev.WM = std::move(entry);
  if (image) {
    pdev.WM.wPlacement = kImagePlacementDefault;
    pdev.flags |= kPdevImageWatermark;
  } else {
    LOG_Print(1, "enable watermark");
    pdev.flags |= kPdevTextWatermark;
  }
}

BOOL WM_CreateTextBMP_SaveIni_New(const std::string& requestFile, const std::string& bitmapPath,
                                  const TyWM& entry, int width, int height, int dstScale,
                                  int density, int /*maxDensity*/, float textScale,
                                  std::span<const std::uint8_t> table, int tableWidth,
                                  int tableHeight) {
  LOG_FUNCTION();
  rh5k::platform::WritePrivateProfileString(kJobInformationSection, kRequestKeyText,
                                            entry.szString, requestFile);
  OrvWM request;
  request.wm = entry;
  request.nWidth = width;
  request.nHeight = height;
  request.nDstScale = dstScale;
  request.nPageDensity = density;
  request.nMaxPageDensity = kRequestMaxPageDensity;
  request.fTextScale = static_cast<std::int32_t>(textScale * kPerCent);
  request.nTableW = tableWidth;
  request.nTableH = tableHeight;
  request.wmFileName = bitmapPath;
  LOG_Print(1, "OrvWM size %d", static_cast<int>(kOrvWMBytes));
  LOG_Print(1, "TyWM size %d", static_cast<int>(kTyWMBytes));
  if (!MISC_WritePrivateProfileStruct(kRequestKeyParam, EncodeOrvWM(request), requestFile)) {
    LOG_Print(kLogLevelError, "write watermark parameter to ini fail!");
    return FALSE;
  }
  const std::size_t tableBytes = static_cast<std::size_t>(std::max(tableWidth, 0)) *
                                 static_cast<std::size_t>(std::max(tableHeight, 0));
  if (!MISC_WritePrivateProfileStruct(kRequestKeyTable, table.first(std::min(tableBytes, table.size())),
                                      requestFile)) {
    LOG_Print(kLogLevelError, "write table to ini fail!");
    return FALSE;
  }
  return TRUE;
}

bool WM_SizeDiffers(const PDEV& before, const PDEV& after) {
  const WatermarkSize a = PageSize(before, false), b = PageSize(after, false);
  return a.width != b.width || a.height != b.height;
}

BOOL WM_CreateWMFile(PDEV& pdev) {
  LOG_FUNCTION();
  const WatermarkSize size = PageSize(pdev);
  LOG_Print(1, "watermark Width = %ld", static_cast<long>(size.width));
  LOG_Print(1, "watermark Height = %ld", static_cast<long>(size.height));
  if (pdev.wmImage) {
    LOG_Print(1, "free WM memory");
    pdev.wmImage.reset();
  }
  std::string path;
  if (!MISC_GetPathName(path, kMaxPathChars, kTempExtBmp)) {
    LOG_Print(kLogLevelError, "create temp file name fail!");
    return FALSE;
  }
  pdev.wmFileName = path;
  LOG_Print(1, "lpDevice->wmFileName = %s", path.c_str());
  LOG_Print(1, "filename = %s", path.c_str());
  LOG_Print(1, "image width = %d", size.width);
  LOG_Print(1, "image height= %d", size.height);
  LOG_Print(1, "lpDevice->WM.szName = %s", pdev.WM.szName.c_str());
  LOG_Print(1, "lpDevice->WM.szString = %s", pdev.WM.szString.c_str());
  LOG_Print(1, "lpDevice->density = %d", static_cast<int>(pdev.density));
  LOG_Print(1, "lpDevice->WM.wResize = %d", pdev.WM.wResize());

  bool made = false;
  if (pdev.flags & kPdevImageWatermark) {
    made = MakeImageOverlay(pdev, path, size);
  } else {
    // Text is drawn by the status monitor program; without it the job goes
    // on without the watermark.
    made = MakeTextWatermark(pdev, path, size);
  }

  if (made) {
    LOG_Print(1, "LOAD %s", path.c_str());
    auto image = std::make_shared<WatermarkImage>();
    if (WM_LoadBitmap(path, *image)) pdev.wmImage = std::move(image);
  }
  // The diagnostic log keeps the file to look at.
  if (!LOG_IsEnabled()) {
    MISC_Remove(path);
    if (MISC_FileExists(path)) LOG_Print(kLogLevelError, "delete BMP create ini file fail!");
  }
  return TRUE;
}
