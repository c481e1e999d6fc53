// The paper, tray and media lists of the Paper page (the Layout page's
// fit-to-paper list is the paper list too): the working tables filtered by
// what the printer offers, the chosen tray and the two-sided setting.
#pragma once
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialog.h"
#include "settings/record.h"
#include "settings/tables.h"

namespace rh5k::ui {

// One list entry: the value kept as item data and the table's string id.
struct ListEntry {
  int code = 0;
  DWORD stringId = 0;
};
using EntryList = std::vector<ListEntry>;

// One combo entry with its text.
struct ComboEntry {
  int value = 0;
  std::string_view text;
};

// The attrib bit of a paper source (7 auto, 4 manual, 257 tray 2, 258, 259;
// 14 and any other the main tray).
DWORD TrayBit(int binCode);

// The available entry of the working paper table with that code; null when
// there is none.
const PAPERFORMAT* AvailablePaper(int code);
// The attrib word of the first working entry with that code (offered or not); 0 for none.
DWORD PaperAttrib(int code);

// Papers the tray of `env` takes (and, with twoSided, that go two-sided the
// way `env` asks). paperCode stays when listed; otherwise it becomes A4 when
// A4 is listed, else the first entry; an empty list leaves it. The count.
int Paper_BuildPaperList(EntryList& out, const ENVIRONMENT& env, int& paperCode, bool twoSided);
// Media the tray of `env` takes (without those that cannot go two-sided while
// two-sided printing is on). mediaCode stays when listed, else becomes the
// first entry; an empty list leaves it. The count.
int Paper_BuildMediaList(EntryList& out, const ENVIRONMENT& env, DWORD& mediaCode);
// The offered paper sources in table order.
int BuildTrayList(EntryList& out);

// Writes a control's text as the page itself (an edit then tells the page of
// the change); InOwnWrite() is true meanwhile, so the page can tell such a
// notification from the user's typing.
void WriteOwnText(HWND page, int id, const std::string& text);
bool InOwnWrite();

// Resets combo `id`, adds the entries with the value as item data and
// selects the one whose value is `current` (none when no entry has it).
void FillCombo(HWND page, int id, std::span<const ComboEntry> entries, int current);
// The same for table entries, named in the sheet's language.
void FillCombo(HWND page, int id, std::span<const ListEntry> entries, int current);

}  // namespace rh5k::ui
