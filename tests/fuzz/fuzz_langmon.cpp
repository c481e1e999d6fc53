// Any bytes as a spooler stream for the monitor and as a printer's status
// reply. The stream goes through the monitor's own table, as the spooler
// calls it, to a USB port whose device answers every status query with the
// reply: what reaches the device must be the stream's bytes in order (plus
// the monitor's status queries and commands of its own), and the monitor
// must never stall. The reply is also evaluated in every state: it must stay
// inside the reply and keep its list within bounds. Input: two bytes giving
// the stream length (little endian), the stream, then the reply; the stream
// is fed in chunks whose sizes come from its own bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/paths.h"
#include "langmon/lm_constants.h"
#include "langmon/lm_entry.h"
#include "langmon/lm_state.h"
#include "langmon/lm_status.h"
#include "platform/folders.h"
#include "platform/spooler.h"

namespace {

[[noreturn]] void Violated(const char* what, int line) {
  std::fprintf(stderr, "fuzz_langmon: line %d: %s\n", line, what);
  std::abort();
}
#define Check(ok) ((ok) ? void() : Violated(#ok, __LINE__))


constexpr std::size_t kReplyBytes = 512;
constexpr std::size_t kChunkSpread = 97;
// A printer whose reply always holds the page back is given up on after this
// many queries: the job is deleted, as a user would.
constexpr int kMaxReads = 64;
constexpr const char* kPrinter = "Fuzz";
constexpr const char* kPort = "USB001";
constexpr const char* kMemoryFolder = "/dev/shm";

// The device: what it got, and the reply it answers with.
struct Device {
  std::span<const std::uint8_t> stream;
  std::vector<std::uint8_t> reply;
  std::size_t matched = 0;  // stream bytes that reached the device in order
  int reads = 0;
  DWORD jobId = 0;
  // The queue-length note is UEL, its line, UEL: a lone UEL is known for
  // what it is only by the write after it.
  bool uelPending = false;
  bool afterNoteLine = false;
} g_device;

bool Is(std::string_view what, const BYTE* data, std::size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size) == what;
}

bool MatchStream(const BYTE* data, std::size_t size) {
  Device& d = g_device;
  const std::span<const std::uint8_t> rest = d.stream.subspan(d.matched);
  if (size > rest.size() || !std::equal(data, data + size, rest.begin())) return false;
  d.matched += size;
  return true;
}

void SettleUel() {
  Device& d = g_device;
  if (!d.uelPending) return;
  d.uelPending = false;
  Check(MatchStream(reinterpret_cast<const BYTE*>(rh5k::wire::kUel.data()), rh5k::wire::kUel.size()));
}

BOOL DeviceOpen(const char*, rh5k::platform::mon::PortHandle* handle) {
  *handle = &g_device;
  return TRUE;
}
BOOL DeviceStartDoc(rh5k::platform::mon::PortHandle, const char*, DWORD, DWORD, const void*) { return TRUE; }
BOOL DeviceWrite(rh5k::platform::mon::PortHandle, const BYTE* data, DWORD size, DWORD* written) {
  Device& d = g_device;
  *written = size;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (text.starts_with("@PJL SET SPOOLERJOB = ")) {
    Check(d.uelPending);
    d.uelPending = false;
    d.afterNoteLine = true;
    return TRUE;
  }
  if (Is(rh5k::wire::kUel, data, size)) {
    if (d.afterNoteLine) {
      d.afterNoteLine = false;
      return TRUE;
    }
    SettleUel();
    d.uelPending = true;
    return TRUE;
  }
  SettleUel();
  d.afterNoteLine = false;
  // Not the stream's next bytes: only what the monitor sends of its own.
  Check(MatchStream(data, size) || Is(rh5k::wire::kStatusQuery, data, size) ||
        Is(rh5k::wire::kCancelSequence, data, size) || Is(rh5k::wire::kEndSequence, data, size));
  return TRUE;
}
BOOL DeviceRead(rh5k::platform::mon::PortHandle, BYTE* buffer, DWORD size, DWORD* read) {
  Device& d = g_device;
  if (++d.reads == kMaxReads)
    rh5k::platform::spool::SetJobCommand(rh5k::platform::spool::PrinterHandle{}, d.jobId, rh5k::platform::spool::JobCommand::Delete);
  const std::size_t n = std::min<std::size_t>(size, d.reply.size());
  std::copy_n(d.reply.begin(), n, buffer);
  *read = static_cast<DWORD>(n);
  return TRUE;
}
BOOL DeviceEndDoc(rh5k::platform::mon::PortHandle) { return TRUE; }
BOOL DeviceClose(rh5k::platform::mon::PortHandle) { return TRUE; }

