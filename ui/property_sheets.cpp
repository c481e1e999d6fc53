// The sheets the common property sheet UI opens: the document sheets (six
// pages) and the device sheet (one), their UIDATA from INIT to DESTROY, and
// the apply routine behind OK and Apply.
#include <cstdio>
#include <string>

#include "foundation/log.h"
#include "foundation/no_throw.h"
#include "foundation/paths.h"
#include "foundation/spool_client.h"
#include "foundation/storage.h"
#include "platform/profile.h"
#include "platform/winspool_admin.h"
#include "settings/convert.h"
#include "ui/capability.h"
#include "ui/module_state.h"
#include "ui/sheets.h"
#include "ui/spool_access.h"

namespace fld = rh5k::settings::fld;
using namespace rh5k::ui;

namespace {

constexpr const char* kWorkPrinterKey = "Work Printer";
constexpr const char* kCustomWidthKey = "Custom width";
constexpr const char* kCustomHeightKey = "Custom height";

// Steps 1 to 7 of opening the document sheets: tables, printer data, the
// capability query (throttled), the port.
void PrepareDocumentSheets(HANDLE printer) {
  const std::string ini = IniPath();
  InitWorkTables();
  // The name stays empty when there is no printer handle or the queue cannot be read; the steps
  // below still run with it.
  std::string printerName;
  if (printer) {
    if (const auto queue = rh5k::ui::spool::GetQueueInfo(printer)) printerName = queue->printerName;
  }
  // A failure is only logged, because it is an ordinary outcome for a shared queue and the sheets
  // must open there too.
  if (!MISC_SetPrinterInfo(printerName, kModelName)) LOG_Print(1, "MISC_SetPrinterInfo Fail!");
  // The refresh is given the same ini path as the three reads below, so it has to come before them
  // for its results to reach the tables in Module().
  if (printer) RefreshCapability(ini, printerName, TickCount());
  ModuleState& m = Module();
  GetPaperCapability(ini, m.paper);
  GetMediaCapability(ini, m.media);
  GetTrayCapability(ini, m.tray);
  if (printer) MISC_ConfigPort(printer);
}

// The common property sheet UI hands UserData back on each later call. INIT stores the UIDATA
// pointer there and DESTROY clears it.
UIDATA* UserData(const PROPSHEETUI_INFO* info) { return reinterpret_cast<UIDATA*>(info->UserData); }

// Serves two kinds of call. With an info block the header is in lParamInit and Reason selects the
// step; without one, lParam is itself the header and the request is answered by
// SimpleDocumentProperties with no sheet. The preparation comes before that split, so both paths
// have their tables filled.
LONG DocumentSheets(PROPSHEETUI_INFO* info, LPARAM lParam) {
  LogScope scope("DocumentPropertySheets");
  auto* header = reinterpret_cast<DOCUMENTPROPERTYHEADER*>(info ? info->lParamInit : lParam);
  if (!header) return -1;
  PrepareDocumentSheets(header->hPrinter);
  if (!info) return SimpleDocumentProperties(header);

  // Only INIT creates a UIDATA; the other reasons take the stored one. The check below therefore
  // catches a failed creation as well as a call that arrives after DESTROY, since both give null.
  UIDATA* ui = info->Reason == PROPSHEETUI_REASON_INIT ? PSUI_FillUiData(header->hPrinter, header->pdmIn)
                                                       : UserData(info);
  if (!ValidUiData(ui)) return -1;
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: {
      ui->pfnComPropSheet = info->pfnComPropSheet;
      ui->hComPropSheet = info->hComPropSheet;
      // Output needs all three: an update or copy request, no DM_NOPERMISSION, and a buffer.
      // DM_COPY with a buffer gives 0x200 | 0x100 = 0x300; adding DM_NOPERMISSION leaves 0x200
      // with pdmOut null and cbOut 0, and PSUI_SaveUISetting then skips the whole write.
      const bool output = (header->fMode & (DM_UPDATE | DM_COPY)) && !(header->fMode & DM_NOPERMISSION) &&
                          header->pdmOut;
      ui->ModeFlags = output ? kModeDocument | kModeOutput : kModeDocument;
      ui->pdmOut = output ? header->pdmOut : nullptr;
      ui->cbOut = output ? header->cbOut : 0;
      ui->pdmIn = header->pdmIn;
      ui->settings = &ui->env;
      ui->pfnApply = PSUI_SaveUISetting;
      // UserData is not set yet at this point, so no later call could find this UIDATA; it has to
      // be destroyed here.
      if (!UI_PropSheets(ui)) {
        DestroyUiData(ui);
        info->Result = -1;
        return -1;
      }
      info->UserData = reinterpret_cast<LONG_PTR>(ui);
      info->Result = 0;
      return 1;
    }
    case PROPSHEETUI_REASON_DESTROY:
      // ApplyState differs from kApplyNone only once something was applied. Otherwise Result keeps
      // what INIT or SET_RESULT left in it, and the 0 from INIT is the value of CPSUI_CANCEL.
      if (ui->ApplyState != kApplyNone) {
        info->Result = CPSUI_OK;
        LOG_Print(1, "PRESS OK");
      }
      DestroyUiData(ui);
      // Clearing the pointer makes a further call fail ValidUiData on null instead of reading the
      // released heap.
      info->UserData = 0;
      return 1;
    case PROPSHEETUI_REASON_SET_RESULT:
      if (const auto* set = reinterpret_cast<const SETRESULT_INFO*>(lParam)) info->Result = set->Result;
      return 1;
    default:
      LOG_Print(1, "default, pPSUIInfo->Reason = %d", info->Reason);
      return 1;
  }
}

