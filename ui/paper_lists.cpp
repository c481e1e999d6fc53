/*
 * Builds the paper, tray and media choices by walking the module's working tables, whose rows end
 * at the first code or id of 0. The tray in the record drives both the paper and the media filter,
 * through an attrib bit for papers and a mask for media. When the filter drops the caller's
 * current choice, the builder replaces it through the reference argument, so the caller must carry
 * the new code on. FillCombo shows such a list, and WriteOwnText marks the page's own text writes
 * through a shared counter.
 */
#include "ui/paper_lists.h"

#include <algorithm>
#include <string>

#include "foundation/log.h"
#include "ui/catalogue.h"
#include "ui/module_state.h"

namespace rh5k::ui {

namespace fld = rh5k::settings::fld;

namespace {

constexpr int kTraySource258 = 258;
constexpr int kTraySource259 = 259;

// A count instead of a flag: setting an edit's text notifies the page before the call returns, and
// a handler that writes another field must not end the outer write's mark.
int g_ownWrites = 0;

bool Listed(const EntryList& list, int code) {
  return std::ranges::any_of(list, [code](const ListEntry& e) { return e.code == code; });
}

bool NeverTwoSided(DWORD media) {
  return std::ranges::find(kMediaNoDuplex, media) != std::end(kMediaNoDuplex);
}

}  // namespace

DWORD TrayBit(int binCode) {
  switch (binCode) {
    case kTrayAuto: return kAttribAuto;
    case kTrayManual: return kAttribManualTray;
    case kTray2: return kAttribTray2;
    case kTraySource258: return kAttribSource258;
    case kTraySource259: return kAttribSource259;
    default: return kAttribMainTray;
  }
}

// Goes on past a row that has the code but is not offered, so a later row with the same code can
// still match.
const PAPERFORMAT* AvailablePaper(int code) {
  for (const PAPERFORMAT& p : Module().paper) {
    if (p.code == 0) break;
    if (p.code == code && (p.Support & kSupportOffered)) return &p;
  }
  return nullptr;
}

DWORD PaperAttrib(int code) {
  for (const PAPERFORMAT& p : Module().paper) {
    if (p.code == 0) break;
    if (p.code == code) return p.attrib;
  }
  return 0;
}

int Paper_BuildPaperList(EntryList& out, const ENVIRONMENT& env, int& paperCode, bool twoSided) {
  out.clear();
  const DWORD trayBit = TrayBit(env.Get(fld::dmDefaultSource));
  // Manual two-sided printing needs a paper that may be turned by hand; the
  // others need the duplex unit.
  const DWORD twoSidedBit = env.Get(fld::Duplex) == kDuplexManual ? kAttribManualDuplex : kAttribDuplexUnit;
  for (const PAPERFORMAT& p : Module().paper) {
    if (p.code == 0) break;
    if (p.Support != kSupportOffered || !(p.attrib & trayBit)) continue;
    if (twoSided && !(p.attrib & twoSidedBit)) continue;
    out.push_back({p.code, p.FormNameID});
  }
  if (!out.empty() && !Listed(out, paperCode)) {
    const int before = paperCode;
    paperCode = Listed(out, kPaperA4) ? kPaperA4 : out.front().code;
    LOG_Print(1, "paper %d not listed, now %d", before, paperCode);
  }
  return static_cast<int>(out.size());
}

int Paper_BuildMediaList(EntryList& out, const ENVIRONMENT& env, DWORD& mediaCode) {
  out.clear();
  const int bin = env.Get(fld::dmDefaultSource);
  // Stays 0 when the record's tray is not in the table; no medium passes the mask test then, the
  // list is empty and mediaCode keeps its value.
  DWORD mask = 0;
  for (const PaperTrayRow& t : Module().tray) {
    if (t.id == 0) break;
    if (t.id == bin) {
      mask = t.mediaMask;
      break;
    }
  }
  const bool twoSided = env.Get(fld::DuplexEnable) == 1;
  for (const MediaTypeRow& m : Module().media) {
    if (m.id == 0) break;
    const auto id = static_cast<DWORD>(m.id);
    if (m.Support != kSupportOffered || (twoSided && NeverTwoSided(id)) || !(MediaMaskBit(id) & mask)) continue;
    out.push_back({m.id, m.nameID});
  }
  if (Listed(out, static_cast<int>(mediaCode))) {
    LOG_Print(1, "found");
  } else if (!out.empty()) {
    LOG_Print(1, "dmMediaType change %u -> %d", mediaCode, out.front().code);
    mediaCode = static_cast<DWORD>(out.front().code);
  }
  LOG_Print(1, "TurnOnCnt = %zu", out.size());
  return static_cast<int>(out.size());
}

int BuildTrayList(EntryList& out) {
  out.clear();
  for (const PaperTrayRow& t : Module().tray) {
    if (t.id == 0) break;
    if (t.Support == kSupportOffered) out.push_back({t.id, t.nameID});
  }
  return static_cast<int>(out.size());
}

void WriteOwnText(HWND page, int id, const std::string& text) {
  ++g_ownWrites;
  SetDlgItemTextA(page, id, text.c_str());
  --g_ownWrites;
}

bool InOwnWrite() { return g_ownWrites > 0; }

void FillCombo(HWND page, int id, std::span<const ComboEntry> entries, int current) {
  SendDlgItemMessageA(page, id, CB_RESETCONTENT, 0, 0);
  int selection = -1;
  for (const ComboEntry& e : entries) {
    const std::string text(e.text);
    // The item data goes to the index the combo reports, not to a running count, since a sorted
    // combo may place the string elsewhere. The copy made above supplies the terminating zero that
    // a string_view need not have.
    const LRESULT at = SendDlgItemMessageA(page, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    SendDlgItemMessageA(page, id, CB_SETITEMDATA, static_cast<WPARAM>(at), e.value);
    if (e.value == current) selection = static_cast<int>(at);
  }
  // CB_SETCURSEL sends no CBN_SELCHANGE, so the page does not take this for a choice by the user.
  SendDlgItemMessageA(page, id, CB_SETCURSEL, static_cast<WPARAM>(selection), 0);
}

void FillCombo(HWND page, int id, std::span<const ListEntry> entries, int current) {
  std::vector<ComboEntry> named;
  named.reserve(entries.size());
  for (const ListEntry& e : entries) named.push_back({e.code, UI_TextById(e.stringId, Module().languageColumn)});
  FillCombo(page, id, named, current);
}

}  // namespace rh5k::ui
