/*
 * Runs a print job from document to spooled data, playing the part of the graphics engine towards
 * the printer driver. RunPrintJob opens the document, loads the driver, opens the queue, enables a
 * driver instance, and then starts the spooler job and the driver's document. PageDrawer takes the
 * pages through the driver's surface band by band or whole, and a page with other paper moves the
 * job to a new instance. Once the job is open, errors set a status instead of returning, so the
 * driver and the spooler are both told of the end.
 */
#include "hosts/print/print_job.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

#include "hosts/engine/eng.h"
#include "hosts/print/driver_library.h"
#include "hosts/print/paper_match.h"
#include "platform/spooler.h"
#include "settings/utf.h"

namespace rh5k::print {

using documents::BandTarget;
using documents::DriverHooks;
using documents::OpenDocumentSource;
using documents::PageSource;

// Opens the queue, creating it on the default port when it cannot be opened. An "already exists"
// answer from AddPrinter is accepted, as another process may have created the queue since the
// first attempt; the second open then decides.
bool EnsurePrinter(const std::string& name, rh5k::platform::spool::PrinterHandle& handle, std::string& error) {
  if (rh5k::platform::spool::OpenPrinter(name, handle)) return true;
  rh5k::platform::spool::AddPlainPort(kDefaultPort);
  rh5k::platform::spool::PrinterInfo2 info;
  info.printerName = name;
  info.portName = kDefaultPort;
  info.driverName = "rh5k";
  if (!rh5k::platform::spool::AddPrinter(info) && rh5k::platform::GetLastError() != rh5k::platform::kErrorAlreadyExists) {
    error = "cannot create the print queue '" + name + "' (error " +
            std::to_string(rh5k::platform::GetLastError()) + ")";
    return false;
  }
  if (!rh5k::platform::spool::OpenPrinter(name, handle)) {
    error = "cannot open the print queue '" + name + "'";
    return false;
  }
  return true;
}

namespace {


// The entry points the engine calls, looked up once.
struct DriverCalls {
  PFN_DrvEnablePDEV enablePdev = nullptr;
  PFN_DrvCompletePDEV completePdev = nullptr;
  PFN_DrvDisablePDEV disablePdev = nullptr;
  PFN_DrvEnableSurface enableSurface = nullptr;
  PFN_DrvDisableSurface disableSurface = nullptr;
  PFN_DrvResetPDEV resetPdev = nullptr;
  PFN_DrvStartDoc startDoc = nullptr;
  PFN_DrvEndDoc endDoc = nullptr;
  PFN_DrvStartPage startPage = nullptr;
  PFN_DrvSendPage sendPage = nullptr;
  PFN_DrvStartBanding startBanding = nullptr;
  PFN_DrvNextBand nextBand = nullptr;
  PFN_DrvRealizeBrush realizeBrush = nullptr;
  DriverHooks hooks;

