// Storing page images in the software spool and releasing them: simplex
// copies forward or reversed, pairs for the duplex unit, the two halves of
// manual duplex as two jobs in one document.
#include <algorithm>
#include <string>
#include <vector>

#include "foundation/bits.h"
#include "foundation/log.h"
#include "foundation/paths.h"
#include "output/page_order.h"
#include "output/spool_files.h"
#include "output/stream_format.h"
#include "platform/profile.h"
#include "platform/system.h"
#include "render/job_output.h"
#include "render/page_flow.h"
#include "render/pdev.h"
#include "render/spool.h"
#include "render/threads.h"

namespace {

constexpr const char* kKeyJobBuild = "Job Build";
constexpr const char* kKeyManualDuplex = "ManulDuplex";
constexpr std::int16_t kCollateTypeOfRecord = 1;
// The pair tells whether the copies still to go (cCopies) and the copies asked for (dmCopies) are
// both odd or both even.
constexpr std::int16_t kCollateSameParity = 51;
constexpr std::int16_t kCollateOtherParity = 52;
constexpr DWORD kManualDuplexPollMs = 50;
constexpr DWORD kManualDuplexWaitMs = 5000;
constexpr std::size_t kEmptyStripeLen = rh5k::output::kEmptyStripe.size();
constexpr unsigned kKeepPageFilesLevel = 2;

bool JobBuild(const PDEV& pdev) { return pdev.JobBuildEnable != 0; }
// While this flag is set, a flush sends just the sheet or page at its start position and leaves
// cCopies as it is.
bool Quick(const PDEV& pdev) { return (pdev.flags & PDEV_QUICK2PAGE_ONECOPY) != 0; }

// The output is made on first use and then kept in pdev, so all callers share one stream and its
// state, such as headerSent() and lastError().
rh5k::output::PrntStream& Stream(PDEV& pdev) {
  if (!pdev.output) pdev.output = std::make_unique<JobOutput>(pdev.hPrinter);
  return pdev.output->stream;
}

// The stored header of page image n; false when it cannot be read.
bool StoredHeader(PDEV& pdev, DWORD n, rh5k::output::spDataHeader& header) {
  // A job-build file gives only length and paper here; width and height stay unset until
  // StoredData reads the record. A length of zero counts as unreadable.
  if (JobBuild(pdev)) {
    std::uint32_t paper = 0;
    header = {};
    header.dataLen = rh5k::output::MISC_SP_GetPageDataSize(pdev.SpoolFile, n, paper);
    header.paper = paper;
    return header.dataLen != 0;
  }
  return rh5k::output::SP_ReadPageFile(pdev.SavePath, n, header, {}) != 0;
}

// Callers size data to header.dataLen from StoredHeader first; the read then fills both the header
// and the bytes.
bool StoredData(PDEV& pdev, DWORD n, rh5k::output::spDataHeader& header, std::vector<std::uint8_t>& data) {
  if (JobBuild(pdev)) return rh5k::output::MISC_SP_GetPageData(pdev.SpoolFile, n, header, data) != 0;
  return rh5k::output::SP_ReadPageFile(pdev.SavePath, n, header, data) != 0;
}

// A stored page image whose record the spooler refused fails the job. The
// trailer counts one copy, so the page leaves the total once, however many
// copies lose it; an empty side stands for no page.
void StoredPageLost(PDEV& pdev, DWORD n, bool emptySide, rh5k::output::PrntError why) {
  // One stored image covers a whole sheet side, so it stands for NUP times ImageNumOfPage page
  // images. The lower bound of 1 keeps a zero setting from making the product zero.
  const DWORD images = std::max<DWORD>(pdev.NUP, 1) * std::max<DWORD>(pdev.ImageNumOfPage, 1);
  PAGE_JOB named;
  named.NUP = pdev.NUP;
  named.TwinColorEnable = pdev.ImageNumOfPage > 1;
  // n counts from 0 but epPageIndex from 1, so this names the last page image on the side: 2-up in
  // two colours gives images = 4, and n = 2 gives 12, the end of 9 to 12.
  named.epPageIndex = (n + 1) * images;
  // insert reports true only the first time n is lost. OutputPages also looks n up in this set to
  // tell a refused page from other failures.
  const bool first = pdev.lostStoredPages.insert(n).second;
  Page_RecordFailure(pdev, named,
                     std::string(emptySide ? "the empty side beside it" : "it") +
                         " could not be sent to the spooler: " + rh5k::output::PrntErrorText(why),
                     first && !emptySide ? images : 0);
}

// The page record of stored page image n, written after the page start.
BOOL WriteStoredPage(PDEV& pdev, const PAGE_JOB& job, DWORD n, bool emptySide,
                     const rh5k::output::spDataHeader& header, std::span<const std::uint8_t> data) {
  rh5k::output::PrntStream& stream = Stream(pdev);
  if (!stream.Prnt_StartPage(BuildJobInfo(pdev))) {
    LOG_Print(kLogLevelError, "Prnt_StartPage fail");
    return FALSE;
  }
  // The settings come from the job as it stands now, but size and paper from the stored header,
  // because the device's current format may no longer be that of page n.
  rh5k::output::PrntPageInfo page = BuildPageInfo(job);
  page.width = header.width;
  page.height = header.height;
  page.widthBytes = BytesPerLine1bpp(header.width);
  page.paperCode = static_cast<std::uint8_t>(header.paper);
  std::vector<std::uint8_t> record;
  if (!rh5k::output::Prnt_BuildPageRecord(rh5k::output::Prnt_PageHeaderFields(page, header.dataLen, header.blackDots),
                                  data, record)) {
    LOG_Print(kLogLevelError, "Prnt_EndPage fail");
    return FALSE;
  }
  if (!stream.Write(record)) {
    LOG_Print(kLogLevelError, "write JBIG data fail");
    // Must run before the return: without n in lostStoredPages, OutputPages would take the refusal
    // for a failure that ends the release.
    StoredPageLost(pdev, n, emptySide, stream.lastError());
    return FALSE;
  }
  return TRUE;
}

// The record's page settings; FALSE (and the job stopped) when the spooler
// deletes the job.
BOOL PageSettings(PDEV& pdev, PAGE_JOB& job) {
  Page_GetPageSetting(pdev, job);
  if (Page_IsJobCancel(pdev)) {
    pdev.ExitAllThread.store(true);
    LOG_Print(1, "Job cancel!");
    return FALSE;
  }
  return TRUE;
}

// The hardware duplex table goes out `copies` times (once for a release
// during the job).
BOOL HardwareDuplexOut(PDEV& pdev, DWORD n) {
  LOG_FUNCTION();
  // Reverse order cannot begin before the last page is known, so a release during the job sends
  // nothing, and that is no failure.
  if (pdev.epPageReverse && Quick(pdev)) {
    LOG_Print(1, "need to wait all page done, then start send procedure!");
    return TRUE;
  }
  const bool finalJobBuild = JobBuild(pdev) && pdev.FlushJobBuildData;
  // Two sides match only if both headers can be read and name the same paper, so an unreadable
  // header counts as a mismatch.
  const auto pairCheck = [&pdev](std::uint32_t a, std::uint32_t b) {
    rh5k::output::spDataHeader first, second;
    return StoredHeader(pdev, a, first) && StoredHeader(pdev, b, second) &&
           first.paper == second.paper;
  };
  const std::vector<rh5k::output::OutputEntry> table =
      rh5k::output::SP_BuildOutputTable(n, pdev.epPageReverse, Quick(pdev), finalJobBuild, pairCheck);
  // ReleaseRemaining looks for this flag at the end of the job and then takes one copy off cCopies
  // for the one that went out early.
  pdev.flags |= PDEV_QUICK2PAGE_DONE_ONE;
  // cCopies itself is the counter: 3 sends the table three times and ends at 0, and
  // SP_OutputOnePage reads the falling value for its collate parity. A quick release leaves the
  // loop before the decrement. A failed side is logged and the rest still goes, unless the job is
  // being stopped.
  while (pdev.cCopies != 0) {
    for (const rh5k::output::OutputEntry& e : table) {
      const BOOL ok = e.blank ? SP_AddBlankPage(pdev, e.page) : SP_OutputOnePage(pdev, e.page);
      if (!ok) LOG_Print(kLogLevelError, "side of page image %u fail", e.page);
      if (pdev.ExitAllThread.load()) return FALSE;
    }
    if (Quick(pdev)) break;
    if (--pdev.cCopies == 0) break;
  }
  return TRUE;
}

// Sends stored pages in the given order. A page the spooler refused has
// failed the job already and the pages after it still go, as on the direct
// road; any other failure ends the release.
BOOL OutputPages(PDEV& pdev, const std::vector<std::uint32_t>& pages) {
  BOOL ok = TRUE;
  for (std::uint32_t page : pages) {
    if (SP_OutputOnePage(pdev, page)) continue;
    LOG_Print(kLogLevelError, "SP_OutputOnePage fail!");
    ok = FALSE;
    if (pdev.ExitAllThread.load() || !pdev.lostStoredPages.contains(page)) break;
  }
  return ok;
}

BOOL ManualDuplexHalf(PDEV& pdev, DWORD n, bool firstHalf) {
  return OutputPages(pdev, rh5k::output::SP_ManualDuplexHalf(n, pdev.epPageReverse, firstHalf));
}

// Two complete printer jobs in one document: the first half of the sides,
// then, once the status file says the stack may be turned, the second half.
BOOL ManualDuplexOut(PDEV& pdev, DWORD copies, DWORD n) {
  LOG_FUNCTION();
  // Each half picks its sides from the full set, so manual duplex waits for the end of the job,
  // where ReleaseRemaining clears the quick flag before it flushes from 0.
  if (Quick(pdev)) {
    LOG_Print(1, "need to wait all page done, then start send procedure!");
    return FALSE;
  }
  rh5k::platform::WritePrivateProfileString(kSectionPrinterInformation, kKeyManualDuplex, "0", pdev.iniPath);
  // All copies of the first half go before any of the second: two copies print first, first,
  // second, second. The count comes in as a parameter and pdev.cCopies is not lowered here.
  for (DWORD c = 0; c < copies; ++c) {
    if (!ManualDuplexHalf(pdev, n, true)) {
      LOG_Print(kLogLevelError, "ManulDuplex odd page fail!");
      return FALSE;
    }
  }
  rh5k::output::PrntStream& stream = Stream(pdev);
  stream.Prnt_CloseJob(BuildJobInfo(pdev), Page_IsJobCancel(pdev));
  // The key changes from 0 to 1 only after the first job is closed, so a reader never sees 1 while
  // first-half sides are still being written.
  rh5k::platform::WritePrivateProfileString(kSectionPrinterInformation, kKeyManualDuplex, "1", pdev.iniPath);
  // Reads the value back until the 1 shows: at most 5000 / 50 = 100 tries, after which the second
  // half goes out anyway.
  for (DWORD waited = 0; waited < kManualDuplexWaitMs; waited += kManualDuplexPollMs) {
    std::string value;
    rh5k::platform::GetPrivateProfileString(kSectionPrinterInformation, kKeyManualDuplex, "", value, 8, pdev.iniPath);
    if (value == "1") break;
    LOG_Print(1, "wait ManulDuplex sign write finish");
    rh5k::platform::Sleep(kManualDuplexPollMs);
  }
  stream.Prnt_OpenJob(BuildJobInfo(pdev));
  for (DWORD c = 0; c < copies; ++c) {
    if (!ManualDuplexHalf(pdev, n, false)) {
      LOG_Print(kLogLevelError, "ManulDuplex even page fail!");
      return FALSE;
    }
  }
  return TRUE;
}

}  // namespace

