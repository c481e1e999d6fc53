// Documents: DrvStartDoc sets up the job (spool directory, job-start
// services, counters, worker thread); DrvEndDoc waits for every page, closes
// the stream and frees the job.
#include <string_view>

#include "foundation/log.h"
#include "foundation/paths.h"
#include "foundation/spool_client.h"
#include "platform/profile.h"
#include "platform/system.h"
#include "render/enable.h"
#include "render/entry_points.h"
#include "render/job_output.h"
#include "render/job_services.h"
#include "render/completion.h"
#include "render/spool.h"
#include "render/watermark_file.h"
#include "render/page_flow.h"
#include "render/pdev.h"
#include "render/threads.h"
#include "settings/utf.h"

namespace {

constexpr std::size_t kCommandBufferBytes = 18000000;
constexpr std::string_view kJobBuildDocument = "Job Build";
constexpr DWORD kSelectorSystemMonitor = kBaseSystem | kFileStatusMonitor;
constexpr DWORD kSelectorDriverMonitor = kBaseDriver | kFileStatusMonitorAlt;

// A directory where files can be made: Common Documents, else the temporary
// directory; empty when neither takes a test file.
std::string WritableFolder() {
  for (DWORD selector : {kBaseCommonDocuments | kFileDirectory, kBaseTemp | kFileDirectory}) {
    std::string dir;
    if (!MISC_GetPathName(dir, kMaxPathChars, selector)) continue;
    std::string probe;
    if (rh5k::platform::GetTempFileName(dir, "p", probe) == 0) continue;
    rh5k::platform::DeleteFile(probe);
    return dir;
  }
  LOG_Print(kLogLevelError, "Create Debug BMP folder fail!");
  return {};
}

std::string LocateStatusMonitor() {
  for (DWORD selector : {kSelectorSystemMonitor, kSelectorDriverMonitor}) {
    std::string path;
    if (MISC_GetPathName(path, kMaxPathChars, selector) && MISC_FileExists(path)) return path;
  }
  return {};
}

void SwitchDuplexOff(PDEV& pdev) {
  pdev.env.Set(rh5k::settings::fld::DuplexEnable, 0);
  pdev.DuplexEnable = 0;
}

constexpr const char* kNoSpoolFolder =
    "no folder for the page files that collated copies, reverse order and two-sided "
    "printing need could be created";

// A document that cannot start: the spooler job says why.
BOOL FailDocument(PDEV& pdev, DWORD jobId, const char* why) {
  LOG_Print(kLogLevelError, "%s", why);
  if (pdev.hPrinter && jobId != 0) rh5k::foundation::spool::SetJobStatusText(pdev.hPrinter, jobId, why);
  return FALSE;
}

bool IsNonFinalJobBuild(const PDEV& pdev) {
  return pdev.JobBuildEnable && pdev.pwDocName != kJobBuildDocument;
}

}  // namespace

void NUP_ResourceFree(PDEV& pdev) {
  LOG_Print(1, "free NUP memory");
  for (SheetBuffer& sheet : pdev.nupRing) sheet = SheetBuffer{};
}

void Page_ResourceFree(PDEV& pdev) {
  pdev.wmFileName.clear();
  pdev.outCmdBuf.reset();
  for (SheetBuffer& sheet : pdev.twinRing) sheet = SheetBuffer{};
  pdev.flags &= ~kPdevJobStarted;
}

