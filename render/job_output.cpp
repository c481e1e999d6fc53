/*
 * Moves a job's output bytes into the spooler through EngWritePrinter, and turns the state of a
 * PDEV or a PAGE_JOB into the structs the output stream takes. A JobOutput ties one sink to one
 * stream, so what the stream writes ends in SpoolerSink, where Write repeats WriteSome until the
 * buffer is used up. The two Build functions write nothing themselves; they only collect values,
 * and BuildJobInfo may also query the spooler for the job's names.
 */
#include "render/job_output.h"

#include <algorithm>
#include <limits>

#include "foundation/log.h"
#include "pipeline/page_job.h"
#include "foundation/spool_client.h"
#include "render/pdev.h"

namespace {

// One spooler write takes at most this much; larger buffers go in pieces.
constexpr std::size_t kMaxWriteChunk = std::numeric_limits<DWORD>::max();

}  // namespace

// Partial writes are normal: for 10 bytes, a first call may take 6 and the next the other 4. A
// call that succeeds but takes nothing counts as failure, since the loop would otherwise never
// end. After false, earlier pieces may already be in the spooler job. An empty span succeeds
// without a call.
bool SpoolerSink::Write(std::span<const std::uint8_t> data) {
  std::size_t done = 0;
  while (done < data.size()) {
    std::size_t taken = 0;
    if (!WriteSome(data.subspan(done), taken) || taken == 0) return false;
    done += taken;
  }
  return true;
}

bool SpoolerSink::WriteSome(std::span<const std::uint8_t> data, std::size_t& taken) {
  taken = 0;
  // The limit is applied before the cast: with a 32-bit DWORD, a span of 4 GiB plus 10 bytes would
  // otherwise be cut to 10.
  const DWORD size = static_cast<DWORD>(std::min(data.size(), kMaxWriteChunk));
  DWORD written = 0;
  // The engine's write call does not change the buffer; its signature is not const.
  const BOOL ok = EngWritePrinter(hPrinter_, const_cast<std::uint8_t*>(data.data()), size, &written);
  // Keeps the reported count within what was offered, so Write cannot step past the end of its
  // span.
  taken = std::min<std::size_t>(written, size);
  return ok != FALSE;
}

// The sink member is declared before the stream, so it exists when the stream takes its address
// and is destroyed after the stream. Without a handle the stream gets a null sink.
JobOutput::JobOutput(HANDLE hPrinter)
    : sink(hPrinter ? std::make_unique<SpoolerSink>(hPrinter) : nullptr), stream(sink.get()) {}

// The page total is held at zero or above: 5 pages with 2 lost give 3, and 5 with 7 lost give 0.
rh5k::output::PrntJobInfo BuildJobInfo(const PDEV& pdev) {
  const ENVIRONMENT& env = pdev.env;
  rh5k::output::PrntJobInfo job;
  job.jobName = pdev.jobName;
  job.waitTimeout = env.Get(rh5k::settings::fld::WaitTimeout);
  if (pdev.hPrinter && pdev.jobId != 0) {
    if (const auto packed = rh5k::foundation::spool::GetJob1(pdev.hPrinter, pdev.jobId)) {
      // The record belongs to packed, so its texts have to be read inside this block.
      const JOB_INFO_1A& info = *packed->As<JOB_INFO_1A>();
      job.documentName = rh5k::foundation::spool::Text(info.pDocument);
      job.userName = rh5k::foundation::spool::Text(info.pUserName);
      job.machineName = rh5k::foundation::spool::Text(info.pMachineName);
    } else {
      LOG_Print(kLogLevelError, "GetJob fail, error = %u", rh5k::platform::GetLastError());
    }
  }
  // Covers a skipped query, a failed one and a spooler job without a document name.
  if (job.documentName.empty()) job.documentName = pdev.pwDocName;
  job.printerName = env.GetText(rh5k::settings::fld::dmDeviceName);
  job.portName = pdev.portName;
  job.printerIp = pdev.printerIp;
  job.localTime = rh5k::output::PrntLocalTimeNow();
  job.jbigOrder = pdev.JBig_order;
  job.jbigOptions = pdev.JBig_options;
  job.secLevel = pdev.SecLevel;
  job.secPassword = pdev.SecPassWord;
  job.secRemoveFile = static_cast<int>(pdev.SecRemoveFile);
  job.secId = pdev.SecID;
  job.accountingEnabled = pdev.AccountingEnable != 0;
  job.actName = pdev.ActName;
  job.actPassword = pdev.ActPWD;
  job.tonerSaving = pdev.TonerSaving != 0;
  job.density = static_cast<int>(pdev.density);
  job.trayCode = pdev.trayCode;
  job.duplexEnabled = pdev.DuplexEnable != 0;
  job.duplexMode = pdev.DuplexMode;
  job.printQuality = env.Get(rh5k::settings::fld::dmPrintQuality);
  job.resolutionCode = pdev.resolutionCode;
  job.copies = env.Get(rh5k::settings::fld::dmCopies);
  job.collate = pdev.epPageCollate;
  job.orientationCapability = pdev.IMPR != 0;
  job.bidiEnabled = pdev.bidiQueue;
  job.firstPageOri = pdev.FirstPageOri;
  job.nup = pdev.NUP;
  // Pages that never reached the stream are not in its total.
  job.pageCount = pdev.epPageCount - std::min(pdev.lostImages.load(), pdev.epPageCount);
  job.jobBuildEnable = pdev.JobBuildEnable != 0;
  job.finalJobBuildDocument = pdev.FlushJobBuildData != 0;
  return job;
}

rh5k::output::PrntPageInfo BuildPageInfo(const PAGE_JOB& job) {
  rh5k::output::PrntPageInfo page;
  page.width = job.fmWidth;
  page.height = job.fmHeight;
  page.widthBytes = job.fmWidthBytes;
  // Paper, media and mono type are narrowed to one byte, so just their low 8 bits reach the page
  // facts.
  page.paperCode = static_cast<std::uint8_t>(job.fwPaper);
  page.mediaCode = static_cast<std::uint8_t>(job.fwMedia);
  page.trayCode = static_cast<int>(job.fwTray);
  page.collateType = job.CollateType;
  page.twoColour = job.TwinColorEnable != 0;
  page.monoType = static_cast<std::uint8_t>(job.MonoType);
  page.compressMode = job.compressMode;
  page.jbigOrder = job.JBig_order;
  page.jbigOptions = job.JBig_options;
  page.drvBlank = job.DrvBlank != 0;
  page.pageIndex = job.epPageIndex;
  return page;
}