  // Looks up the whole set and returns false if one entry is missing. The code below calls these
  // pointers without testing them, so a table that failed to load must not be used.
  bool Load(const DriverLibrary& lib) {
    enablePdev = lib.Entry<PFN_DrvEnablePDEV>(INDEX_DrvEnablePDEV);
    completePdev = lib.Entry<PFN_DrvCompletePDEV>(INDEX_DrvCompletePDEV);
    disablePdev = lib.Entry<PFN_DrvDisablePDEV>(INDEX_DrvDisablePDEV);
    enableSurface = lib.Entry<PFN_DrvEnableSurface>(INDEX_DrvEnableSurface);
    disableSurface = lib.Entry<PFN_DrvDisableSurface>(INDEX_DrvDisableSurface);
    resetPdev = lib.Entry<PFN_DrvResetPDEV>(INDEX_DrvResetPDEV);
    startDoc = lib.Entry<PFN_DrvStartDoc>(INDEX_DrvStartDoc);
    endDoc = lib.Entry<PFN_DrvEndDoc>(INDEX_DrvEndDoc);
    startPage = lib.Entry<PFN_DrvStartPage>(INDEX_DrvStartPage);
    sendPage = lib.Entry<PFN_DrvSendPage>(INDEX_DrvSendPage);
    startBanding = lib.Entry<PFN_DrvStartBanding>(INDEX_DrvStartBanding);
    nextBand = lib.Entry<PFN_DrvNextBand>(INDEX_DrvNextBand);
    realizeBrush = lib.Entry<PFN_DrvRealizeBrush>(INDEX_DrvRealizeBrush);
    hooks.copyBits = lib.Entry<PFN_DrvCopyBits>(INDEX_DrvCopyBits);
    hooks.bitBlt = lib.Entry<PFN_DrvBitBlt>(INDEX_DrvBitBlt);
    hooks.stretchBlt = lib.Entry<PFN_DrvStretchBlt>(INDEX_DrvStretchBlt);
    hooks.fillPath = lib.Entry<PFN_DrvFillPath>(INDEX_DrvFillPath);
    hooks.strokePath = lib.Entry<PFN_DrvStrokePath>(INDEX_DrvStrokePath);
    hooks.textOut = lib.Entry<PFN_DrvTextOut>(INDEX_DrvTextOut);
    hooks.gradientFill = lib.Entry<PFN_DrvGradientFill>(INDEX_DrvGradientFill);
    return enablePdev && completePdev && disablePdev && enableSurface && disableSurface &&
           resetPdev && startDoc && endDoc && startPage && sendPage && startBanding && nextBand &&
           realizeBrush && hooks.copyBits && hooks.bitBlt && hooks.stretchBlt && hooks.fillPath &&
           hooks.strokePath && hooks.textOut && hooks.gradientFill;
  }
};

// One driver instance with its device surface: what a device context of a
// desktop system holds. Disabling releases it in the engine's order.
class Instance {
 public:
  // Without `surface`, EnableSurface is called later.
  static std::unique_ptr<Instance> Enable(const DriverCalls& calls, const ENVIRONMENT& record,
                                          rh5k::platform::spool::PrinterHandle& printer, std::string& error,
                                          bool surface = true) {
    // Owned from the start: an early return below destroys the instance, and the destructor undoes
    // just the steps that were reached.
    auto inst = std::unique_ptr<Instance>(new Instance(calls));
    if (!inst->device_.get()) {
      error = "out of memory";
      return nullptr;
    }
    // Remembered so that RunPrintJob can tell whether a later page needs another instance.
    inst->paper_ = RecordPaper(record);
    std::u16string deviceName = rh5k::settings::utf::Utf8ToUtf16(printer.printerName);
    // The driver reads the settings record here and fills in the device capabilities, which later
    // give the page its printable size and offset.
    inst->pdev_ = calls.enablePdev(record.bytes().data(), nullptr, 0, nullptr, sizeof(GDIINFO),
                                   reinterpret_cast<ULONG*>(&inst->gdi_), sizeof(DEVINFO),
                                   &inst->devInfo_, inst->device_.get(), deviceName.c_str(),
                                   &printer);
    if (!inst->pdev_) {
      error = "the driver refused the settings (error " + std::to_string(EngGetLastError()) + ")";
      return nullptr;
    }
    // The engine's device learns the driver's handle and capabilities before DrvCompletePDEV gives
    // that device to the driver.
    engine::SetDeviceInstance(inst->device_.get(), inst->pdev_, inst->gdi_, inst->devInfo_);
    // Brushes drawn on the device are realised by the driver.
    engine::SetDeviceRealizeBrush(inst->device_.get(), calls.realizeBrush);
    calls.completePdev(inst->pdev_, inst->device_.get());
    if (surface && !inst->EnableSurface(error)) return nullptr;
    return inst;
  }

  bool EnableSurface(std::string& error) {
    surface_ = calls_.enableSurface(pdev_);
    // Both steps must succeed. If only the lock fails, surface_ stays set and the destructor still
    // has the driver release its surface.
    if (!surface_ || !(so_ = EngLockSurface(surface_))) {
      error = "the driver could not set up its drawing surface (error " + std::to_string(EngGetLastError()) + ")";
      return false;
    }
    return true;
  }

