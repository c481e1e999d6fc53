// One connection as the printer lives it: takes the job stream piece by
// piece, answers status queries from its state, lets the script's faults
// strike and clear, holds page data while a fault holds, and hands every job
// it ends to a sink. Time comes from the caller, so every step is testable.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/emulator/fault_script.h"
#include "tools/emulator/stream_parser.h"

namespace rh5k::emulator {

using Clock = std::chrono::steady_clock;

// Read this much at a time normally; while a fault holds, only enough for a
// status query, so that page data stays in the host's socket.
inline constexpr std::size_t kReadChunkBytes = 64 * 1024;
inline constexpr std::size_t kHoldReadBytes = kStatusQuery.size();

enum class JobEnding { kComplete, kHostCancel, kPrinterCancel, kBroken, kIncomplete };

struct FinishedJob {
  std::vector<std::uint8_t> bytes;  // header, page records, trailer as received
  bool hadHeader = false;
  JobEnding ending = JobEnding::kComplete;
  std::string brokenWhy;         // kBroken, kIncomplete
  std::size_t brokenOffset = 0;  // in the connection
  std::size_t pagesPrinted = 0;  // page records before a printer cancel; others are dropped
  std::size_t pagesReceived = 0;
  std::size_t queries = 0;          // status queries answered since the previous job
  std::vector<std::string> faults;  // script lines that struck, with how they ended
  std::vector<std::string> notes;   // other PJL the host sent (queue length, ...)
  std::vector<std::string> hostFaults;  // what the host did that a printer objects to
  // The header of the job that came next on the connection, if one did: a
  // document may go on in a second job (manual two-sided printing).
  std::vector<std::uint8_t> nextHeader;
};

class JobSink {
 public:
  virtual ~JobSink() = default;
  virtual void JobDone(FinishedJob job) = 0;
};

class Session {
 public:
  Session(const Script& script, JobSink& sink, Clock::time_point start);

  // On the USB port the host asks for the status before the job header,
  // each page (but the odd pages of a duplex job that is not stored) and
  // the job end; a piece without its query is noted on the job.
  void ExpectQueries() { expectQueries_ = true; }

  void Receive(std::span<const std::uint8_t> bytes, Clock::time_point now);
  // The host closed its side: what is left is taken, up to a held page.
  void Close(Clock::time_point now);
  // Lets time pass: faults clear or strike.
  void Process(Clock::time_point now);

  // Reply bytes to send to the host.
  std::vector<std::uint8_t> TakeOutput();
  // How many bytes may be read now; 0 while a page is held.
  std::size_t ReadAllowance() const;
  // When a timed fault next changes, if one will.
  std::optional<Clock::time_point> Deadline() const;
  // The connection is done with (it ended, or broke).
  bool Over() const { return over_; }
  bool Holding() const { return held_; }
  // The state the next status reply reports.
  PrinterState State() const;

 private:
  enum class Phase { kWaiting, kActive, kOver };
  struct Live {
    Fault fault;
    Phase phase = Phase::kWaiting;
    Clock::time_point since{};
    std::string outcome;
  };

  void UpdateFaults(Clock::time_point now);
  bool PageHeld();
  void Handle(const Event& e, Clock::time_point now);
  void OpenJob();
  void EndJob(JobEnding ending, std::string why = {}, std::size_t offset = 0);
  void Flush();
  void CheckQueried(std::string_view piece, bool needed);
  bool InJob() const { return job_.has_value(); }

  StreamParser parser_;
  JobSink& sink_;
  PrinterState base_;
  std::vector<Live> faults_;
  std::vector<std::uint8_t> output_;
  std::optional<FinishedJob> job_;       // the job being received
  std::optional<FinishedJob> finished_;  // ended, waiting for notes that follow it
  std::vector<std::size_t> jobFaults_;   // faults that struck during the current job
  std::size_t queries_ = 0;
  std::size_t pagesTaken_ = 0;  // over the whole connection
  std::size_t headers_ = 0;
  std::optional<std::uint8_t> lastPaper_;
  std::string jobName_;
  bool printerCancelled_ = false;
  bool expectQueries_ = false;
  bool queried_ = false;  // a query came since the last piece
  bool duplexJob_ = false;
  bool storeJob_ = false;
  bool held_ = false;
  bool over_ = false;
};

}  // namespace rh5k::emulator
