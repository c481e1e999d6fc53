/*
 * Brings the paper fields of a settings record in line with a list merged from the paper table and
 * the spooler's forms, and reads the stored custom size. ValidateDevModeForm clamps a user-defined
 * size on its own and calls GetDatabaseForms for other papers, so a spooler without forms does not
 * affect user sizes. Lengths cross three units on the way: 0.01 mm in the table, 0.001 mm in the
 * forms and 0.1 mm in the record.
 */
#include "settings/forms.h"

#include <algorithm>

#include "foundation/log.h"
#include "foundation/paths.h"
#include "foundation/spool_client.h"
#include "platform/profile.h"
#include "settings/record.h"
#include "settings/utf.h"

namespace {

constexpr std::size_t kFormTableRowsMax = 8;
constexpr LONG kFormSelectMarker = 3;          // imageable-area left edge of a selected form
constexpr LONG kTableToFormUnits = 10;         // 0.01 mm -> 0.001 mm
constexpr LONG kFormToRecordUnits = 100;       // 0.001 mm -> 0.1 mm
constexpr std::size_t kFormNameMaxChars = 31;  // the entry's name buffer holds 32 units

constexpr int kDefaultMaxPageWidth = 2159;  // 0.1 mm
constexpr int kMinPageWidth = 760;
constexpr int kMinPageLength = 1270;
constexpr int kMaxPageLength = 20000;

constexpr int kDefaultCustomInch = 1;
constexpr int kDefaultCustomWidth = 760;  // 0.1 mm
constexpr int kDefaultCustomLength = 1270;
constexpr int kCustomToTable = 10;  // 0.1 mm -> 0.01 mm

// Code 0 counts as user-defined, so a record whose paper id is 0 has its size clamped instead of
// being looked up.
bool IsUserPaper(int code) { return code == kPaperUser || code == 0; }

}  // namespace

// Table rows go in ahead of spooler forms, so where both carry the same id or name, the
// first-match searches in ValidateDevModeForm settle on the table row.
std::vector<FormEntry> GetDatabaseForms(std::span<const PAPERFORMAT> table) {
  LOG_FUNCTION();
  const rh5k::foundation::spool::Forms database = rh5k::foundation::spool::EnumForms();
  std::vector<rh5k::platform::spool::FormInfo1> spooler;
  for (DWORD i = 0; i < database.count; ++i) {
    const FORM_INFO_1A& f = *database.buffer->As<FORM_INFO_1A>(i);
    spooler.push_back(rh5k::platform::spool::FormInfo1{f.Flags, rh5k::foundation::spool::Text(f.pName), f.Size.cx, f.Size.cy,
                                             f.ImageableArea.left, f.ImageableArea.top,
                                             f.ImageableArea.right, f.ImageableArea.bottom});
  }
  // Tested before the table rows are added: without spooler forms the result is empty even if the
  // table has papers to offer.
  if (spooler.empty()) {
    LOG_Print(kLogLevelError, "ENUMFORMS");
    return {};
  }
  const std::size_t rows = std::min(table.size(), kFormTableRowsMax);
  std::vector<FormEntry> entries;
  // A row with code 0 ends the table, even before the limit of 8 is reached.
  for (std::size_t i = 0; i < rows && table[i].code != 0; ++i) {
    const PAPERFORMAT& p = table[i];
    // Rows skipped here still count toward the 8 examined.
    if ((p.Support & 1) == 0) continue;
    FormEntry e;
    e.form = rh5k::platform::spool::FormInfo1{};
    e.form.flags = 0;
    // A PaperWidth of 21000 (210 mm) becomes 210000.
    e.form.cx = p.PaperWidth * kTableToFormUnits;
    e.form.cy = p.PaperLength * kTableToFormUnits;
    e.form.name = rh5k::settings::utf::TruncateUnits(TableString(p.FormNameID), kFormNameMaxChars);
    e.paperId = p.code;
    LOG_Print(1, "%s", e.form.name.c_str());
    entries.push_back(std::move(e));
  }
  for (const auto& f : spooler) {
    // The left edge serves as a tag here, not as a measurement; in a tagged form the top edge
    // holds the paper id.
    if (f.left != kFormSelectMarker) continue;
    FormEntry e;
    e.form = f;
    e.form.name = rh5k::settings::utf::TruncateUnits(f.name, kFormNameMaxChars);
    e.paperId = f.top;
    entries.push_back(std::move(e));
  }
  LOG_Print(1, "pcount2=%d", static_cast<int>(entries.size()));
  return entries;
}