// Unlike the document sheets there is no form without an info block: a null info leaves header
// null and ends in the error branch. validUi is true in that case only to keep the null pointer
// away from info->Reason and ValidUiData.
LONG DeviceSheets(PROPSHEETUI_INFO* info, LPARAM lParam) {
  LOG_FUNCTION();
  const auto* header = info ? reinterpret_cast<const DEVICEPROPERTYHEADER*>(info->lParamInit) : nullptr;
  UIDATA* ui = info && info->Reason != PROPSHEETUI_REASON_INIT ? UserData(info) : nullptr;
  const bool validUi = !info || info->Reason == PROPSHEETUI_REASON_INIT || ValidUiData(ui);
  if (!header || !validUi) {
    rh5k::platform::SetLastError(rh5k::platform::kErrorInvalidData);
    EngSetLastError(rh5k::platform::kErrorInvalidData);
    LOG_Print(kLogLevelError, "ERR_CPSUI_GETLASTERROR");
    return -1;
  }
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: {
      // The device sheet has no input record, hence the null, and this function sets no output
      // buffer either.
      ui = PSUI_FillUiData(header->hPrinter, nullptr);
      if (!ui) return -1;
      ui->ModeFlags = (header->Flags & DPS_NOPERMISSION) ? kModeDevice : kModeDevice | kModeOutput;
      ui->pfnComPropSheet = info->pfnComPropSheet;
      ui->hComPropSheet = info->hComPropSheet;
      ui->pfnApply = PSUI_SaveUISetting;
      if (!UI_PropSheets(ui)) {
        DestroyUiData(ui);
        return -1;
      }
      info->UserData = reinterpret_cast<LONG_PTR>(ui);
      info->Result = 0;
      return 1;
    }
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
      auto* out = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lParam);
      if (!out) return -1;
      out->Flags = PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE;
      // The title is not copied here: it points into the UIDATA, which lives until DESTROY.
      out->pTitle = ui->szDevName.c_str();
      out->hInst = nullptr;
      out->IconID = kDeviceIconId;
      return 1;
    }
    case PROPSHEETUI_REASON_DESTROY:
      DestroyUiData(ui);
      info->UserData = 0;
      return 1;
    case PROPSHEETUI_REASON_SET_RESULT:
      if (const auto* set = reinterpret_cast<const SETRESULT_INFO*>(lParam)) info->Result = set->Result;
      return 1;
    default:
      return -1;
  }
}