// A data root of its own with one printer, made once.
const rh5k::platform::mon::MonitorTable* Monitor() {
  static const rh5k::platform::mon::MonitorTable* table = [] {
    // Every exchange write is synced: memory-backed files keep runs fast.
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::is_directory(kMemoryFolder, ec)
                                           ? std::filesystem::path(kMemoryFolder)
                                           : std::filesystem::temp_directory_path();
    std::string root = (base / "fuzz_langmon.XXXXXX").string();
    Check(::mkdtemp(root.data()) != nullptr);
    ::setenv("RH5K_ROOT", root.c_str(), 1);
    static const std::string kept = root;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(kept, ec);
    });
    MISC_CreateUniFile(MISC_SharedSettingsPath());
    rh5k::platform::spool::PrinterInfo2 queue;
    queue.printerName = kPrinter;
    queue.portName = kPort;
    Check(rh5k::platform::spool::AddPrinter(queue));
    return rh5k::langmon::LM_InitializePrintMonitor("software\\Fuzz\\QORALM");
  }();
  return table;
}

void FeedStream(std::span<const std::uint8_t> stream, std::span<const std::uint8_t> reply) {
  const rh5k::platform::mon::MonitorTable* table = Monitor();
  Check(table != nullptr);
  rh5k::platform::spool::PrinterHandle printer;
  Check(rh5k::platform::spool::OpenPrinter(kPrinter, printer));
  const DWORD jobId = rh5k::platform::spool::StartDocPrinter(printer, rh5k::platform::spool::DocInfo1{});
  Check(jobId != 0);
  g_device = Device{stream, {reply.begin(), reply.end()}, 0, 0, jobId};

  rh5k::platform::mon::MonitorFunctions device{};
  device.pfnOpenPort = DeviceOpen;
  device.pfnStartDocPort = DeviceStartDoc;
  device.pfnWritePort = DeviceWrite;
  device.pfnReadPort = DeviceRead;
  device.pfnEndDocPort = DeviceEndDoc;
  device.pfnClosePort = DeviceClose;
  const auto& lm = table->functions;
  rh5k::platform::mon::PortHandle port = nullptr;
  Check(lm.pfnOpenPortEx(kPort, kPrinter, &port, &device));
  const rh5k::platform::spool::DocInfo1 doc;
  Check(lm.pfnStartDocPort(port, kPrinter, jobId, 1, &doc));
  std::size_t fed = 0;
  int idle = 0;
  while (fed < stream.size()) {
    const std::size_t chunk = std::min<std::size_t>(1 + stream[fed] % kChunkSpread, stream.size() - fed);
    DWORD taken = 0;
    Check(lm.pfnWritePort(port, stream.data() + fed, static_cast<DWORD>(chunk), &taken));
    Check(taken <= chunk);
    fed += taken;
    // The buffer is far larger than any input: it always takes something.
    Check(taken > 0 || ++idle < 2);
  }
  Check(lm.pfnEndDocPort(port));
  Check(lm.pfnClosePort(port));
  SettleUel();
  rh5k::platform::spool::EndDocPrinter(printer);
  rh5k::platform::spool::DeleteJob(jobId);
}

void EvaluateReply(std::span<const std::uint8_t> reply) {
  rh5k::langmon::StatusState st;
  rh5k::langmon::StreamState s;
  s.paperId = reply.empty() ? 0 : reply[0];
  s.curTray = reply.size() > 1 ? reply[1] : 0;
  s.autoSelect = reply.size() > 2 && (reply[2] & 1);
  s.jobName = "user:doc";
  for (int state : {rh5k::langmon::kStartJobCmd, rh5k::langmon::kRasterImageCmd, rh5k::langmon::kRasterImageDataCmd,
                    rh5k::langmon::kEndJobCmd, rh5k::langmon::kCapabilityCmd}) {
    s.state = state;
    std::string text;
    const int count = rh5k::langmon::LM_ParseStatus(st, s, reply, text);
    Check(count >= 0);
    Check(text.size() <= 259);
    Check(st.trayCount <= 6);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  rh5k::langmon::LM_SetClockForTesting([](DWORD) {}, [] { return DWORD{0}; });
  if (size < 2) return 0;
  const std::size_t streamLen = std::min<std::size_t>(data[0] | data[1] << 8, size - 2);
  const std::span<const std::uint8_t> rest(data + 2, size - 2);
  const auto reply = rest.subspan(streamLen);
  const auto firstReply = reply.subspan(0, std::min(reply.size(), kReplyBytes));
  FeedStream(rest.subspan(0, streamLen), firstReply);
  EvaluateReply(firstReply);
  return 0;
}