// A match rewrites size, id and form name together from one entry, so the four fields agree
// afterwards; the dmFields bits are left as they were.
int ValidateDevModeForm(std::span<std::uint8_t> record, std::span<const PAPERFORMAT> table) {
  LOG_FUNCTION();
  if (record.size() < kDevModeSize) {
    LOG_Print(kLogLevelError, "record of %d bytes too short", static_cast<int>(record.size()));
    return kFormNoMatch;
  }
  const int paper = Get(record, rh5k::settings::fld::dmPaperSize);
  if (IsUserPaper(paper)) {
    const int maxWidth = static_cast<int>(rh5k::platform::GetPrivateProfileInt(
        "Debug", "MaxPageWidth", kDefaultMaxPageWidth, MISC_SharedSettingsPath()));
    int width = Get(record, rh5k::settings::fld::dmPaperWidth);
    int length = Get(record, rh5k::settings::fld::dmPaperLength);
    // The upper bound is applied last and therefore wins: with the defaults 500 becomes 760 and
    // 3000 becomes 2159, but a MaxPageWidth of 700 would give 700.
    width = std::min(std::max(width, kMinPageWidth), maxWidth);
    length = std::min(std::max(length, kMinPageLength), kMaxPageLength);
    Set(record, rh5k::settings::fld::dmPaperWidth, static_cast<std::int16_t>(width));
    Set(record, rh5k::settings::fld::dmPaperLength, static_cast<std::int16_t>(length));
    LOG_Print(1, "dmPaperWidth = %d, dmPaperLength = %d", width, length);
    return kFormUserSizeChecked;
  }

  const std::vector<FormEntry> forms = GetDatabaseForms(table);
  if (forms.empty()) {
    LOG_Print(kLogLevelError, "pForms NULL");
    return kFormNoMatch;
  }
  const DWORD fields = Get(record, rh5k::settings::fld::dmFields);
  const FormEntry* match = nullptr;
  // The id takes precedence. The form name is tried when DM_PAPERSIZE is clear, not as a second
  // attempt after an id was not found.
  if (fields & DM_PAPERSIZE) {
    for (const auto& e : forms)
      if (e.paperId == paper) {
        match = &e;
        break;
      }
  } else if (fields & DM_FORMNAME) {
    const std::string name = GetText(record, rh5k::settings::fld::dmFormName);
    for (const auto& e : forms)
      if (e.form.name == name) {
        match = &e;
        break;
      }
  }
  if (!match) {
    // The size, id and name stay untouched, but the added bit makes a later call on this record
    // search by id instead of by name.
    Set(record, rh5k::settings::fld::dmFields, fields | DM_PAPERSIZE);
    LOG_Print(1, "no form for paper %d", paper);
    return kFormNoMatch;
  }
  // 210000 becomes 2100; the division drops anything below 0.1 mm.
  Set(record, rh5k::settings::fld::dmPaperWidth, static_cast<std::int16_t>(match->form.cx / kFormToRecordUnits));
  Set(record, rh5k::settings::fld::dmPaperLength, static_cast<std::int16_t>(match->form.cy / kFormToRecordUnits));
  Set(record, rh5k::settings::fld::dmPaperSize, static_cast<std::int16_t>(match->paperId));
  SetText(record, rh5k::settings::fld::dmFormName, match->form.name);
  LOG_Print(1, "dmPaperSize = %d, dmFormName = %s", match->paperId, match->form.name.c_str());
  return kFormMatched;
}

BOOL MISC_ReadCustomPaper(int& width, int& length, int kind, const std::string& path) {
  LOG_FUNCTION();
  constexpr const char* kSection = kSectionPrinterInformation;
  if (kind == kCustomPaperInch) {
    width = static_cast<int>(
        rh5k::platform::GetPrivateProfileInt(kSection, "Custom width inch", kDefaultCustomInch, path));
    length = static_cast<int>(
        rh5k::platform::GetPrivateProfileInt(kSection, "Custom height inch", kDefaultCustomInch, path));
  } else {
    // Widened first: a hand-edited file may hold any number.
    const auto w = std::int64_t{static_cast<int>(
        rh5k::platform::GetPrivateProfileInt(kSection, "Custom width", kDefaultCustomWidth, path))};
    const auto l = std::int64_t{static_cast<int>(
        rh5k::platform::GetPrivateProfileInt(kSection, "Custom height", kDefaultCustomLength, path))};
    // An int product would overflow for values above 214748364, which is undefined behaviour; in
    // 64 bits the product is exact and the cast alone narrows it.
    width = static_cast<int>(w * kCustomToTable);
    length = static_cast<int>(l * kCustomToTable);
  }
  LOG_Print(1, "width = %d, length = %d", width, length);
  return TRUE;
}
