/*
 * Puts the senders of one printer in job order across processes, using flock on files in a shared
 * folder. A sender publishes a locked ticket named after its job id, then takes the printer's lock
 * and keeps it only if no older job has a live ticket; otherwise it lets go and waits on that
 * ticket. The kernel drops a flock when its holder dies, which is how abandoned tickets are told
 * from live ones. Ports have a plain lock without tickets. Locks last as long as their descriptors
 * stay open, so callers must keep what they are given.
 */
#include "hosts/job_sender/job_turn.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include "hosts/job_sender/job_sender.h"
#include "platform/folders.h"
#include "platform/text.h"

namespace rh5k::job_sender {

namespace {

constexpr std::string_view kDispatchDirectory = "dispatch";
constexpr std::string_view kTicketSuffix = ".ticket";
constexpr std::string_view kLockSuffix = ".lock";
constexpr std::string_view kTempSuffix = ".new";
constexpr std::string_view kPortPrefix = "port-";
constexpr mode_t kDirectoryMode = 0777;
constexpr mode_t kFileMode = 0666;
// A readable stem of the printer name; the hash keeps stems unique.
constexpr std::size_t kStemChars = 48;
constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;
constexpr DWORD kDecimalBase = 10;
// A name found taken is cleared and tried again this often.
constexpr int kCreateAttempts = 3;

// Names that fold alike share one key and so one queue. The hash covers the whole folded name,
// while the stem is cut and has other characters replaced: "lab 2" and "lab_2" both give the stem
// "lab_2" but differ in the hash.
std::string PrinterKey(const std::string& printer) {
  const std::string folded = rh5k::platform::text::FoldCase(printer);
  std::uint64_t hash = kFnvOffset;
  std::string stem;
  for (char c : folded) {
    // The cast keeps bytes above 127 from being sign-extended into the upper bits of the hash.
    hash = (hash ^ static_cast<unsigned char>(c)) * kFnvPrime;
    const bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (stem.size() < kStemChars) stem += plain ? c : '_';
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return stem + "-" + hex;
}

std::string DispatchRoot() {
  const std::string spool = rh5k::platform::KnownFolder(rh5k::platform::Folder::Spool);
  return spool.empty() ? "" : spool + "/" + std::string(kDispatchDirectory);
}

bool MakeDirectory(const std::string& path, std::string& error) {
  if (::mkdir(path.c_str(), kDirectoryMode) == 0 || errno == EEXIST) return true;
  error = "cannot create " + path + ": " + std::strerror(errno);
  return false;
}

// Tells whether the path still names the opened file. Another process may have removed or replaced
// it since, and unlinking by name alone could then take away a ticket that is not the one
// examined.
bool SameFile(int fd, const std::string& path) {
  struct stat a {}, b {};
  return ::fstat(fd, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int Flock(int fd, int operation) {
  int rc;
  do {
    rc = ::flock(fd, operation);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

// "12.ticket" gives 12. A temporary such as "12.ticket.345.new" fails the suffix test, so a ticket
// still being made is not seen by others.
std::optional<DWORD> TicketId(std::string_view name) {
  if (!name.ends_with(kTicketSuffix) || name.size() == kTicketSuffix.size()) return std::nullopt;
  std::uint64_t id = 0;
  for (char c : name.substr(0, name.size() - kTicketSuffix.size())) {
    if (c < '0' || c > '9') return std::nullopt;
    id = id * kDecimalBase + std::uint64_t(c - '0');
    // Checked at each digit, so a long run of digits cannot overflow the 64-bit value.
    if (id > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<DWORD>(id);
}

std::string TicketPath(const std::string& dir, DWORD id) {
  return dir + "/" + std::to_string(id) + std::string(kTicketSuffix);
}

// The tickets of older jobs, oldest first.
std::map<DWORD, std::string> OlderTickets(const std::string& dir, DWORD jobId) {
  std::map<DWORD, std::string> older;
  struct CloseDir {
    void operator()(DIR* d) const { ::closedir(d); }
  };
  const std::unique_ptr<DIR, CloseDir> d(::opendir(dir.c_str()));
  if (!d) return older;
  while (const dirent* entry = ::readdir(d.get())) {
    const std::optional<DWORD> id = TicketId(entry->d_name);
    if (id && *id < jobId) older.emplace(*id, dir + "/" + entry->d_name);
  }
  return older;
}

// The first older ticket whose process is alive, opened; tickets left by
// processes that died are removed on the way.
rh5k::platform::UniqueFd FirstLiveOlder(const std::string& dir, DWORD jobId) {
  for (const auto& [id, path] : OlderTickets(dir, jobId)) {
    rh5k::platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    // The ticket may have gone since the folder was listed.
    if (!fd) continue;
    if (Flock(fd.get(), LOCK_SH | LOCK_NB) != 0) return fd;  // its owner holds it
    if (SameFile(fd.get(), path)) ::unlink(path.c_str());
  }
  return {};
}

// A file made here and now: never one that was there before, and never the
// target of a link someone left under the name in the shared folder.
rh5k::platform::UniqueFd CreateNew(const std::string& path) {
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    rh5k::platform::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode));
    // Errors other than a taken name go straight back, with errno intact for the caller's message.
    if (fd || errno != EEXIST) return fd;
    // Left by a process of the same id that died, or planted: the name goes,
    // whatever it points to stays untouched.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return {};
  }
  errno = EEXIST;
  return {};
}

// Lock files are shared and stay; a link under their name is not followed.
rh5k::platform::UniqueFd OpenLockFile(const std::string& path) {
  // There is no O_EXCL here because all processes must open the same file: a flock on a second
  // file under the same name would exclude nobody.
  return rh5k::platform::UniqueFd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kFileMode));
}

}  // namespace

std::string PrinterLockPath(const std::string& printer) {
  const std::string root = DispatchRoot();
  return root.empty() ? "" : root + "/" + PrinterKey(printer) + std::string(kLockSuffix);
}

std::string PrinterTicketDirectory(const std::string& printer) {
  const std::string root = DispatchRoot();
  return root.empty() ? "" : root + "/" + PrinterKey(printer);
}

// Returns holding both ticket and printer lock, or null with error set. It can block for as long
// as other jobs take; waiting, if given, is called before each wait for an older job.
std::unique_ptr<JobTurn> JobTurn::Take(const std::string& printer, DWORD jobId,
                                       const std::function<void()>& waiting, std::string& error) {
  const std::string root = DispatchRoot();
  const std::string dir = PrinterTicketDirectory(printer);
  if (root.empty() || dir.empty()) {
    error = "the data root cannot be used";
    return nullptr;
  }
  if (!MakeDirectory(root, error) || !MakeDirectory(dir, error)) return nullptr;
  auto turn = std::make_unique<JobTurn>(PassKey{});
  turn->ticketPath_ = TicketPath(dir, jobId);
  // The ticket appears under its name already locked, so a ticket found
  // unlocked is always one whose process died.
  const std::string temp = turn->ticketPath_ + "." + std::to_string(::getpid()) + std::string(kTempSuffix);
  turn->ticket_ = CreateNew(temp);
  if (!turn->ticket_ || Flock(turn->ticket_.get(), LOCK_EX) != 0) {
    error = "cannot create " + temp + ": " + std::strerror(errno);
    ::unlink(temp.c_str());
    turn->ticketPath_.clear();
    return nullptr;
  }
  for (;;) {
    // link fails if the name exists, so only one process can claim the job id. The lock belongs to
    // the file, not the name, and so carries over.
    if (::link(temp.c_str(), turn->ticketPath_.c_str()) == 0) break;
    // Saved because the open below may change errno.
    const int why = errno;
    rh5k::platform::UniqueFd other(::open(turn->ticketPath_.c_str(), O_RDONLY | O_CLOEXEC));
    if (why != EEXIST || (other && Flock(other.get(), LOCK_SH | LOCK_NB) != 0)) {
      error = why == EEXIST ? "job " + std::to_string(jobId) + " is being sent already"
                            : "cannot create " + turn->ticketPath_ + ": " + std::strerror(why);
      ::unlink(temp.c_str());
      turn->ticketPath_.clear();  // not ours to remove
      return nullptr;
    }
    // Nobody holds this ticket, so it is cleared and the link tried again.
    if (other && SameFile(other.get(), turn->ticketPath_)) ::unlink(turn->ticketPath_.c_str());
  }
  ::unlink(temp.c_str());
  const std::string lockPath = PrinterLockPath(printer);
  turn->printerLock_ = OpenLockFile(lockPath);
  if (!turn->printerLock_) {
    error = "cannot create " + lockPath + ": " + std::strerror(errno);
    // Dropping turn here runs its destructor, which takes the published ticket away again.
    return nullptr;
  }
  for (;;) {
    if (Flock(turn->printerLock_.get(), LOCK_EX) != 0) {
      error = "cannot lock " + lockPath + ": " + std::strerror(errno);
      return nullptr;
    }
    // Looked up with the printer lock held, so the decision and the turn go together.
    rh5k::platform::UniqueFd older = FirstLiveOlder(dir, jobId);
    if (!older) return turn;
    // The older job needs this lock to go out; keeping it while waiting for that job would block
    // both.
    Flock(turn->printerLock_.get(), LOCK_UN);
    if (waiting) waiting();
    Flock(older.get(), LOCK_SH);  // until that job has gone
  }
}

// Probes with a shared lock that does not wait. Tickets are published before the printer lock is
// taken, so a job still queued counts too.
bool JobBeingSent(const std::string& printer, DWORD jobId) {
  const std::string dir = PrinterTicketDirectory(printer);
  if (dir.empty()) return false;
  rh5k::platform::UniqueFd ticket(::open(TicketPath(dir, jobId).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  return ticket && Flock(ticket.get(), LOCK_SH | LOCK_NB) != 0;  // its owner holds it
}

rh5k::platform::UniqueFd LockPort(const std::string& portName, std::string& error) {
  const std::string root = DispatchRoot();
  if (root.empty() || !MakeDirectory(root, error)) {
    if (error.empty()) error = "the data root cannot be used";
    return {};
  }
  // The prefix keeps a port and a printer of the same name on separate locks.
  const std::string path = root + "/" + std::string(kPortPrefix) + PrinterKey(portName) + std::string(kLockSuffix);
  rh5k::platform::UniqueFd fd = OpenLockFile(path);
  if (!fd || Flock(fd.get(), LOCK_EX) != 0) {
    error = "cannot lock " + path + ": " + std::strerror(errno);
    return {};
  }
  return fd;
}

JobTurn::~JobTurn() {
  // The name goes while the lock is still held, so others do not find it unlocked. Closing the
  // ticket then wakes those waiting on it.
  if (ticket_ && !ticketPath_.empty() && SameFile(ticket_.get(), ticketPath_)) ::unlink(ticketPath_.c_str());
  ticket_.reset();
  printerLock_.reset();
}

}  // namespace rh5k::job_sender
