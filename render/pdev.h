// The device instance PDEV: one per printer device context, from
// DrvEnablePDEV to DrvDisablePDEV. It carries the validated settings record,
// the page geometry, the band surfaces, the job state and the ring of page
// slots that the worker threads share with the engine's thread.
//
// Everything except the slot hand-over (atomics below) belongs to the thread
// that drives the instance.
#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "imaging/ibitmap.h"
#include "imaging/wm_store.h"
#include "output/stream.h"
#include "pipeline/page_job.h"
#include "pipeline/watermark.h"
#include "platform/ddi.h"
#include "platform/ddi_owners.h"
#include "render/job_output.h"
#include "render/loaded_library.h"
#include "render/pattern_fill.h"
#include "settings/record.h"
#include "settings/tables.h"

// Marks of a valid instance: the bytes "DPts" and "DPne".
inline constexpr DWORD kPdevBeginId = 0x73745044;
inline constexpr DWORD kPdevEndId = 0x656e5044;

// PDEV::flags. The stream bits 0x100/0x200 live in the job's PrntStream.
inline constexpr DWORD kPdevSpoolBlankAdded = 0x4;
inline constexpr DWORD kPdevNupCarried = 0x4000;
inline constexpr DWORD kPdevScaledUp = 0x400000;
inline constexpr DWORD kPdevScaledDown = 0x800000;
inline constexpr DWORD kPdevJobStarted = 0x1000000;
inline constexpr DWORD kPdevTextWatermark = 0x2000000;
inline constexpr DWORD kPdevDevInfoFilled = 0x4000000;
inline constexpr DWORD kPdevImageWatermark = 0x10000000;
inline constexpr DWORD PDEV_QUICK2PAGE_ONECOPY = 0x20000000;
inline constexpr DWORD PDEV_QUICK2PAGE_DONE_ONE = 0x40000000;
inline constexpr DWORD kPdevAborted = 0x80000000;

inline constexpr std::size_t kThreadJBIGMaxLimit = 30;  // page slots of the ring
inline constexpr std::size_t kSheetRingEntries = 30;    // N-up and two-colour rings
inline constexpr std::size_t kPortNameChars = 64;
inline constexpr DWORD kDefaultResolutionCode = 600;
inline constexpr BYTE kDefaultTwinColorDiff = 30;

// One slot of the page ring. The engine's thread fills `job` and starts the
// image thread only while the slot is free; the image thread then owns the
// job until its flag bit 0x01 (or its end), the JBIG thread until it sets
// flag bit 0x02, and after that the engine's thread again.
struct PageSlot {
  PAGE_JOB job;
  std::thread hImgProcThread;
  // Set by the engine's thread after hImgProcThread is stored, cleared by the
  // JBIG step after it has joined the thread.
  std::atomic<bool> hasThread{false};
  // epPageIndex * 2 + success of the last image thread that ended here, so a
  // red image can wait for the black image of its page.
  std::atomic<std::uint64_t> ended{0};
};

struct JobData {
  DWORD m_CurPage = 0;  // page images handed to the pipeline (next slot to fill)
};

struct PDEV {
  // ---- identity
  DWORD beginId = kPdevBeginId;
  DWORD CurrentID = 0;  // tick count when enabled, kept across DrvResetPDEV
  DWORD size = 0;       // sizeof(PDEV) once filled
  DWORD epType = kEpType1Bit;
  DWORD flags = 0;

  // ---- job
  HANDLE hPrinter = nullptr;  // the host's printer handle, opaque here
  std::string printerName;
  std::string pwDocName;      // the document name given at DrvStartDoc, after its last '\'
  BYTE renderMode = kRenderMono;
  std::string jobName;        // decimal tick count at document start
  std::int16_t networkPrinter = 0;
  std::string portName;
  std::string printerIp;
  std::int16_t IMPR = 0;      // the printer takes the orientation command
  bool bidiQueue = false;     // queue attribute 0x800