// Both overloads must apply the same test, or a page could be stored while the job expects it in
// the stream. A job without a path to write to does not use the spool, even with fMySpool set.
bool Page_UsesSoftwareSpool(const PDEV& pdev) {
  return pdev.fMySpool != 0 && (JobBuild(pdev) ? !pdev.SpoolFile.empty() : !pdev.SavePath.empty());
}

bool Page_UsesSoftwareSpool(const PAGE_JOB& job) {
  return job.fMySpool != 0 && (job.JobBuildEnable ? !job.SpoolFile.empty() : !job.SavePath.empty());
}

BOOL SP_OpenFile(PDEV& pdev) {
  LOG_FUNCTION();
  if (!JobBuild(pdev)) return TRUE;  // page files live in the job's directory
  rh5k::platform::GetPrivateProfileString(kSectionPrinterInformation, kKeyJobBuild, "", pdev.SpoolFile,
                                kMaxPathChars, pdev.iniPath);
  LOG_Print(1, "SP_OpenFile SpoolFile = %s", pdev.SpoolFile.c_str());
  return TRUE;
}

void SP_CloseFile(PDEV& pdev) {
  LOG_FUNCTION();
  if (JobBuild(pdev)) return;  // the series goes on with the next document
  if (LOG_IsEnabled() && LOG_Threshold() >= kKeepPageFilesLevel) return;
  // SP_StorePage numbers the page files from 0 by totalPages, so this count gives the range to
  // delete.
  if (!pdev.SavePath.empty()) rh5k::output::SP_DeletePageFiles(pdev.SavePath, pdev.totalPages.load());
}

