/*
 * Finds the paper for a document page and carries paper choices in and out of settings records.
 * PaperForPage compares sizes with the short side first, so a page matches whichever way round it
 * lies, and orientation travels separately. ApplyPagePaper writes the result into a record, and
 * RecordPaper reads it back in a form that can be compared.
 */
#include "hosts/print/paper_match.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "settings/tables.h"

namespace rh5k::print {

namespace {

// A point is 1/72 inch and an inch is 2540 hundredths of a millimetre.
constexpr double kHundredthMmPerPoint = 2540.0 / 72.0;

}  // namespace

PagePaper PaperForPage(const documents::PageInfo& page) {
  // A page of 595 x 842 pt becomes 20990 x 29704, which is 10 and 4 away from a row of 21000 x
  // 29700 and so well within the tolerance.
  auto shortSide = static_cast<std::int32_t>(
      std::lround(std::min(page.widthPt, page.heightPt) * kHundredthMmPerPoint));
  auto longSide = static_cast<std::int32_t>(
      std::lround(std::max(page.widthPt, page.heightPt) * kHundredthMmPerPoint));
  PagePaper paper;
  paper.orientation = page.orientation == documents::Orientation::Landscape ? 2 : 1;
  // This user-defined size stands only if no row matches. Dividing by 10 turns hundredths of a
  // millimetre into the tenths the record uses.
  paper.widthTenthMm =
      static_cast<std::int16_t>(std::clamp(shortSide / 10, kCustomWidthMin, kCustomWidthMax));
  paper.lengthTenthMm =
      static_cast<std::int16_t>(std::clamp(longSide / 10, kCustomLengthMin, kCustomLengthMax));
  paper.paperSize = kPaperUser;
  for (const PAPERFORMAT& row : PaperTable()) {
    if (row.code == 0 || row.code == kPaperUser || row.Support != kSupportOffered) continue;
    std::int32_t rowShort = std::min(row.PaperWidth, row.PaperLength);
    std::int32_t rowLong = std::max(row.PaperWidth, row.PaperLength);
    if (std::abs(rowShort - shortSide) <= kPaperMatchTolerance &&
        std::abs(rowLong - longSide) <= kPaperMatchTolerance) {
      // The first matching row wins, and its exact size replaces the measured one.
      paper.paperSize = row.code;
      paper.widthTenthMm = static_cast<std::int16_t>(rowShort / 10);
      paper.lengthTenthMm = static_cast<std::int16_t>(rowLong / 10);
      break;
    }
  }
  return paper;
}

void ApplyPagePaper(ENVIRONMENT& record, const PagePaper& paper) {
  record.Set(rh5k::settings::fld::dmPaperSize, paper.paperSize);
  record.Set(rh5k::settings::fld::SavedPaperSize, paper.paperSize);
  record.Set(rh5k::settings::fld::dmPaperWidth, paper.widthTenthMm);
  record.Set(rh5k::settings::fld::dmPaperLength, paper.lengthTenthMm);
  record.Set(rh5k::settings::fld::dmOrientation, paper.orientation);
  record.Set(rh5k::settings::fld::Orientation, paper.orientation);
  // The DM_ bits mark these public fields as set; a reader of the record may ignore fields without
  // their bit.
  record.AddFields(DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH | DM_ORIENTATION);
}

PagePaper RecordPaper(const ENVIRONMENT& record) {
  PagePaper paper;
  paper.paperSize = record.Get(rh5k::settings::fld::dmPaperSize);
  paper.widthTenthMm = record.Get(rh5k::settings::fld::dmPaperWidth);
  paper.lengthTenthMm = record.Get(rh5k::settings::fld::dmPaperLength);
  paper.orientation = record.Get(rh5k::settings::fld::dmOrientation);
  return paper;
}

}  // namespace rh5k::print