void WriteDecimal(const char* section, const char* key, long value) {
  rh5k::platform::WritePrivateProfileString(section, key, std::to_string(value), IniPath());
}

}  // namespace

void ovInitDll(UIDATA* ui) {
  LOG_FUNCTION();
  const std::string ini = IniPath();
  rh5k::platform::WritePrivateProfileString(kSectionPrinterInformation, kWorkPrinterKey,
                                            ui->env.GetText(fld::dmDeviceName), ini);
  LOG_Init(kLogModuleUI, ini);
  WatermarkLists& wm = Watermarks();
  // The lists are shared by the sheets through Watermarks(), so each slot is reset to the default
  // entry before reading. Slots the stored lists do not fill then hold defaults and not entries of
  // an earlier sheet.
  wm.image.fill(WM_DefaultEntry(kWMKindImage));
  wm.text.fill(WM_DefaultEntry(kWMKindText));
  WM_ReadWaterMark(kWMKindImage, wm.image, wm.imageCount);
  WM_ReadWaterMark(kWMKindText, wm.text, wm.textCount);
  // Slot 0 of each list is the choice of no watermark.
  const std::string none(UI_Text(Text::kNone, Module().languageColumn));
  // This must follow the two reads, so that slot 0 ends up valid and named as the empty choice
  // whatever they put there.
  for (TyWM* first : {&wm.image[0], &wm.text[0]}) {
    first->valid = 1;
    first->szName = none;
  }
  wm.working = TyWM{};
  wm.editing = 0;
  wm.staleThumbnails.fill({});
  InitWorkTables();
  CheckDuplexSuitability(*ui);
}

// The caller must have set pfnComPropSheet, hComPropSheet and ModeFlags beforehand: the first two
// receive the pages and kModeDevice decides which pages there are. An exception inside becomes
// FALSE through NoThrow.
BOOL UI_PropSheets(void* pUiData) {
  return NoThrow("UI_PropSheets", FALSE, [&]() -> BOOL {
    auto* ui = static_cast<UIDATA*>(pUiData);
    LOG_FUNCTION();
    LOG_Print(1, "in, 20140414,02");
    if (!ValidUiData(ui) || !ui->pfnComPropSheet) return FALSE;
    ovInitDll(ui);
    const bool device = ui->ModeFlags & kModeDevice;
    const std::span<const PageDef> pages = device ? std::span<const PageDef>(&DevicePage(), 1) : DocumentPages();
    for (const PageDef& page : pages) {
      PROPSHEETPAGE description{};
      description.dwSize = sizeof(PROPSHEETPAGE);
      description.dwFlags = PSP_USETITLE;
      description.dialogId = page.dialogId;
      // The title and the description live for one pass of the loop only, so the pointers in them
      // are good just for the duration of the call below.
      const std::string title(UI_Text(page.title, Module().languageColumn));
      description.pszTitle = title.c_str();
      description.pfnDlgProc = page.proc;
      // This is how a page's dialog procedure gets to the state of its sheet; the pages of one
      // sheet share the same UIDATA.
      description.lParam = reinterpret_cast<LPARAM>(ui);
      description.pItems = page.items.data();
      description.cItems = static_cast<UINT>(page.items.size());
      // Zero means the page was refused. The first refusal ends the loop, and both callers then
      // destroy the UIDATA and fail INIT.
      if (ui->pfnComPropSheet(ui->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW, 0,
                              reinterpret_cast<LPARAM>(&description)) == 0) {
        LOG_Print(kLogLevelError, "pfnComPropSheet return 0");
        return FALSE;
      }
    }
    return TRUE;
  });
}

