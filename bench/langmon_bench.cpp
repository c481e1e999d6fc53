// The language monitor's own cost: a whole job written through the monitor
// table the way the spooler writes it, to a USB port whose device takes
// every packet at once and answers every status query with loaded trays.
// The monitor's packet pauses and reply waits run on a clock that only
// counts, so the time measured is parsing and copying alone; "paced_s" is
// how long the pauses would make the job take on a real printer.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "foundation/paths.h"
#include "langmon/lm_entry.h"
#include "langmon/lm_state.h"
#include "platform/folders.h"
#include "platform/monitor.h"
#include "platform/spooler.h"
#include "tests/langmon/fake_port.h"
#include "tests/langmon/stream_builder.h"

namespace {

constexpr const char* kPrinter = "Bench";
constexpr const char* kRegistryPath = "software\\NordData\\Printer\\QORALM";
constexpr std::uint32_t kPageDataBytes = 64 * 1024;  // a busy text page in JBIG
constexpr std::size_t kSpoolerChunk = 16 * 1024;     // what the spooler hands over per write

std::atomic<DWORD> gNow{1000000};

long PeakRssKib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A private data root with the queue and the shared status file.
struct Setup {
  Setup() {
    char dir[] = "/tmp/rh5k-langmon-bench-XXXXXX";
    root = mkdtemp(dir);
    setenv("RH5K_ROOT", root.c_str(), 1);
    MISC_CreateUniFile(rh5k::platform::KnownFolder(rh5k::platform::Folder::CommonDocuments) + "/Tanu4k.ini");
    rh5k::platform::spool::PrinterInfo2 queue;
    queue.printerName = kPrinter;
    queue.portName = "USB001";
    rh5k::platform::spool::AddPrinter(queue);
    lmtest::FakeDevice& device = lmtest::Device();
    device.countOnly = true;  // a 1000-page job is 66 MB
    device.idleReply = lmtest::Trays(9, 9, 9).Build();
    rh5k::langmon::LM_SetClockForTesting([](DWORD ms) { gNow += ms; }, [] { return gNow.load(); });
    table = rh5k::langmon::LM_InitializePrintMonitor(kRegistryPath);
  }
  ~Setup() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  std::string root;
  rh5k::platform::mon::MonitorTable* table = nullptr;
};

Setup& Env() {
  static Setup setup;
  return setup;
}

void Feed(const rh5k::platform::mon::MonitorFunctions& f, rh5k::platform::mon::PortHandle port, const std::string& bytes) {
  for (std::size_t at = 0; at < bytes.size(); at += kSpoolerChunk) {
    const DWORD n = static_cast<DWORD>(std::min(kSpoolerChunk, bytes.size() - at));
    DWORD written = 0;
    f.pfnWritePort(port, reinterpret_cast<const BYTE*>(bytes.data() + at), n, &written);
    if (written != n) std::abort();  // a device that takes everything never makes the monitor hold back
  }
}

void BM_MonitorJob(benchmark::State& state) {
  Setup& env = Env();
  const auto pages = static_cast<std::size_t>(state.range(0));
  const rh5k::platform::mon::MonitorFunctions& f = env.table->functions;
  rh5k::platform::mon::MonitorFunctions device = lmtest::FakeTable();
  rh5k::platform::mon::PortHandle port = nullptr;
  if (!f.pfnOpenPortEx("USB001", kPrinter, &port, &device)) {
    state.SkipWithError("the monitor did not open the port");
    return;
  }
  rh5k::platform::spool::PrinterHandle queue;
  rh5k::platform::spool::OpenPrinter(kPrinter, queue);
  const std::string header = lmtest::Header();
  const std::string page = lmtest::Page(kPageDataBytes);
  const std::string trailer = lmtest::Trailer();
  std::uint64_t jobBytes = 0;
  DWORD pacedMs = 0;
  for (auto _ : state) {
    rh5k::platform::spool::DocInfo1 doc;
    doc.docName = "bench";
    const DWORD jobId = rh5k::platform::spool::StartDocPrinter(queue, doc);
    rh5k::platform::spool::EndDocPrinter(queue);
    const DWORD start = gNow;
    lmtest::Device().bytesWritten = 0;
    f.pfnStartDocPort(port, kPrinter, jobId, 1, &doc);
    Feed(f, port, header);
    for (std::size_t i = 0; i < pages; ++i) Feed(f, port, page);
    Feed(f, port, trailer);
    f.pfnEndDocPort(port);
    pacedMs = gNow - start;
    jobBytes = lmtest::Device().bytesWritten;
  }
  f.pfnClosePort(port);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * jobBytes));
  state.counters["paced_s"] = pacedMs / 1000.0;
  state.counters["paced_KB/s"] = pacedMs ? jobBytes / 1.024 / pacedMs : 0;
  state.counters["peak_rss_MB"] = PeakRssKib() / 1024.0;
}

}  // namespace

// Peak memory must not follow the job's size: compare the two rows.
BENCHMARK(BM_MonitorJob)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(2);