extern "C" BOOL DrvStartDoc(SURFOBJ* pso, const WCHAR* pwszDocName, DWORD dwJobId) {
  LOG_FUNCTION();
  PDEV* p = ValidatePDEVFromSurfObj(pso);
  if (!p) {
    LOG_Print(kLogLevelError, "ValidatePDEVFromSurfObj fail!");
    return FALSE;
  }
  PDEV& pdev = *p;
  if (!pwszDocName && dwJobId == 0) {
    LOG_Print(1, "pwDocName is NULL, job is start!");
    return TRUE;
  }
  pdev.jobName = std::to_string(rh5k::platform::GetTickCount());
  const std::string docName = pwszDocName ? rh5k::settings::utf::Utf16ToUtf8(pwszDocName) : std::string();
  const auto slash = docName.find_last_of('\\');
  pdev.pwDocName = slash == std::string::npos ? docName : docName.substr(slash + 1);

  // A queue switched to job build while no series file is named (the series
  // was finished or reset, perhaps from another queue) prints this document
  // as a job of its own rather than a stream without header and trailer.
  if (pdev.JobBuildEnable && !pdev.jobStarted()) {
    SP_OpenFile(pdev);
    if (pdev.SpoolFile.empty()) {
      LOG_Print(1, "no job-build file named, the document prints alone");
      pdev.JobBuildEnable = 0;
      pdev.env.Set(rh5k::settings::fld::JobBuildEnable, 0);
      pdev.fMySpool = Enable_SaveToFileCheck(pdev);
    }
  }

  // The job's directory for page files; a job already started keeps its own.
  if (!pdev.jobStarted() || pdev.SavePath.empty()) {
    const std::string folder = WritableFolder();
    if (!folder.empty() && !CreateTempSpoolDir(pdev, folder)) {
      LOG_Print(kLogLevelError, "Create spool folder fail!");
      return FailDocument(pdev, dwJobId, kNoSpoolFolder);
    }
    // Collated copies, reverse order and duplex cannot be printed without
    // their page files: printing the pages as they come would be wrong.
    if (folder.empty() && pdev.fMySpool && !pdev.JobBuildEnable)
      return FailDocument(pdev, dwJobId, kNoSpoolFolder);
  }

  if (pdev.JobBuildEnable) {
    if (pdev.pwDocName == kJobBuildDocument)
      pdev.FlushJobBuildData = 1;
    else
      SwitchDuplexOff(pdev);
  }
  if (pdev.env.Get(rh5k::settings::fld::SecuryEnable)) {
    LOG_Print(1, "Disable DUPLEX process");
    SwitchDuplexOff(pdev);
  }
  if (pdev.jobStarted()) {
    LOG_Print(1, "job flags got, job is start!");
    return TRUE;
  }

  // A document that does not start leaves no directory behind.
  const auto fail = [&pdev](const char* message) {
    if (message) LOG_Print(kLogLevelError, "%s", message);
    RemoveTempSpoolDir(pdev);
    return FALSE;
  };
  pdev.jobStartTick = rh5k::platform::GetTickCount();
  pdev.SMExePath = LocateStatusMonitor();
  if (!Page_ExecutePreheat(pdev)) return fail("Page_ExecutePreheat fail!");
  if (!Page_ExecuteSecDlg(pdev)) return fail("Page_ExecuteSecDlg fail!");
  if (!Page_ExecuteActDlg(pdev)) return fail("Page_ExecuteActDlg fail!");
  if ((pdev.flags & (kPdevTextWatermark | kPdevImageWatermark)) && !pdev.FlushJobBuildData)
    WM_CreateWMFile(pdev);

  if (!pdev.outCmdBuf.Allocate(kCommandBufferBytes)) return fail("OUTOFMEMORY for outCmdBuf");
  if (!SP_OpenFile(pdev)) return fail(nullptr);

  // A new job: nothing of a previous one may still run.
  Page_StopWorkers(pdev);
  pdev.flags |= kPdevJobStarted;
  pdev.jobId = dwJobId;
  pdev.epPageCount = 0;
  pdev.PageCountBak = 0;
  pdev.pageStartCount = 0;
  rh5k::platform::WritePrivateProfileString(kSectionPrinterInformation, "ManulDuplex", "0", pdev.iniPath);
  pdev.m_JobData = JobData{};
  pdev.totalPages.store(0);
  pdev.LastDuplexOut = 0;
  Page_ClearFailure(pdev);
  pdev.jbigNextPage.store(0);
  pdev.copyBandSeconds = 0;
  pdev.jobSize = 0;
  pdev.byteSum = 0;
  pdev.output = std::make_unique<JobOutput>(pdev.hPrinter);
  pdev.ExitAllThread.store(false);
  Page_CreateProcThread(pdev);
  LOG_Print(1, "Initialize NUP buffer size %u x %u", pdev.NUPWidth, pdev.NUPHeight);
  for (DWORD i = 0; i < pdev.ThreadJBIGMax; ++i) {
    pdev.nupRing[i] = SheetBuffer{};
    pdev.twinRing[i] = SheetBuffer{};
  }
  pdev.nupRingIdx = -1;
  pdev.TwinBufIdx = -1;

  Page_GetConvetFuncAddr(pdev);
  Page_InformStatusMonitor(pdev);
  return TRUE;
}

