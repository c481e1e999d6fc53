// The paper a document page asks for: a paper of the printer's table when
// the page has its size (either way round), else a user-defined size.
#pragma once
#include <cstdint>

#include "hosts/documents/document.h"
#include "settings/record.h"

namespace rh5k::print {

// Two sizes closer than this count as the same paper (0.01 mm): PDF page
// boxes are rounded to points, A4 is 595 x 842 pt, not 595.28 x 841.89.
inline constexpr std::int32_t kPaperMatchTolerance = 200;

struct PagePaper {
  std::int16_t paperSize = 0;     // dmPaperSize
  std::int16_t widthTenthMm = 0;  // dmPaperWidth / dmPaperLength of the paper, portrait
  std::int16_t lengthTenthMm = 0;
  std::int16_t orientation = 1;   // 1 portrait, 2 landscape
  friend bool operator==(const PagePaper&, const PagePaper&) = default;
};

// A page of no table size becomes a user-defined paper clamped to the
// printer's limits (a larger page is clipped, as on paper).
PagePaper PaperForPage(const documents::PageInfo& page);

// Puts the paper and orientation into a settings record, public and private part.
void ApplyPagePaper(ENVIRONMENT& record, const PagePaper& paper);
// The paper and orientation a record asks for.
PagePaper RecordPaper(const ENVIRONMENT& record);

}  // namespace rh5k::print