int SP_StorePage(PDEV& pdev, const PAGE_JOB& job, std::span<const std::uint8_t> bits,
                 rh5k::output::PrntPageResult& result) {
  std::vector<std::uint8_t> data;
  // result is passed on even when building fails, because SP_StoreFailureText takes the reason
  // from its error field.
  if (!rh5k::output::Prnt_BuildPageData(BuildPageInfo(job), bits, data, &result)) return 0;
  rh5k::output::spDataHeader header;
  header.width = job.fmWidth;
  header.height = job.fmHeight;
  header.blackDots = result.blackDots;
  header.dataLen = static_cast<std::uint32_t>(data.size());
  header.paper = job.fwPaper;
  // The paths come from the page's own job record, while the file number is the shared count
  // before this page is added. Two stores must therefore not run at the same time.
  const BOOL ok = job.JobBuildEnable
                      ? rh5k::output::MISC_SP_WritePageData(job.SpoolFile, header, data)
                      : rh5k::output::SP_WritePageFile(job.SavePath, pdev.totalPages.load(), header, data);
  if (!ok) {
    LOG_Print(kLogLevelError, "write spool fail");
    return 0;
  }
  // Raised only after the write succeeded: Page_EarlyRelease reads this count and would otherwise
  // release a page that is not on disk yet. After a failed store the next page takes the same
  // number.
  pdev.totalPages.fetch_add(1);
  return 1;
}