  // ---- surfaces
  PageBuffer bandBuf;
  EngBitmap bandSurf;
  EngDeviceSurface hsurf;     // the device surface handed to the engine
  PageBuffer twinBandBuf;
  EngBitmap twinBandSurf;
  PageBuffer srcBandBuf;      // 24-bit source band (two-colour quality mode)
  std::array<BYTE, 256> greyOfLevel{};  // grey of (v, v, v), for red pixels
  bool greyTableFilled = false;
  bool pageWithoutRed = false;  // no band of the page had red
  EngBitmap srcBandSurf;
  HDEV hdev = nullptr;
  EngPaletteHandle hpal;
  ULONG horzRes = 0;          // page size in pixels announced to the engine
  ULONG vertRes = 0;
  ULONG ditherCell = 0;
  PatClipList clipLines;      // clip rectangles of the last complex clip, by clip id

  // ---- whole page
  std::unique_ptr<iBitmap> GraphSurf;
  std::unique_ptr<iBitmap> GraphSurf_Twin;
  bool noBanding = false;
  DWORD stripeBytes = 0;
  std::size_t bandBufSz = 0;
  DWORD PG_Down = 0;
  DWORD PG_Cross = 0;
  POINTL bandOrigin;
  SIZEL bandSize;
  DWORD TotalBand = 0;
  DWORD bandCount = 0;        // band just drawn; 0 before the page's first band
  DWORD lastBandHeight = 0;
  double copyBandSeconds = 0;
  std::array<BYTE, 256> gammaTable{};
  std::vector<BYTE> htPattern;  // thresholds announced in GDIINFO
  ULONG htPatternSide = 0;

  // ---- output
  DWORD PageMargin = 43;
  DWORD DrvBlank = 0;
  DWORD SaveBmp = 0;
  PageBuffer outCmdBuf;
  DWORD compressMode = 1;
  std::int16_t JBig_order = 0;
  std::int16_t JBig_options = 8;
  std::unique_ptr<JobOutput> output;

  // ---- settings
  ENVIRONMENT env;

  // ---- history
  std::int16_t Last_dmPaperSize = 0;
  std::int16_t Last_orientation = 0;
  PAPERFORMAT Last_curPaper;
  std::int16_t lastFeeding = 0;
  std::int16_t FirstPageOri = 1;
  DWORD fMySpool = 0;
  std::string SpoolFile;
  BYTE JobBuildEnable = 0;
  DWORD FlushJobBuildData = 0;
  std::int16_t CollateType = 0;
  std::uint64_t jobSize = 0;
  std::uint64_t byteSum = 0;
  std::int16_t BookletMode = 0;

  // ---- pipeline
  std::array<PageSlot, kThreadJBIGMaxLimit> pageSlots;
  std::array<rh5k::output::PrntPageSlot, kThreadJBIGMaxLimit> pageRecords;
  std::atomic<bool> ExitAllThread{false};
  std::thread jbigThread;
  std::atomic<bool> jbigRunning{false};
  std::atomic<DWORD> jbigNextPage{0};  // next page the JBIG step takes, in page order
  // Wakes the threads that wait for one another's pages (at most
  // kThreadPollMs apart otherwise); wakeEpoch counts the wake-ups.
  std::mutex wakeMutex;
  std::condition_variable wakeCv;
  std::uint64_t wakeEpoch = 0;  // under wakeMutex
  JobData m_JobData;
  std::atomic<DWORD> totalPages{0};
  DWORD LastDuplexOut = 0;
  // A page that could not reach the stream fails the job. The worker that
  // finds it records it; the engine's thread reports it.
  std::mutex failureMutex;
  std::string failureText;             // the first failure, for the user; under failureMutex
  std::atomic<bool> pageFailed{false};
  std::atomic<DWORD> lostImages{0};    // page images the trailer must not count
  bool failurePublished = false;       // status text written to the spooler job
  std::set<DWORD> lostStoredPages;     // spooled page images the spooler refused; engine's thread
  std::int16_t m_SUSPEND = 0;
  DWORD NUP = 1;
  DWORD NUPBorder = 0;
  DWORD NUPLayoutStyle = 1;
  std::array<SheetBuffer, kSheetRingEntries> nupRing;
  DWORD NUPWidth = 0;
  DWORD NUPHeight = 0;
  int nupRingIdx = -1;
  std::array<SheetBuffer, kSheetRingEntries> twinRing;
  int TwinBufIdx = -1;
  std::int16_t MonoType = 0;
  std::uint64_t hdcOverlay = 0;  // device context handle of escape 6001
  TyWM WM;                       // the store's entry the settings name
  std::shared_ptr<const WatermarkImage> wmImage;  // its bitmap, once made
  std::string wmFileName;