// The apply routine behind pfnApply for both sheets. It returns 1 on every path, so a caller
// cannot tell a failed conversion from the return value; what differs is that CPSUI_OK is not
// reported then.
int PSUI_SaveUISetting(UIDATA* ui) {
  LOG_FUNCTION();
  if (ui->ModeFlags & kModeDevice) {
    LOG_Print(1, "CALL by DrvPrinterPropertySheets");
    // Level 7 concerns the queue's entry in the directory service: DSPRINT_UPDATE asks for the
    // published data to be brought up to date. A failure is logged and does not stop the apply.
    PRINTER_INFO_7A publish{nullptr, DSPRINT_UPDATE};
    if (!::SetPrinterA(ui->hPrinter, 7, reinterpret_cast<BYTE*>(&publish), 0))
      LOG_Print(kLogLevelError, "SetPrinter level 7 fail, err = %u", EngGetLastError());
    return 1;
  }
  if ((ui->ModeFlags & kModeOutput) && ui->pdmOut) {
    WatermarkLists& wm = Watermarks();
    WM_SaveWM(kWMKindText, wm.text);
    WM_SaveWM(kWMKindImage, wm.image);
    for (std::string& thumbnail : wm.staleThumbnails) {
      if (!thumbnail.empty()) MISC_Remove(thumbnail);
      thumbnail.clear();
    }
    // The input record is measured by its own header and is an empty span when the caller passed
    // none. The output is bounded by cbOut, the size the caller stated, and not by anything inside
    // the buffer.
    const auto reference = RecordBytes(ui->pdmIn);
    std::span<std::uint8_t> out(ui->pdmOut, ui->cbOut);
    if (!ConvertDevmodeOut(ui->env.bytes(), reference, out)) {
      // Nothing was written: the caller keeps its record and hears of no success.
      LOG_Print(kLogLevelError, "ConvertDevmodeOut fail");
      return 1;
    }
    // The size is read back from the converted output and not from env, so the ini holds what the
    // caller actually receives.
    WriteDecimal(kSectionPrinterInformation, kCustomWidthKey, Get(out, fld::dmPaperWidth));
    WriteDecimal(kSectionPrinterInformation, kCustomHeightKey, Get(out, fld::dmPaperLength));
    WriteTickcount(IniPath(), TickCount());
    // The output may be shorter than a full record or carry a private part that is not ours; the
    // field is written only when both tests rule that out.
    if (out.size() >= kEnvironmentSize && HasOwnPrivatePart(out))
      Set(out, fld::SavedPaperSize, Get(out, fld::dmPaperSize));
    LOG_Print(1, "dmPaperSize = %d, dmCopies = %d, Density = %u", Get(out, fld::dmPaperSize),
              Get(out, fld::dmCopies), ui->env.Get(fld::Density));
    LOG_Print(1, "ActName = %s", ui->env.GetText(fld::ActName).c_str());
  }
  // ApplyState has to be set before this routine runs, because with kApplyNone no result is
  // reported.
  if (ui->ApplyState != kApplyNone && ui->pfnComPropSheet)
    ui->pfnComPropSheet(ui->hComPropSheet, CPSFUNC_SET_RESULT, 0, CPSUI_OK);
  return 1;
}

// A missing UIDATA or apply routine counts as done and gives 1.
int ovApplyOrOKProc(UIDATA* ui) {
  if (!ui) return 1;
  LOG_Print(1, "ovApplyOrOKProc 01");
  return ui->pfnApply ? ui->pfnApply(ui) : 1;
}

extern "C" {

// The entry points are called from outside through a C interface, where no C++ exception may
// escape; NoThrow turns one into -1, the same value the sheet functions use for failure.
LONG DrvDocumentPropertySheets(PROPSHEETUI_INFO* pPSUIInfo, LPARAM lParam) {
  return NoThrow("DrvDocumentPropertySheets", LONG{-1}, [&] { return DocumentSheets(pPSUIInfo, lParam); });
}

LONG DrvDevicePropertySheets(PROPSHEETUI_INFO* pPSUIInfo, LPARAM lParam) {
  return NoThrow("DrvDevicePropertySheets", LONG{-1}, [&] { return DeviceSheets(pPSUIInfo, lParam); });
}

}  // extern "C"
