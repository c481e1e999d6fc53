// Per-page decisions about the job: the work paper, effective duplex, and
// whether the spooler is deleting the job.
#include "foundation/log.h"
#include "foundation/spool_client.h"
#include "render/instance_cache.h"
#include "render/page_flow.h"
#include "render/pdev.h"

namespace {

constexpr DWORD kCustomPaperFlags = 0x1000;

// An id of 0, meaning no paper set, is handled like a user-defined size.
bool IsUserPaper(int id) { return id == kPaperUser || id == 0; }

// User sizes are answered before the table lookup, so they never take a table entry's attributes.
DWORD PaperAttrib(int paperId) {
  if (IsUserPaper(paperId)) return kCustomPaperFlags;
  return PaperTable()[Lib_LocatePaperFormatIdx(paperId)].attrib;
}

}  // namespace

// Later rules override earlier ones: the job's size, then a fixed paper, then the fit-to-page
// size, and last the booklet sheet that belongs to whichever was chosen.
std::int16_t Page_PaperSizeCheck(const PDEV& pdev) {
  const ENVIRONMENT& env = pdev.env;
  std::int16_t paper = env.Get(rh5k::settings::fld::dmPaperSize);
  if (pdev.FixedPaperSize && pdev.m_PaperID != 0) paper = pdev.m_PaperID;
  if (pdev.FitToPage) paper = env.Get(rh5k::settings::fld::ScaleToPage);
  if (env.Get(rh5k::settings::fld::DuplexEnable) && pdev.BookletMode &&
      env.Get(rh5k::settings::fld::Duplex) == kDuplexBookletNoReduction && !IsUserPaper(paper)) {
    const std::int16_t booklet = PaperTable()[Lib_LocatePaperFormatIdx(paper)].BookletPaper;
    // Zero or less means that the table has no booklet sheet for this paper, which then stays.
    if (booklet > 0) paper = booklet;
  }
  return paper;
}

void Page_DuplexEnableCheck(PDEV& pdev) {
  const ENVIRONMENT& env = pdev.env;
  pdev.Accessory = 1;
  pdev.DuplexEnable = env.Get(rh5k::settings::fld::DuplexEnable);
  pdev.DuplexMode = env.Get(rh5k::settings::fld::Duplex);
  if (MISC_IsDTM()) {
    // Only the enable flag is cleared; DuplexMode keeps the job's value.
    pdev.DuplexEnable = 0;
    return;
  }
  if (!pdev.DuplexEnable) return;
  // The instance's own paper id wins unless the page is being fitted; otherwise WorkPaperSize
  // decides and must already be set.
  const int paper = (pdev.m_PaperID != 0 && !pdev.FitToPage) ? pdev.m_PaperID : pdev.WorkPaperSize;
  LOG_Print(1, "DuplexPaperID = %d", paper);
  const DWORD attrib = PaperAttrib(paper);
  // Manual duplex and the duplex unit have separate attribute bits, so a paper may allow one and
  // not the other.
  if (pdev.DuplexMode == kDuplexManual) {
    if (!(attrib & kAttribManualDuplex)) {
      pdev.DuplexEnable = 0;
      LOG_Print(1, "DuplexEnable = %d, change 1", pdev.DuplexEnable);
    }
  } else if (!(attrib & kAttribDuplexUnit)) {
    pdev.DuplexEnable = 0;
    LOG_Print(1, "DuplexEnable = %d, change 2", pdev.DuplexEnable);
  }
}

bool Page_IsJobCancel(const PDEV& pdev) {
  if (!pdev.hPrinter || pdev.jobId == 0) return false;
  const auto packed = rh5k::foundation::spool::GetJob1(pdev.hPrinter, pdev.jobId);
  // A failed query counts as not cancelled, so a spooler error does not stop the job.
  if (!packed) return false;
  if ((packed->As<JOB_INFO_1A>()->Status & JOB_STATUS_DELETING) == 0) return false;
  LOG_Print(1, "Job cancel!!!");
  return true;
}
