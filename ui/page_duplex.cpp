/*
 * Runs the two-sided printing page, keeping the driver's own Duplex and DuplexEnable fields in
 * step with the public dmDuplex. RegisterDuplexPage hands DuplexDlgInit to the sheet for both the
 * first showing and a reload; it works out what paper and media allow, repairs the record, then
 * loads and enables the controls. Clicks arrive in Duplex_CmdProc, which edits the record and the
 * duplex bits of ConflictFlag. The outcome of the support check sits in one static DuplexSupport,
 * so DuplexDlgInit has to run before the other functions read it.
 */
#include "ui/page_duplex.h"

#include <string>

#include "foundation/log.h"
#include "settings/record.h"
#include "settings/tables.h"
#include "ui/module_state.h"
#include "ui/sheets.h"

namespace {

using namespace rh5k::ui;
namespace fld = rh5k::settings::fld;

// What the page leaves in Duplex when nothing two-sided is possible.
constexpr std::int16_t kDuplexNothing = 1;

constexpr DLGITEM kItems[] = {
    {kIdDuplexGroup, DLGITEM_GROUP, "Duplex"},
    {kIdDuplexBox, DLGITEM_CHECK, "Duplex"},
    {kIdFlipHorizontal, DLGITEM_RADIO, "Flip Horizontal"},
    {kIdFlipVertical, DLGITEM_RADIO, "Flip Vertical"},
    {kIdPreview, DLGITEM_PICTURE, nullptr},
    {kIdPaperText, DLGITEM_STATIC, nullptr},
    {kIdIcon1, DLGITEM_PICTURE, nullptr},
    {kIdIcon2, DLGITEM_PICTURE, nullptr},
    {kIdIcon3, DLGITEM_PICTURE, nullptr},
};

// One instance serves the whole module and holds the answer of the last DuplexDlgInit. Before the
// first one every member is false, which reads as no two-sided printing.
DuplexSupport& Support() {
  static DuplexSupport support;
  return support;
}

// The names cross over: in Windows DMDUP_VERTICAL is long-edge binding and DMDUP_HORIZONTAL
// short-edge, whereas the page's Flip Horizontal stands for the long edge. Values other than the
// two edges, manual included, give DMDUP_SIMPLEX.
std::int16_t PublicDuplexFor(std::int16_t duplex) {
  if (duplex == kDuplexShortEdge) return DMDUP_HORIZONTAL;
  if (duplex == kDuplexLongEdge) return DMDUP_VERTICAL;
  return DMDUP_SIMPLEX;
}

// The paper two-sided printing is judged by: the fit-to-paper target or the paper itself.
DWORD ReferencePaperAttrib(const ENVIRONMENT& env) {
  const int paper = env.Get(fld::ScaleOption) == kScaleOptionFitToPage ? env.Get(fld::ScaleToPage)
                                                                      : env.Get(fld::dmPaperSize);
  // Entries with code 0 are skipped, so a record with paper 0 matches nothing and gets attribute
  // 0, which DuplexDlgInit takes as no duplex unit.
  for (const PAPERFORMAT& p : Module().paper)
    if (p.code != 0 && p.code == paper) return p.attrib;
  return 0;
}

// The duplex bits of ConflictFlag follow what the page has just done to the record.
void RefreshDuplexFlags(UIDATA& ui) {
  constexpr DWORD kDuplexBits = kCfDuplexOn | kCfDuplexOff | kCfBooklet173 | kCfBooklet174;
  // Bits outside the mask keep their value, so conflicts unrelated to duplex survive the refresh.
  ui.ConflictFlag = (ui.ConflictFlag & ~kDuplexBits) | (BuildConflictFlag(ui.env) & kDuplexBits);
}

void SetText(HWND page, int id, Text text) {
  SetDlgItemTextA(page, id, std::string(UI_Text(text, Module().languageColumn)).c_str());
}

// Stores the chosen edge. With duplex off the choice is still remembered while dmDuplex stays
// simplex, so ticking the box later picks it up. The booklet bits go because an edge replaces any
// booklet binding.
bool Binding(UIDATA& ui, std::int16_t duplex) {
  ENVIRONMENT& env = ui.env;
  const bool changed = env.Get(fld::Duplex) != duplex;
  env.Set(fld::Duplex, duplex);
  ui.ConflictFlag &= ~(kCfBooklet173 | kCfBooklet174);
  env.Set(fld::dmDuplex, env.Get(fld::DuplexEnable) ? PublicDuplexFor(duplex) : DMDUP_SIMPLEX);
  return changed;
}

}  // namespace

namespace rh5k::ui {

const DuplexSupport& Duplex_Support() { return Support(); }

void RegisterDuplexPage() {
  PageHooks hooks;
  hooks.init = DuplexDlgInit;
  hooks.command = Duplex_CmdProc;
  hooks.reload = DuplexDlgInit;
  SetPageHooks(kDlgDuplex, hooks, kItems);
}

}  // namespace rh5k::ui

