// The language monitor's state: one instance per process, since the spooler
// loads the library once and lets one document through at a time.
#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "langmon/lm_constants.h"
#include "platform/file_handle.h"
#include "platform/monitor.h"
#include "platform/spooler.h"
#include "platform/types.h"

namespace rh5k::langmon {

// The stream collected from the spooler and where its parsing stands.
struct StreamState {
  std::vector<BYTE> buffer;     // kStreamBufferSize while a document runs
  std::size_t fill = 0;         // g_cpbIndex
  std::size_t pending = 0;      // g_pIndex: bytes at the front cleared as one piece
  std::size_t pageDataLen = 0;  // g_PageDataLen: bytes of the page still to go
  int state = kStateNone;
  unsigned seen = 0;
  DWORD pageCount = 0;
  BYTE paperId = 0;
  BYTE curTray = 0;
  bool duplex = false;
  bool autoSelect = false;
  bool storeJob = false;
  std::string jobName;  // JOBNAME of the header, UTF-8
  bool jobFinished = false;
  bool noteWritten = false;  // queue-length note of the current job sent
  bool discarding = false;   // input can never be sent: accept and drop it
  bool writeFailed = false;  // a packet failed: ask the printer before the next one
};

// What the printer told us; tray tables and firmware choice outlive jobs.
struct StatusState {
  std::array<int, kTrayTableSize> trayPaper{};
  std::array<int, kTrayTableSize> trayQuantity{};
  std::array<int, kTrayTableSize> trayOpen{};
  int trayCount = 0;
  int firmwareTray = rh5k::wire::kNoFirmwareTray;
  int firmwarePaper = rh5k::wire::kNoFirmwarePaper;
  bool printerCancel = false;
  bool renamed = false;
  bool renameSeen = false;
  std::string secJobName;  // g_Sec_JobName: the printer's name of a renamed stored job
  bool mismatchRunning = false;
  DWORD mismatchStart = 0;
  unsigned failedQueries = 0;
  bool replyOwed = false;  // a query went unanswered: its reply may still come
};

// A started document on a port.
struct LmJob {
  rh5k::platform::spool::PrinterHandle printer;
  std::string printerName;
  DWORD jobId = 0;
  DWORD flags = 0;
};

// An auto-reset event that starts signalled.
class AutoResetEvent {
 public:
  void Set();
  void Wait();

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool signalled_ = true;
};

// One opened port.
struct LmPort {
  DWORD signature = kPortSignature;
  std::string name;
  DWORD flags = 0;
  rh5k::platform::mon::PortHandle monitorHandle = nullptr;
  rh5k::platform::mon::MonitorFunctions monitor{};
  AutoResetEvent startEndEvent;
  std::list<std::unique_ptr<LmJob>> jobs;  // newest first
};

struct Monitor {
  std::string statusFile;  // Tanu4k.ini
  DWORD osCode = 0;
  int portType = kPortOther;
  bool simulate = false;
  std::atomic<bool> jobInProgress{false};
  std::string printerName;
  DWORD jobId = 0;
  StreamState stream;
  StatusState status;
  std::string lastStatusSent;
  rh5k::platform::File capture;
  std::mutex lock;                            // guards ports and their job lists
  std::list<std::unique_ptr<LmPort>> ports;  // newest first
};

Monitor& Instance();

// Waits and the clock go through here, so tests can run without real pauses.
void LM_Sleep(DWORD milliseconds);
DWORD LM_Tick();
void LM_SetClockForTesting(std::function<void(DWORD)> sleep, std::function<DWORD()> tick);
// Clears every document, port and status value (tests only).
void LM_ResetForTesting();

}  // namespace rh5k::langmon
