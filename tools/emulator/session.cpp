/*
 * Plays the printer for one connection: Receive hands bytes to the parser, Process draws events
 * from it, and Handle turns them into replies, page counts and finished jobs. Before each event
 * the faults are brought up to date and the parser is asked what lies ahead, so a page stays
 * unparsed while a fault holds it. State lays the active faults over the script's base state
 * whenever a reply is built. A job that has ended waits in finished_ for late notes, until another
 * job opens or ends or the connection is over, and then goes to the sink. Once over_ is set,
 * further input is ignored.
 */
#include "tools/emulator/session.h"

#include <algorithm>

#include "tools/emulator/printer_state.h"

namespace rh5k::emulator {

namespace {

constexpr std::string_view kDuplexOn = "DUPLEX=ON";
constexpr std::string_view kStoreJob = "TYPE=STOREPRN";
// What a printer adds to the name of a stored job whose name was taken.
constexpr std::string_view kRenamedSuffix = "-1";

// A cancel does not stop the stream: later pages are still taken and counted as received, just not
// as printed.
bool Holds(FaultKind kind) { return kind != FaultKind::kCancel; }

// Whole seconds are written as such: 2000 ms gives "2s", 1500 ms gives "1500ms".
std::string Millis(std::chrono::milliseconds d) {
  return d.count() % 1000 == 0 ? std::to_string(d.count() / 1000) + "s"
                               : std::to_string(d.count()) + "ms";
}

}  // namespace

Session::Session(const Script& script, JobSink& sink, Clock::time_point start)
    : sink_(sink), base_(script.state) {
  for (const auto& f : script.faults) {
    Live live;
    live.fault = f;
    faults_.push_back(std::move(live));
  }
  // Faults that wait for no page strike now, so that the very first status reply already shows
  // them.
  UpdateFaults(start);
}

void Session::Receive(std::span<const std::uint8_t> bytes, Clock::time_point now) {
  if (over_) return;
  parser_.Push(bytes);
  Process(now);
}

void Session::Close(Clock::time_point now) {
  if (over_) return;
  parser_.Finish();
  Process(now);
  // Normally the parser's last event has set over_ by now. A held page keeps that event from being
  // reached, so the job is ended here instead.
  if (held_ && !over_) {
    // A held page never prints, even when the host leaves it behind.
    if (!job_) OpenJob();
    EndJob(JobEnding::kIncomplete, "connection ended while a page was held");
    Flush();
    over_ = true;
  }
}

void Session::Process(Clock::time_point now) {
  while (!over_) {
    // Repeated for every event, since the one just handled may have opened a job or taken the page
    // that makes the next fault due.
    UpdateFaults(now);
    held_ = PageHeld();
    if (held_) break;
    auto e = parser_.Next();
    if (!e) break;
    Handle(*e, now);
  }
}

void Session::UpdateFaults(Clock::time_point now) {
  for (std::size_t i = 0; i < faults_.size(); ++i) {
    Live& f = faults_[i];
    if (f.phase == Phase::kWaiting) {
      // A fault set for page 3 strikes once two pages are taken, before page 3 is looked at. The
      // count runs over the whole connection, and at least one job header must have come.
      const bool due =
          f.fault.beforePage == 0 || (headers_ > 0 && pagesTaken_ + 1 >= f.fault.beforePage);
      // The printer can only cancel a job it is printing.
      if (!due || (f.fault.kind == FaultKind::kCancel && !InJob())) continue;
      f.phase = Phase::kActive;
      f.since = now;
      // Remembered by index, so that EndJob can list the fault even if it has cleared by then.
      jobFaults_.push_back(i);
      if (f.fault.kind == FaultKind::kCancel) printerCancelled_ = true;
    } else if (f.phase == Phase::kActive && f.fault.end == FaultEnd::kTime &&
               now - f.since >= f.fault.duration) {
      f.phase = Phase::kOver;
      f.outcome = "cleared after " + Millis(f.fault.duration);
    }
  }
}

// Only a page record is held back; queries and PJL pass, so the host can go on asking for the
// status. The loop does not stop at the first holding fault, because every active kContinue fault
// has to end when a page shows up.
bool Session::PageHeld() {
  if (parser_.Peek() != Ahead::kPage) return false;
  bool holds = false;
  for (auto& f : faults_) {
    if (f.phase != Phase::kActive || !Holds(f.fault.kind)) continue;
    if (f.fault.end == FaultEnd::kContinue) {
      // The host sends the page although the fault is reported: its Continue.
      f.phase = Phase::kOver;
      f.outcome = "continued";
    } else {
      holds = true;
    }
  }
  return holds;
}

PrinterState Session::State() const {
  PrinterState s = base_;
  for (const auto& f : faults_) {
    if (f.phase != Phase::kActive) continue;
    const std::size_t w = f.fault.where;
    switch (f.fault.kind) {
      case FaultKind::kJam:
        // Here and in the cases below, a place the printer does not have is ignored.
        if (w < s.jam.size()) s.jam[w] = true;
        break;
      case FaultKind::kCoverOpen:
        if (w < s.cover.size()) s.cover[w] = true;
        break;
      case FaultKind::kMismatch:
        if (w < s.trays.size())
          s.trays[w].paper = OtherPaper(lastPaper_.value_or(s.trays[w].paper));
        break;
      case FaultKind::kTrayOpen:
        if (w < s.trays.size()) s.trays[w].open = true;
        break;
      case FaultKind::kTrayEmpty:
        if (w < s.trays.size()) s.trays[w].quantity = 0;
        break;
      case FaultKind::kTonerEmpty:
        s.tonerEmpty = true;
        break;
      case FaultKind::kStoreRename:
        s.store = StoreStatus::kRenamed;
        s.storeName = jobName_ + std::string(kRenamedSuffix);
        break;
      case FaultKind::kStoreFull:
        s.store = StoreStatus::kFull;
        break;
      case FaultKind::kCancel:
        break;
    }
  }
  // Kept apart from the fault loop because it must win: the name set here replaces the one a store
  // rename gave.
  if (printerCancelled_) {
    s.jobCancelled = true;
    s.storeName = jobName_;
  }
  return s;
}

void Session::Handle(const Event& e, Clock::time_point) {
  switch (e.kind) {
    case EventKind::kQuery: {
      ++queries_;
      queried_ = true;
      const auto reply = BuildStatusReply(State());
      output_.insert(output_.end(), reply.begin(), reply.end());
      break;
    }
    case EventKind::kConfigQuery: {
      const auto reply = BuildCapabilityReply(base_.capabilities);
      if (reply) output_.insert(output_.end(), reply->begin(), reply->end());
      break;
    }
    case EventKind::kJobHeader: {
      // The parser has already stored the new header in its job bytes. It must be copied before
      // OpenJob, which flushes finished_ to the sink.
      if (finished_) finished_->nextHeader = parser_.JobBytes();
      OpenJob();
      job_->hadHeader = true;
      jobName_ = e.text;
      ++headers_;
      // A view into the parser's buffer, used up before the parser is called again.
      const std::string_view header(reinterpret_cast<const char*>(parser_.JobBytes().data()),
                                    parser_.JobBytes().size());
      duplexJob_ = header.find(kDuplexOn) != std::string_view::npos;
      storeJob_ = header.find(kStoreJob) != std::string_view::npos;
      CheckQueried("the job header", true);
      break;
    }
    case EventKind::kPage:
      ++pagesTaken_;
      lastPaper_ = e.page.paper;
      // The host counts pages over its whole document, this connection.
      CheckQueried("page " + std::to_string(pagesTaken_),
                   !(duplexJob_ && !storeJob_ && pagesTaken_ % 2 == 1));
      if (job_) {
        ++job_->pagesReceived;
        // Stands still after a printer cancel: if that strikes before page 3 of 4, the job ends
        // with 4 pages received and 2 printed.
        if (!printerCancelled_) job_->pagesPrinted = job_->pagesReceived;
      }
      break;
    case EventKind::kJobEnd:
      // Must precede EndJob, since a missing query is noted on job_, which EndJob empties.
      CheckQueried("the job end", true);
      EndJob(printerCancelled_ ? JobEnding::kPrinterCancel : JobEnding::kComplete);
      break;
    case EventKind::kCancel:
    case EventKind::kEndSequence:
      if (InJob()) {
        EndJob(printerCancelled_ ? JobEnding::kPrinterCancel : JobEnding::kHostCancel);
      } else if (e.kind == EventKind::kCancel) {
        // Nothing of a job arrived; the cancel is still worth a record.
        OpenJob();
        EndJob(JobEnding::kHostCancel);
      } else if (finished_) {
        finished_->notes.push_back("end of job sequence");
      }
      break;
    case EventKind::kNote:
      if (job_)
        job_->notes.push_back(e.text);
      else if (finished_)
        finished_->notes.push_back(e.text);
      break;
    case EventKind::kBroken:
      // EndJob needs an open job, so a break outside one gets a job of its own to carry the
      // reason.
      if (!InJob()) OpenJob();
      EndJob(JobEnding::kBroken, e.text, e.offset);
      Flush();
      over_ = true;
      break;
    case EventKind::kEnd:
      if (InJob())
        EndJob(JobEnding::kIncomplete, "connection ended before the job trailer", e.offset);
      Flush();
      over_ = true;
      break;
  }
}

// Each piece uses up the query before it, even a piece that needs none; two queries in a row do
// not cover two pieces. In a duplex job that is not stored, page 1 may come without a query, page
// 2 may not.
void Session::CheckQueried(std::string_view piece, bool needed) {
  if (expectQueries_ && needed && !queried_ && job_)
    job_->hostFaults.push_back(std::string(piece) + " came without a status query");
  queried_ = false;
}

void Session::OpenJob() {
  // The previous job goes to the sink first, which keeps jobs in the order they ended.
  Flush();
  job_.emplace();
  job_->queries = queries_;
  queries_ = 0;
}

// Requires an open job. It takes the collected bytes out of the parser and leaves the result in
// finished_, not yet with the sink.
void Session::EndJob(JobEnding ending, std::string why, std::size_t offset) {
  Flush();
  FinishedJob& job = *job_;
  job.bytes = parser_.TakeJobBytes();
  job.ending = ending;
  job.brokenWhy = std::move(why);
  job.brokenOffset = offset;
  job.queries += queries_;
  queries_ = 0;
  if (ending != JobEnding::kPrinterCancel && !printerCancelled_)
    job.pagesPrinted = job.pagesReceived;
  for (std::size_t i = 0; i < faults_.size(); ++i) {
    Live& f = faults_[i];
    const bool listed = std::find(jobFaults_.begin(), jobFaults_.end(), i) != jobFaults_.end();
    if (f.phase == Phase::kActive && f.fault.kind == FaultKind::kCancel) {
      f.phase = Phase::kOver;
      f.outcome = "cancelled the job";
    }
    // Lists the faults that struck since the previous job ended, plus older ones that are still
    // active; the latter appear as "holding" in each job they span.
    if (!listed && f.phase != Phase::kActive) continue;
    job.faults.push_back(f.fault.text + " (" + (f.phase == Phase::kActive ? "holding" : f.outcome) +
                         ")");
  }
  jobFaults_.clear();
  printerCancelled_ = false;
  jobName_.clear();
  finished_ = std::move(job_);
  // Moving from an optional leaves it engaged, so without the reset InJob would stay true.
  job_.reset();
}

void Session::Flush() {
  if (!finished_) return;
  FinishedJob job = std::move(*finished_);
  // Emptied before the sink is called, so a job is delivered once.
  finished_.reset();
  sink_.JobDone(std::move(job));
}

std::vector<std::uint8_t> Session::TakeOutput() {
  std::vector<std::uint8_t> out;
  out.swap(output_);
  return out;
}

// Small reads under a fault limit how much page data gets in before the page start is recognised;
// from then on nothing is read.
std::size_t Session::ReadAllowance() const {
  if (over_ || held_) return 0;
  for (const auto& f : faults_)
    if (f.phase == Phase::kActive && Holds(f.fault.kind)) return kHoldReadBytes;
  return kReadChunkBytes;
}

// The earliest end among the active timed faults. Waiting faults have no entry because pages and
// jobs make them strike, not the clock.
std::optional<Clock::time_point> Session::Deadline() const {
  std::optional<Clock::time_point> next;
  for (const auto& f : faults_) {
    if (f.phase != Phase::kActive || f.fault.end != FaultEnd::kTime) continue;
    const auto at = f.since + f.fault.duration;
    if (!next || at < *next) next = at;
  }
  return next;
}

}  // namespace rh5k::emulator