std::string SP_StoreFailureText(const PAGE_JOB& job, const rh5k::output::PrntPageResult& result) {
  // No error here means the page data was built, so what failed was writing it to the file.
  if (result.error != rh5k::output::PrntError::kNone)
    return std::string("it could not be stored: ") + rh5k::output::PrntErrorText(result.error);
  if (job.JobBuildEnable) return "it could not be added to the job-build file " + job.SpoolFile;
  return "its page file could not be written in " + job.SavePath;
}

BOOL SP_OutputOnePage(PDEV& pdev, DWORD n) {
  rh5k::output::PrntStream& stream = Stream(pdev);
  if (!stream.headerSent()) stream.Prnt_OpenJob(BuildJobInfo(pdev));
  // Must come before PageSettings, which copies CollateType into the record. With dmCopies = 3,
  // cCopies = 3 gives 3 ^ 3 = 0 and the same parity, 2 gives an odd result and the other parity,
  // and 1 the same again.
  if (pdev.env.Get(rh5k::settings::fld::Collate) != 0 && pdev.env.Get(rh5k::settings::fld::CollateType) == kCollateTypeOfRecord) {
    const bool otherParity = ((pdev.env.Get(rh5k::settings::fld::dmCopies) ^ pdev.cCopies) & 1) != 0;
    pdev.CollateType = otherParity ? kCollateOtherParity : kCollateSameParity;
  }
  PAGE_JOB job;
  if (!PageSettings(pdev, job)) return FALSE;
  rh5k::output::spDataHeader header;
  if (!StoredHeader(pdev, n, header) || header.dataLen == 0) {
    LOG_Print(kLogLevelError, "buffer size error!");
    return FALSE;
  }
  std::vector<std::uint8_t> data(header.dataLen);
  if (!StoredData(pdev, n, header, data)) {
    LOG_Print(kLogLevelError, "ReadOnePage fail!");
    return FALSE;
  }
  // In the final simplex release of a job build, a record exactly as long as the empty stripe is
  // taken for a blank page and skipped as a success. Duplex keeps it, since it holds the place of
  // a side.
  if (JobBuild(pdev) && pdev.FlushJobBuildData && !pdev.DuplexEnable &&
      header.dataLen == kEmptyStripeLen) {
    LOG_Print(1, "Remove blank page");
    return TRUE;
  }
  return WriteStoredPage(pdev, job, n, false, header, data);
}