  // ---- page
  DWORD epPageCount = 0;
  DWORD PageCountBak = 0;
  DWORD pageStartCount = 0;
  PageBuffer pageImage;          // the whole-page image of the drawn page
  PageBuffer twinPageImage;      // the red drawing of a two-colour page
  DWORD pageLines = 0;           // lines of pageImage filled so far
  DWORD twinPageLines = 0;
  DWORD pageStartTick = 0;
  std::int16_t DuplexMode = 1;
  std::int16_t DuplexEnable = 0;
  DWORD ImageNumOfPage = 1;
  std::int16_t WorkPaperSize = 0;
  DWORD paperFlags = 0;          // attrib of the work paper
  std::int16_t dataOrientation = 1;
  std::int16_t feeding = 1;
  PAPERFORMAT curPaper;          // xPhy/yPhy = outXPhys/outYPhys, *Scaled = XPhys/YPhys
  std::int16_t imgScale = 1000;
  std::int16_t TextAsBlack = 0;
  std::int16_t TwinColorEnable = 0;
  BYTE TwinColorDiff = kDefaultTwinColorDiff;
  std::int16_t QualityMode = 0;
  std::int16_t FixedPaperSize = 0;

  // ---- copies
  std::int16_t cCopies = 1;
  bool epPageCollate = false;
  bool epPageReverse = false;
  DWORD FitToPage = 0;
  DWORD WMBGApply = 0;
  DWORD density = 4;
  DWORD TonerSaving = 0;
  DWORD Negative = 0;
  std::int16_t trayCode = 0;
  std::int16_t mediaCode = 0;
  DWORD resolutionCode = kDefaultResolutionCode;
  DWORD jobId = 0;

  // ---- access
  std::string SecID;
  std::string SecPassWord;       // never logged
  DWORD SecRemoveFile = 0;
  int SecLevel = 0;
  std::int16_t Accessory = 1;
  DWORD jobStartTick = 0;
  BYTE AccountingEnable = 0;
  std::string ActName;
  std::string ActPWD;            // never logged

  // ---- libraries: the optional processing libraries, loaded per document
  LoadedLibrary copyLib;
  LoadedLibrary enhanceLib;
  void* m_InitializeLib = nullptr;  // entry points of enhanceLib, null without it
  void* m_TerminateLib = nullptr;
  void* m_lThreshold = nullptr;

  // ---- paths
  std::int16_t m_PaperID = 0;    // paper of the job's first page, per job
  DWORD m_SurfaceSelect = 0;
  std::string SavePath;          // the job's spool directory, with its final '/'
  bool savePathCreated = false;  // SavePath is a directory this job made
  std::int16_t EnableThreadJBIG = 1;
  DWORD ThreadJBIGMax = kThreadJBIGMaxLimit;
  std::string iniPath;           // the shared settings and status file
  std::string SMExePath;
  std::string commonDocuments;

  // ---- identity
  DWORD endId = kPdevEndId;

  PDEV() = default;
  ~PDEV();
  PDEV(const PDEV&) = delete;
  PDEV& operator=(const PDEV&) = delete;

  // Geometry under the names the page flow uses.
  DWORD outXPhys() const { return static_cast<DWORD>(curPaper.xPhy); }
  DWORD outYPhys() const { return static_cast<DWORD>(curPaper.yPhy); }
  DWORD XPhys() const { return static_cast<DWORD>(curPaper.XPhyScaled); }
  DWORD YPhys() const { return static_cast<DWORD>(curPaper.YPhyScaled); }
  DWORD bitsPerPixel() const;
  bool is1Bit() const { return (epType & kEpTypeFormatMask) == kEpType1Bit; }
  bool jobStarted() const { return (flags & kPdevJobStarted) != 0; }
  bool twoColourQuality() const { return TwinColorEnable && QualityMode && !is1Bit(); }
  // The page records of the ring as the stream writes them.
  std::span<rh5k::output::PrntPageSlot> recordRing() {
    return std::span(pageRecords).first(ThreadJBIGMax);
  }
};

// The instance behind an engine handle, or null.
inline PDEV* AsPdev(DHPDEV dhpdev) { return static_cast<PDEV*>(dhpdev); }