  ~Instance() {
    // Taken down in the reverse order of setting up: the lock, the surface, then the device.
    // Members still null stand for steps that never happened.
    if (so_) EngUnlockSurface(so_);
    if (surface_) calls_.disableSurface(pdev_);
    if (pdev_) calls_.disablePdev(pdev_);
  }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  DHPDEV pdev() const { return pdev_; }
  SURFOBJ* surface() const { return so_; }
  const GDIINFO& caps() const { return gdi_; }
  const PagePaper& paper() const { return paper_; }
  // Needs a locked surface, so EnableSurface must have succeeded before this is asked.
  bool banding() const { return (so_->fjBitmap & BMF_BANDING) != 0; }

 private:
  explicit Instance(const DriverCalls& calls) : calls_(calls) {}

  // A reference, not a copy: the call table must outlive the instances made from it.
  const DriverCalls& calls_;
  engine::Device device_;
  DHPDEV pdev_ = nullptr;
  HSURF surface_ = nullptr;
  SURFOBJ* so_ = nullptr;
  GDIINFO gdi_{};
  DEVINFO devInfo_{};
  PagePaper paper_;
};

std::uint64_t FileSize(const std::string& path) {
  // A size that cannot be read is reported as 0 and does not disturb the job.
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : size;
}

bool JobDeleting(const rh5k::platform::spool::PrinterHandle& printer, DWORD jobId) {
  rh5k::platform::spool::JobInfo1 info;
  // A job that can no longer be queried is not taken for a cancelled one.
  return rh5k::platform::spool::GetJob1(printer, jobId, info) &&
         (info.status & rh5k::platform::spool::kJobStatusDeleting) != 0;
}

// What the driver told the spooler job about a failure (a page it could not
// write names itself and the cause); the fallback when it said nothing.
std::string DriverFailure(const rh5k::platform::spool::PrinterHandle& printer, DWORD jobId,
                          const std::string& fallback) {
  rh5k::platform::spool::JobInfo1 info;
  if (jobId != 0 && rh5k::platform::spool::GetJob1(printer, jobId, info) && !info.statusText.empty())
    return info.statusText;
  return fallback;
}

// Draws the bands of one page into the instance's surface, the way the
// engine plays an application's drawing into each band.
class PageDrawer {
 public:
  PageDrawer(const DriverCalls& calls, PageSource& source) : calls_(calls), source_(source) {}

  // False with a message when the page cannot be rendered or the driver
  // refuses a band; driverFailed tells which.
  bool DrawPage(Instance& inst, int pageIndex, std::string& error, bool& driverFailed) {
    // Stays false when the source fails in DrawBand, which lets the caller blame the document and
    // not the driver.
    driverFailed = false;
    SURFOBJ* so = inst.surface();
    if (!calls_.startPage(so)) {
      driverFailed = true;
      error = "the driver could not start page " + std::to_string(pageIndex + 1);
      return false;
    }
    POINTL origin{};
    if (inst.banding()) {
      if (!calls_.startBanding(so, &origin)) {
        driverFailed = true;
        error = "the driver could not start the bands of page " + std::to_string(pageIndex + 1);
        return false;
      }
      // The driver steers this loop: DrvNextBand finishes the band just drawn and writes the
      // origin of the next one, or a negative origin after the last.
      while (origin.x >= 0 && origin.y >= 0) {
        if (!DrawBand(inst, pageIndex, origin, error)) return false;
        if (!calls_.nextBand(so, &origin)) {
          driverFailed = true;
          error = "the driver failed on page " + std::to_string(pageIndex + 1);
          return false;
        }
      }
      return true;
    }
    // Without banding the surface takes the page in one go from origin 0,0, and DrvSendPage ends
    // it in place of DrvNextBand.
    if (!DrawBand(inst, pageIndex, origin, error)) return false;
    if (!calls_.sendPage(so)) {
      driverFailed = true;
      error = "the driver failed on page " + std::to_string(pageIndex + 1);
      return false;
    }
    return true;
  }