BOOL SP_AddBlankPage(PDEV& pdev, DWORD n) {
  PAGE_JOB job;
  if (!PageSettings(pdev, job)) return FALSE;
  rh5k::output::spDataHeader header;
  if (!StoredHeader(pdev, n, header)) {
    LOG_Print(kLogLevelError, "buffer size error!");
    return FALSE;
  }
  // The read is for the width and height it puts into the header; the stored bytes themselves are
  // dropped.
  if (JobBuild(pdev)) {  // a record's page size comes only with its data
    std::vector<std::uint8_t> stored(header.dataLen);
    if (!StoredData(pdev, n, header, stored)) return FALSE;
  }
  std::vector<std::uint8_t> data(rh5k::output::kEmptyStripe.begin(), rh5k::output::kEmptyStripe.end());
  // In a mode with a checksum the stripe is followed by zero bytes in its place. dataLen is set
  // after this, so that the page header announces the full length.
  if (rh5k::output::ModeHasChecksum(job.compressMode)) data.resize(data.size() + rh5k::output::kChecksumSize, 0);
  header.dataLen = static_cast<std::uint32_t>(data.size());
  header.blackDots = 0;
  return WriteStoredPage(pdev, job, n, true, header, data);
}

BOOL SP_FlushFile(PDEV& pdev, DWORD start) {
  LOG_FUNCTION();
  if (pdev.cCopies == 0) {
    LOG_Print(kLogLevelError, "lpDevice->cCopies is zero!");
    return FALSE;
  }
  pdev.m_SUSPEND = 0;
  const bool duplex = pdev.DuplexEnable != 0;
  std::int64_t n = 0;
  if (duplex && Quick(pdev)) {
    // The range ends after one pair: start = 4 gives n = 6, so sides 4 and 5. The sum is made in
    // 64 bits and cannot wrap.
    n = std::int64_t{start} + 2;
  } else {
    n = JobBuild(pdev) ? rh5k::output::MISC_SP_GetPageCount(pdev.SpoolFile) : pdev.totalPages.load();
    // Stored records are sides (a two-colour page is one record of both
    // images): a sheet takes two of them.
    if (duplex && !JobBuild(pdev) && n % 2 != 0) {
      LOG_Print(1, "Add blank page");
      pdev.flags |= kPdevSpoolBlankAdded;
      for (DWORD image = 0; image < pdev.ImageNumOfPage; ++image) Page_SendBlankPage(pdev, image);
      Page_TerminateThread(pdev);
      n = pdev.totalPages.load();
    }
    // Reached only in simplex, as quick duplex took the branch above: the range ends right after
    // the page at start.
    if (Quick(pdev)) n = std::int64_t{start} + 1;
  }
  if (n < 0) {
    LOG_Print(1, "no data to send!!!");
    return TRUE;
  }
  // The documents of a job-build series only gather pages in the file; nothing is sent until
  // FlushJobBuildData is set.
  if (JobBuild(pdev) && !pdev.FlushJobBuildData) {
    LOG_Print(1, "JobBuildEnable = %d, exit", static_cast<int>(pdev.JobBuildEnable));
    return TRUE;
  }
  const auto images = static_cast<DWORD>(n);
  const bool finalJobBuild = JobBuild(pdev) && pdev.FlushJobBuildData;
  // A lone side normally takes the simplex way. The final job-build release enters duplex with
  // even one side, because its count was not made even above.
  if (duplex && (images >= 2 || (finalJobBuild && images > 0))) {
    if (pdev.DuplexMode == kDuplexManual)
      return ManualDuplexOut(pdev, static_cast<DWORD>(pdev.cCopies), images);
    return HardwareDuplexOut(pdev, images);
  }
  // cCopies is not lowered here. With three copies, quick releases send the first page by page,
  // ReleaseRemaining then sets cCopies to 2, and its flush from 0 makes two passes.
  const int passes = Quick(pdev) ? 1 : pdev.cCopies;
  for (int copy = 0; copy < passes; ++copy)
    if (!OutputPages(pdev, rh5k::output::SP_SimplexOrder(images, pdev.epPageReverse, start))) return FALSE;
  return TRUE;
}