void DuplexDlgInit(HWND page, UIDATA& ui) {
  LOG_FUNCTION();
  SetText(page, kIdDuplexGroup, Text::kDuplexBox);
  SetText(page, kIdDuplexBox, Text::kDuplexBox);
  SetText(page, kIdFlipHorizontal, Text::kFlipHorizontal);
  SetText(page, kIdFlipVertical, Text::kFlipVertical);
  DuplexSupport& support = Support();
  // Paper or media may have changed since the last showing, and a member left true would keep the
  // flip buttons enabled.
  support = {};

  ENVIRONMENT& env = ui.env;
  const bool possible = (ui.ConflictFlag & kCfMediaNoDuplex) == 0;
  if (!possible) LOG_Print(1, "Disable duplex for CONFLICT some media type");
  if (possible && (ReferencePaperAttrib(env) & kAttribDuplexUnit)) {
    support.unit = true;
    support.flipVertical = true;
    LOG_Print(1, "support duplex");
  }
  // This has to precede the dmDuplex test below: storing DMDUP_SIMPLEX keeps that test from
  // switching duplex back on for paper that cannot take it.
  if (!support.any()) {
    env.Set(fld::DuplexEnable, 0);
    env.Set(fld::dmDuplex, DMDUP_SIMPLEX);
    env.Set(fld::Duplex, kDuplexNothing);
  }
  // An application asked for two-sided printing in the public part only.
  const std::int16_t dmDuplex = env.Get(fld::dmDuplex);
  if (env.Get(fld::DuplexEnable) != 1 && (dmDuplex == DMDUP_VERTICAL || dmDuplex == DMDUP_HORIZONTAL)) {
    env.Set(fld::DuplexEnable, 1);
    env.Set(fld::Duplex, dmDuplex == DMDUP_HORIZONTAL ? kDuplexShortEdge : kDuplexLongEdge);
  }
  Duplex_GetDlgSetting(page, ui);
  // The bits are rebuilt after Duplex_GetDlgSetting because that call may have turned a booklet
  // binding into the long edge.
  RefreshDuplexFlags(ui);
  Duplex_UpdateItemsEnabled(page, ui);
}

void Duplex_GetDlgSetting(HWND page, UIDATA& ui) {
  ENVIRONMENT& env = ui.env;
  std::int16_t duplex = env.Get(fld::Duplex);
  // The booklets have no control here: the page shows, and keeps, the long edge.
  if (duplex == kDuplexBooklet || duplex == kDuplexBookletNoReduction) {
    duplex = kDuplexLongEdge;
    env.Set(fld::Duplex, duplex);
    if (env.Get(fld::DuplexEnable)) env.Set(fld::dmDuplex, DMDUP_VERTICAL);
  }
  const bool manual = duplex == kDuplexManual;
  // Manual duplex leaves both buttons unchecked; any other binding that is not the short edge
  // shows as the long edge.
  CheckDlgButton(page, kIdFlipVertical, !manual && duplex == kDuplexShortEdge ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(page, kIdFlipHorizontal, !manual && duplex != kDuplexShortEdge ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(page, kIdDuplexBox, env.Get(fld::DuplexEnable) && Support().any() ? BST_CHECKED : BST_UNCHECKED);
}

void Duplex_UpdateItemsEnabled(HWND page, const UIDATA& ui) {
  const bool on = ui.env.Get(fld::DuplexEnable) != 0;
  EnableWindow(GetDlgItem(page, kIdFlipHorizontal), Support().unit && on ? TRUE : FALSE);
  EnableWindow(GetDlgItem(page, kIdFlipVertical), Support().flipVertical && on ? TRUE : FALSE);
}

bool Duplex_CmdProc(HWND page, UIDATA& ui, WORD id, WORD code) {
  if (code != BN_CLICKED) return false;
  ENVIRONMENT& env = ui.env;
  bool changed = false;
  switch (id) {
    case kIdDuplexBox: {
      const bool box = IsDlgButtonChecked(page, kIdDuplexBox) == BST_CHECKED;
      if (box == (env.Get(fld::DuplexEnable) != 0)) break;
      changed = true;
      env.Set(fld::DuplexEnable, box ? 1 : 0);
      std::int16_t duplex = env.Get(fld::Duplex);
      // A binding the page shows as the long edge (one left behind when nothing
      // two-sided was possible) is stored as such, or the job would go one-sided.
      if (box && duplex != kDuplexManual && duplex != kDuplexShortEdge && duplex != kDuplexLongEdge) {
        duplex = kDuplexLongEdge;
        env.Set(fld::Duplex, duplex);
      }
      env.Set(fld::dmDuplex, box ? PublicDuplexFor(duplex) : DMDUP_SIMPLEX);
      if (box) {
        // Manual duplex is not left on automatic tray choice; the main tray is stored instead.
        if (env.Get(fld::dmDefaultSource) == kTrayAuto && duplex == kDuplexManual)
          env.Set(fld::dmDefaultSource, kTrayMain);
        ui.ConflictFlag = (ui.ConflictFlag | kCfDuplexOn) & ~kCfDuplexOff;
      } else {
        ui.ConflictFlag = (ui.ConflictFlag & ~(kCfDuplexOn | kCfBooklet173 | kCfBooklet174)) | kCfDuplexOff;
      }
      LOG_Print(1, "ConflictFlag, %08x", ui.ConflictFlag);
      break;
    }
    case kIdFlipHorizontal:
      changed = Binding(ui, kDuplexLongEdge);
      break;
    case kIdFlipVertical:
      changed = Binding(ui, kDuplexShortEdge);
      break;
    default:
      return false;
  }
  if (changed) Duplex_UpdateItemsEnabled(page, ui);
  return changed;
}