extern "C" BOOL DrvEndDoc(SURFOBJ* pso, FLONG fl) {
  LOG_FUNCTION();
  // The instance's marks only: an aborted or deleted job still ends here.
  PDEV* p = PdevFromSurfObj(pso);
  if (!p) {
    LOG_Print(kLogLevelError, "ValidatePDEVFromSurfObj fail!");
    return FALSE;
  }
  PDEV& pdev = *p;
  pdev.m_SUSPEND = 0;
  pdev.WorkPaperSize = Page_PaperSizeCheck(pdev);
  Page_DuplexEnableCheck(pdev);
  if (IsNonFinalJobBuild(pdev)) SwitchDuplexOff(pdev);

  const bool cancelled = (fl & ED_ABORTDOC) || EngCheckAbort(pso) || Page_IsJobCancel(pdev) ||
                         pdev.ExitAllThread.load();
  if (cancelled) {
    LOG_Print(1, "job cancel!");
    pdev.ExitAllThread.store(true);
  } else {
    if (!pdev.jobStarted()) {
      LOG_Print(1, " job not start!");
      return TRUE;
    }
    Page_CreateProcThread(pdev);
    Page_TerminateThread(pdev);
    Page_CompleteJob(pdev);
  }

  Page_StopWorkers(pdev);
  pdev.m_PaperID = 0;
  NUP_ResourceFree(pdev);

  // A failed job that is then aborted has dropped pages it could not count:
  // no trailer rather than a wrong total.
  const bool failedAndAborted = cancelled && Page_JobFailed(pdev);
  if ((pdev.epPageCount > 0 || pdev.JobBuildEnable) && !failedAndAborted) {
    if (!pdev.output) pdev.output = std::make_unique<JobOutput>(pdev.hPrinter);
    const bool deleting = Page_IsJobCancel(pdev);
    if (!pdev.output->stream.Prnt_CloseJob(BuildJobInfo(pdev), deleting)) {
      if (deleting) pdev.ExitAllThread.store(true);
      LOG_Print(1, "Prnt_CloseJob: %s", rh5k::output::PrntErrorText(pdev.output->stream.lastError()));
    }
  }
  if (Page_UsesSoftwareSpool(pdev)) SP_CloseFile(pdev);
  RemoveTempSpoolDir(pdev);
  Page_ResourceFree(pdev);
  pdev.GraphSurf.reset();
  pdev.GraphSurf_Twin.reset();

  const double seconds = (rh5k::platform::GetTickCount() - pdev.jobStartTick) / 1000.0;
  LOG_Print(1, "job time %.3f s, %u pages, band copy %.3f s", seconds, pdev.epPageCount,
            pdev.copyBandSeconds);
  Page_ReleaseConvetLibraries(pdev);
  pdev.m_PaperID = 0;
  // A page that could not be written fails the document (the spooler job
  // says which and why); a cancel does not.
  return cancelled || !Page_JobFailed(pdev) ? TRUE : FALSE;
}