 private:
  bool DrawBand(Instance& inst, int pageIndex, POINTL origin, std::string& error) {
    SURFOBJ* so = inst.surface();
    const GDIINFO& caps = inst.caps();
    // Cuts the band at the edge of the printable area. With a surface 1000 lines high and 3300
    // printable lines, the band at y = 3000 is only 300 lines high.
    const LONG width = std::min<LONG>(so->sizlBitmap.cx, static_cast<LONG>(caps.ulHorzRes) - origin.x);
    const LONG height =
        std::min<LONG>(so->sizlBitmap.cy, static_cast<LONG>(caps.ulVertRes) - origin.y);
    // A band wholly outside the printable area has nothing to draw and counts as done, so the
    // driver is still asked for the next one.
    if (width <= 0 || height <= 0) return true;
    // The origin handed on is measured from the paper's edge: with a physical offset of 100, a
    // band at y = 3000 starts at 3100.
    const BandTarget band{calls_.hooks, so, caps,
                          POINTL{caps.ptlPhysOffset.x + origin.x, caps.ptlPhysOffset.y + origin.y},
                          width, height};
    return source_.DrawBand(band, pageIndex, error);
  }

  const DriverCalls& calls_;
  PageSource& source_;
};

// poppler allocates a band-sized bitmap and an image for every strip it
// draws and frees both afterwards. Above glibc's mmap threshold each one is
// mapped afresh, faulted in and cleared by the kernel a page at a time; kept
// on the heap they are reused from strip to strip.
constexpr int kStripMmapThreshold = 32 << 20;  // glibc's largest
// Up to 64 MiB of free memory may stay at the top of the heap before glibc returns it to the
// system; a lower limit could give the buffers back between strips.
constexpr int kStripTrimThreshold = 64 << 20;

void KeepStripBuffersOnHeap() {
  static std::once_flag once;
  // The settings hold for the whole process, so once is enough however many jobs it runs.
  std::call_once(once, [] {
    mallopt(M_MMAP_THRESHOLD, kStripMmapThreshold);
    mallopt(M_TRIM_THRESHOLD, kStripTrimThreshold);
  });
}

}  // namespace

PrintResult RunPrintJob(const PrintRequest& request) {
  const auto started = std::chrono::steady_clock::now();
  KeepStripBuffersOnHeap();
  PrintResult result;
  auto finish = [&](PrintStatus status) {
    result.status = status;
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return result;
  };

  std::string error;
  // Pages supplied by the caller take precedence; the document path is opened only without them.
  std::shared_ptr<PageSource> document = request.pages;
  if (!document) document = OpenDocumentSource(request.document, error);
  if (!document) {
    result.error = error;
    return finish(PrintStatus::BadInput);
  }
  result.pagesInDocument = document->PageCount();
  if (result.pagesInDocument == 0) {
    result.error = (request.pages ? request.documentName : request.document.string()) +
                   ": the document has no pages";
    return finish(PrintStatus::BadInput);
  }

  const std::string driverPath =
      request.driverPath.empty() ? DefaultDriverPath() : request.driverPath;
  // Driver, call table and printer handle are declared before the instance, so on an early return
  // the instance is destroyed first, while the driver is still loaded.
  auto driver = DriverLibrary::Load(driverPath, result.error);
  if (!driver) return finish(PrintStatus::Failed);
  DriverCalls calls;
  if (!calls.Load(*driver)) {
    result.error = "the driver " + driverPath + " lacks entry points of the engine's table";
    return finish(PrintStatus::Failed);
  }

  rh5k::platform::spool::PrinterHandle printer;
  if (!EnsurePrinter(request.printerName, printer, result.error)) return finish(PrintStatus::Failed);

  auto recordFor = [&](int pageIndex) {
    // Starts from the request's settings for each page, so the paper of one page does not carry
    // over to the next. When paper is not taken from the document, all pages get the same record
    // and the instance is never changed.
    ENVIRONMENT record = request.settings;
    record.SetText(rh5k::settings::fld::dmDeviceName, request.printerName);
    if (request.paperFromDocument)
      ApplyPagePaper(record, PaperForPage(document->Page(pageIndex)));
    return record;
  };

  // Enabled for the first page before a spooler job exists, so refused settings leave no job
  // behind.
  auto inst = Instance::Enable(calls, recordFor(0), printer, result.error);
  if (!inst) return finish(PrintStatus::Failed);

  rh5k::platform::spool::DocInfo1 doc;
  doc.docName =
      request.documentName.empty() ? request.document.filename().string() : request.documentName;
  // From here on the code does not return early: EndDocPrinter at the end has to close the job.
  result.jobId = rh5k::platform::spool::StartDocPrinter(printer, doc);
  if (result.jobId == 0) {
    result.error = "the spooler could not open a job (error " +
                   std::to_string(rh5k::platform::GetLastError()) + ")";
    return finish(PrintStatus::Failed);
  }
  result.dataPath = rh5k::platform::spool::JobDataPath(result.jobId);

  std::u16string docName = rh5k::settings::utf::Utf8ToUtf16(doc.docName);
  PrintStatus status = PrintStatus::Ok;
  // If this fails, the page loop and DrvEndDoc are both skipped, but the instance and the spooler
  // job are still closed below.
  bool started_doc = calls.startDoc(inst->surface(), docName.c_str(), result.jobId);
  if (!started_doc) {
    result.error = DriverFailure(printer, result.jobId,
                                 "the driver could not start the document (error " +
                                     std::to_string(EngGetLastError()) + ")");
    status = PrintStatus::Failed;
  }

  PageDrawer drawer(calls, *document);
  for (int page = 0; started_doc && page < result.pagesInDocument; ++page) {
    ENVIRONMENT record = recordFor(page);
    // Never true for page 0, whose record enabled the first instance. A portrait page followed by
    // a landscape one of the same size does differ, since orientation is part of the comparison.
    if (RecordPaper(record) != inst->paper()) {
      // A page of another size or orientation: a new instance takes the job
      // over. Its surface comes after the old one is gone, so the band and
      // page buffers the old one frees serve it, rather than two instances'
      // buffers being held at once.
      auto next = Instance::Enable(calls, record, printer, result.error, /*surface=*/false);
      // DrvResetPDEV needs both devices alive, as it lets the driver carry the state of the
      // running job from the old one to the new. If it fails, the old instance stays current and
      // is the one that ends the document.
      if (!next || !calls.resetPdev(inst->pdev(), next->pdev())) {
        if (next) result.error = "the driver could not change the paper for page " +
                                 std::to_string(page + 1);
        status = PrintStatus::Failed;
        break;
      }
      // The assignment destroys the old instance, and with it the old surface and device, before
      // the next line asks for a new surface.
      inst = std::move(next);
      if (!inst->EnableSurface(result.error)) {
        result.error = DriverFailure(printer, result.jobId, result.error);
        status = PrintStatus::Failed;
        break;
      }
    }
    bool driverFailed = false;
    if (!drawer.DrawPage(*inst, page, result.error, driverFailed)) {
      // The message of a document failure is kept as it is; for a driver failure the text the
      // driver left on the job is preferred.
      status = driverFailed ? PrintStatus::Failed : PrintStatus::BadInput;
      if (driverFailed) result.error = DriverFailure(printer, result.jobId, result.error);
      break;
    }
    ++result.pagesDrawn;
    // Reported after the page is complete, with the size the job's data has reached so far.
    if (request.progress)
      request.progress({page + 1, result.pagesInDocument, FileSize(result.dataPath)});
  }

  // A driver that stops because of a cancel is not a failure.
  if (JobDeleting(printer, result.jobId) || EngCheckAbort(inst->surface())) {
    // Checked before the document is ended, so a cancel replaces an earlier status and DrvEndDoc
    // is told to abort.
    status = PrintStatus::Cancelled;
    result.error = "the job was cancelled";
  }
  // A started document is ended whatever became of its pages, with ED_ABORTDOC unless all went
  // well. A failure to end it matters only for a job that was fine until then; otherwise the first
  // error is kept.
  if (started_doc &&
      !calls.endDoc(inst->surface(), status == PrintStatus::Ok ? 0 : ED_ABORTDOC) &&
      status == PrintStatus::Ok) {
    result.error = DriverFailure(printer, result.jobId, "the driver could not finish the document");
    status = PrintStatus::Failed;
  }
  // The instance was enabled on this printer handle, so it is released while the job is still
  // open.
  inst.reset();
  rh5k::platform::spool::EndDocPrinter(printer);
  // Measured after the job is closed, and for failed or cancelled jobs too; it is 0 if the data
  // file is gone by then.
  result.bytes = FileSize(result.dataPath);
  return finish(status);
}

}  // namespace rh5k::print
