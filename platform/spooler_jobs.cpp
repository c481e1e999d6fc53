// Spooler jobs: Spool/jobs/<id>.job is the job's record (section "Job" of a
// small INI file, replaced atomically under its lock like every store file)
// and Spool/jobs/<id>.spl its data. Spool/jobs.ini holds the next job id.
// Records are read without a lock, so a driver polling its job's status costs
// one small file read.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>

#include "platform/folders.h"
#include "platform/posix_error.h"
#include "platform/spooler.h"
#include "platform/spooler_store.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/unique_fd.h"

namespace rh5k::platform::spool {

// The data file of a job being spooled through a handle.
struct JobWriter {
  // Owned here and closed explicitly by EndDocPrinter, which needs to know whether the close
  // succeeded.
  UniqueFd fd;
  DWORD jobId = 0;
  std::uint64_t size = 0;          // bytes written so far
  std::uint64_t recordedSize = 0;  // what the record says
};

namespace {

using store::EncodeNumber;
using store::EncodeString;

constexpr std::string_view kJobsDirectory = "jobs";
constexpr std::string_view kCounterFile = "jobs.ini";
constexpr std::string_view kCounterSection = "Jobs";
constexpr std::string_view kNextIdKey = "NextJobId";
constexpr std::string_view kJobSection = "Job";
constexpr std::string_view kRecordSuffix = ".job";
constexpr std::string_view kDataSuffix = ".spl";
// The companion lock file the INI store keeps next to a file (".<name>.lock").
constexpr std::string_view kLockPrefix = ".";
constexpr std::string_view kLockSuffix = ".lock";

// Ids start at 1 because 0 means "no job" in PrinterHandle and "failed" as the result of
// StartDocPrinter.
constexpr DWORD kFirstJobId = 1;
// 2147483647, the largest positive 32-bit signed value. NextJobId hands out nothing above it and
// IdOfRecordName accepts nothing above it.
constexpr DWORD kLastJobId = 0x7FFFFFFF;
// The record's size follows the data at least this often while spooling.
constexpr std::uint64_t kSizeRecordStep = std::uint64_t{4} << 20;
// The process's umask takes bits away from both modes: with umask 022 the folder becomes 0755 and
// new data files 0644.
constexpr mode_t kDirectoryMode = 0777;
constexpr mode_t kNewFileMode = 0666;
constexpr int kDecimalBase = 10;

// Record keys.
constexpr std::string_view kPrinterKey = "Printer";
constexpr std::string_view kDocumentKey = "Document";
constexpr std::string_view kUserKey = "User";
constexpr std::string_view kMachineKey = "Machine";
constexpr std::string_view kDataTypeKey = "DataType";
constexpr std::string_view kOutputFileKey = "OutputFile";
constexpr std::string_view kStatusKey = "Status";
constexpr std::string_view kStatusTextKey = "StatusText";
constexpr std::string_view kPriorityKey = "Priority";
constexpr std::string_view kTotalPagesKey = "TotalPages";
constexpr std::string_view kPagesPrintedKey = "PagesPrinted";
constexpr std::string_view kSizeKey = "Size";
constexpr std::string_view kSubmittedKey = "Submitted";

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// The jobs folder; created only when asked, so readers leave no trace.
std::string JobsDirectory(bool create) {
  const std::string spool = KnownFolder(Folder::Spool);
  if (spool.empty()) return "";
  std::string dir = spool + "/" + std::string(kJobsDirectory);
  // EEXIST is no error, since an earlier job or another process may have made the folder already.
  if (create && ::mkdir(dir.c_str(), kDirectoryMode) != 0 && errno != EEXIST) {
    SetLastErrorFromErrno();
    return "";
  }
  return dir;
}

// Job 17 has its record in 17.job and its data in 17.spl.
std::string JobFile(const std::string& dir, DWORD jobId, std::string_view suffix) {
  return dir + "/" + std::to_string(jobId) + std::string(suffix);
}

// For job 17 this is ".17.job.lock". It has to match the name the INI store gives its lock file,
// or the clean-up would leave that file behind.
std::string LockFile(const std::string& dir, DWORD jobId) {
  return dir + "/" + std::string(kLockPrefix) + std::to_string(jobId) + std::string(kRecordSuffix) +
         std::string(kLockSuffix);
}

// lstat does not follow links, so a symbolic link counts as existing even when its target is gone,
// and NextJobId passes over that id.
bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// "<digits>.job" -> id.
std::optional<DWORD> IdOfRecordName(std::string_view name) {
  // A bare ".job" is refused here, so digits is never empty and the later front() is valid.
  if (name.size() <= kRecordSuffix.size() || !name.ends_with(kRecordSuffix)) return std::nullopt;
  const std::string_view digits = name.substr(0, name.size() - kRecordSuffix.size());
  std::uint64_t id = 0;
  for (char ch : digits) {
    if (ch < '0' || ch > '9') return std::nullopt;
    id = id * kDecimalBase + std::uint64_t(ch - '0');
    // Testing after each digit keeps id from overflowing, however long the name is.
    if (id > kLastJobId) return std::nullopt;
  }
  // A leading zero is refused so that an id has just one record name: "007.job" would otherwise
  // yield 7, whose record is "7.job".
  if (digits.front() == '0' || id < kFirstJobId) return std::nullopt;
  return static_cast<DWORD>(id);
}

// Looks up the effective user in the password database, then falls back to USER, then to the
// numeric user id, so the result is not empty. sysconf may return -1 for "no fixed limit", hence
// the fallback buffer size.
std::string UserName() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  constexpr long kFallbackPwBuffer = 16384;
  std::string buffer(std::size_t(size > 0 ? size : kFallbackPwBuffer), '\0');
  struct passwd pw {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
    return found->pw_name;
  const char* user = std::getenv("USER");
  return user && *user ? user : std::to_string(::geteuid());
}

std::string MachineName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name) != 0) return "";
  // gethostname need not terminate a name that it had to cut short, so the last byte is set here.
  name[HOST_NAME_MAX] = '\0';
  return name;
}

std::string Now() {
  const LocalTime t = GetLocalTime();
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return text;
}

// Position is left at 0, because one record cannot tell its place in the queue; EnumJobs fills it
// in. A missing priority takes JobInfo1's default, and a negative size reads as 0.
JobInfo1 ReadJob(const ini::Document& doc, DWORD jobId) {
  const auto str = [&](std::string_view key) { return store::GetString(doc, kJobSection, key); };
  const auto num = [&](std::string_view key, long long fallback) {
    return store::GetNumber(doc, kJobSection, key, fallback);
  };
  const JobInfo1 defaults;
  JobInfo1 job;
  job.jobId = jobId;
  job.printerName = str(kPrinterKey);
  job.machineName = str(kMachineKey);
  job.userName = str(kUserKey);
  job.document = str(kDocumentKey);
  job.dataType = str(kDataTypeKey);
  job.statusText = str(kStatusTextKey);
  job.status = static_cast<DWORD>(num(kStatusKey, 0));
  job.priority = static_cast<DWORD>(num(kPriorityKey, defaults.priority));
  job.totalPages = static_cast<DWORD>(num(kTotalPagesKey, 0));
  job.pagesPrinted = static_cast<DWORD>(num(kPagesPrintedKey, 0));
  const long long size = num(kSizeKey, 0);
  job.size = size > 0 ? static_cast<std::uint64_t>(size) : 0;
  job.submitted = str(kSubmittedKey);
  return job;
}

// The record of a job; nullopt (last error kErrorInvalidParameter) when unknown.
std::optional<ini::Document> LoadRecord(const std::string& dir, DWORD jobId) {
  // With an empty dir the last error is left as it is, since JobsDirectory has failed before this
  // and its error says more.
  if (dir.empty()) return std::nullopt;
  std::optional<ini::Document> doc = ini::Load(JobFile(dir, jobId, kRecordSuffix));
  if (!doc || !doc->HasSection(kJobSection)) {
    SetLastError(kErrorInvalidParameter);
    return std::nullopt;
  }
  return doc;
}

// Whether a handle may see the job: a queue handle sees its own queue's
// jobs, a handle without a queue (the server's) sees every job.
bool HandleSeesJob(const PrinterHandle& printer, std::string_view jobPrinter) {
  return printer.printerName.empty() || text::EqualsNoCase(printer.printerName, jobPrinter);
}

// Edits an existing job's record under its lock; an error number results.
// The record is checked first so that asking about an unknown id leaves no
// lock file behind.
DWORD EditRecord(const PrinterHandle& printer, DWORD jobId,
                 const std::function<void(ini::Document&)>& edit) {
  // A transceive handle stands for a port, and its empty printerName would otherwise let it pass
  // HandleSeesJob for every job.
  if (!printer.xcvPort.empty()) return kErrorInvalidHandle;
  const std::string dir = JobsDirectory(false);
  if (dir.empty()) return GetLastError();
  const std::string path = JobFile(dir, jobId, kRecordSuffix);
  if (!Exists(path)) return kErrorInvalidParameter;
  DWORD result = kErrorSuccess;
  const bool ok = ini::Update(path, [&](ini::Document& doc) {
    // Checked again under the lock, because the record may have been deleted since the Exists
    // test. A job of another queue gets the same answer as an unknown one.
    if (!doc.HasSection(kJobSection) ||
        !HandleSeesJob(printer, store::GetString(doc, kJobSection, kPrinterKey))) {
      result = kErrorInvalidParameter;
      // kUnchanged leaves the file alone without making the update itself fail, so the error
      // travels in result rather than in the last error.
      return ini::EditResult::kUnchanged;
    }
    edit(doc);
    return ini::EditResult::kChanged;
  });
  return ok ? result : GetLastError();
}

void SetNumber(ini::Document& doc, std::string_view key, long long value) {
  doc.Set(kJobSection, key, EncodeNumber(value));
}

DWORD StatusOf(const ini::Document& doc) {
  return static_cast<DWORD>(store::GetNumber(doc, kJobSection, kStatusKey, 0));
}

// Takes the next id from the counter, past any id whose files exist (a
// counter lost or rewound never hands out an id twice).
std::optional<DWORD> NextJobId(const std::string& dir) {
  const std::string path = store::FilePath(kCounterFile);
  if (path.empty()) return std::nullopt;
  DWORD id = 0;
  const bool ok = ini::Update(path, [&](ini::Document& doc) {
    // A missing counter starts at 1, and a zero or negative one is raised to 1.
    long long next = store::GetNumber(doc, kCounterSection, kNextIdKey, kFirstJobId);
    if (next < kFirstJobId) next = kFirstJobId;
    // Both files are tested because StartDocPrinter creates the data file before the record, so
    // either can exist alone. With the counter at 5 and 5.job and 6.spl present, the job gets 7
    // and the counter becomes 8.
    while (next <= kLastJobId && (Exists(JobFile(dir, DWORD(next), kRecordSuffix)) ||
                                  Exists(JobFile(dir, DWORD(next), kDataSuffix))))
      ++next;
    if (next > kLastJobId) {
      SetLastError(kErrorDiskFull);
      return ini::EditResult::kFailed;
    }
    id = static_cast<DWORD>(next);
    // The counter is advanced under its lock before the job exists, so two processes cannot draw
    // the same id. A start that fails later leaves a gap in the numbers.
    doc.Set(kCounterSection, kNextIdKey, EncodeNumber(next + 1));
    return ini::EditResult::kChanged;
  });
  return ok ? std::optional<DWORD>(id) : std::nullopt;
}

// write may take only part of the data, so the loop goes on from where it stopped. On failure,
// done still tells how many bytes went out, which WritePrinter reports and adds to the job's size.
bool WriteAll(int fd, const std::uint8_t* data, std::size_t size, std::size_t& done) {
  done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetLastErrorFromErrno();
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Failure is not reported. recordedSize then stays behind, so the next WritePrinter call that has
// data tries again.
void RecordSize(const PrinterHandle& printer, JobWriter& writer) {
  const std::uint64_t size = writer.size;
  if (EditRecord(printer, writer.jobId, [&](ini::Document& doc) {
        SetNumber(doc, kSizeKey, static_cast<long long>(size));
      }) == kErrorSuccess)
    writer.recordedSize = size;
}

}  // namespace

// Takes an id, opens the data file, writes the record and only then ties the job to the handle. A
// failure at any step returns 0 and leaves the handle free for another attempt.
DWORD StartDocPrinter(PrinterHandle& printer, const DocInfo1& doc) {
  if (printer.printerName.empty()) {
    SetLastError(kErrorInvalidHandle);
    return 0;
  }
  if (printer.jobId != 0) {  // one document at a time per handle
    SetLastError(kErrorInvalidParameter);
    return 0;
  }
  PrinterHandle queue;
  if (!OpenPrinter(printer.printerName, queue)) return 0;  // the queue is gone
  const std::string dir = JobsDirectory(true);
  if (dir.empty()) return 0;
  const std::optional<DWORD> id = NextJobId(dir);
  if (!id) return 0;

  const bool ownData = doc.outputFile.empty();
  const std::string dataPath = ownData ? JobFile(dir, *id, kDataSuffix) : doc.outputFile;
  // The job's own file must be new, since its id was just drawn, so O_EXCL refuses one that
  // exists. A file named by the caller is emptied and reused instead.
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (ownData ? O_EXCL | O_APPEND : O_TRUNC);
  auto writer = std::make_shared<JobWriter>();
  writer->fd = UniqueFd(::open(dataPath.c_str(), flags, kNewFileMode));
  if (!writer->fd) {
    SetLastErrorFromErrno();
    return 0;
  }
  writer->jobId = *id;

  const ini::Entries entries = {
      {std::string(kPrinterKey), EncodeString(queue.printerName)},
      {std::string(kDocumentKey), EncodeString(doc.docName)},
      {std::string(kUserKey), EncodeString(UserName())},
      {std::string(kMachineKey), EncodeString(MachineName())},
      {std::string(kDataTypeKey), EncodeString(doc.dataType)},
      {std::string(kOutputFileKey), EncodeString(doc.outputFile)},
      {std::string(kStatusKey), EncodeNumber(kJobStatusSpooling)},
      {std::string(kPriorityKey), EncodeNumber(JobInfo1{}.priority)},
      {std::string(kTotalPagesKey), EncodeNumber(0)},
      {std::string(kPagesPrintedKey), EncodeNumber(0)},
      {std::string(kSizeKey), EncodeNumber(0)},
      {std::string(kSubmittedKey), EncodeString(Now())},
  };
  // The record comes after the data file, so a process that finds the job through EnumJobs can
  // already open its data.
  const bool recorded = ini::Update(JobFile(dir, *id, kRecordSuffix), [&](ini::Document& record) {
    record.ReplaceSection(kJobSection, entries);
    return ini::EditResult::kChanged;
  });
  if (!recorded) {
    // Saved before the clean-up and put back after it, so the caller learns why the record could
    // not be written. A file the caller named is not removed.
    const DWORD error = GetLastError();
    if (ownData) ::unlink(dataPath.c_str());
    ::unlink(LockFile(dir, *id).c_str());
    SetLastError(error);
    return 0;
  }
  printer.jobId = *id;
  printer.writer = std::move(writer);
  return *id;
}

// written is set on failure as well, to the number of bytes that reached the file. A zero size
// succeeds even with null data, but only while a job is open on the handle.
BOOL WritePrinter(PrinterHandle& printer, const void* data, DWORD size, DWORD& written) {
  written = 0;
  JobWriter* writer = printer.writer.get();
  if (printer.jobId == 0 || !writer || !writer->fd) return Fail(kErrorInvalidHandle);
  if (size == 0) return TRUE;
  if (!data) return Fail(kErrorInvalidParameter);
  std::size_t done = 0;
  const bool ok = WriteAll(writer->fd.get(), static_cast<const std::uint8_t*>(data), size, done);
  written = static_cast<DWORD>(done);
  writer->size += done;
  // Rewriting the record on each call would be costly, so it is updated once 4 MiB have gathered.
  // With writes of 1 MiB, every fourth one updates it.
  if (writer->size - writer->recordedSize >= kSizeRecordStep) {
    // RecordSize can change the last error, so the one from WriteAll is kept across it.
    const DWORD error = GetLastError();
    RecordSize(printer, *writer);
    SetLastError(error);
  }
  return ok ? TRUE : FALSE;
}

// Only checks that a document is open; the page is counted when EndPagePrinter ends it.
BOOL StartPagePrinter(PrinterHandle& printer) {
  if (printer.jobId == 0 || !printer.writer) return Fail(kErrorInvalidHandle);
  return TRUE;
}

BOOL EndPagePrinter(PrinterHandle& printer) {
  if (printer.jobId == 0 || !printer.writer) return Fail(kErrorInvalidHandle);
  // The empty handle passes HandleSeesJob for any queue, so the count depends only on the job id.
  // Reading and adding happen under the record's lock.
  const DWORD rc = EditRecord(PrinterHandle{}, printer.jobId, [](ini::Document& doc) {
    SetNumber(doc, kTotalPagesKey, store::GetNumber(doc, kJobSection, kTotalPagesKey, 0) + 1);
  });
  return rc == kErrorSuccess ? TRUE : Fail(rc);
}

BOOL EndDocPrinter(PrinterHandle& printer) {
  if (printer.jobId == 0 || !printer.writer) return Fail(kErrorInvalidHandle);
  // The handle is released before anything can fail, so it can take a new document even when this
  // call returns FALSE.
  const std::shared_ptr<JobWriter> writer = std::move(printer.writer);
  printer.writer.reset();
  printer.jobId = 0;
  // close() can be the first to report that data did not reach the disk.
  const bool closed = writer->fd.close();
  // errno is read right after the close, before the record's update makes system calls that could
  // change it.
  const DWORD closeError = closed ? kErrorSuccess : ErrorFromErrno(errno);
  const std::uint64_t size = writer->size;
  const DWORD rc = EditRecord(PrinterHandle{}, writer->jobId, [&](ini::Document& doc) {
    // The status is read from the record, not remembered, so a pause or delete set by another
    // process during spooling is respected. A paused job goes from 0x9 to 0x1001: spooling off,
    // complete on, paused kept. A deleting job is only marked deleted here; its files stay until
    // DeleteJob.
    DWORD status = StatusOf(doc) & ~kJobStatusSpooling;
    status |= (status & kJobStatusDeleting) ? kJobStatusDeleted : kJobStatusComplete;
    if (!closed) status |= kJobStatusError;
    SetNumber(doc, kStatusKey, status);
    SetNumber(doc, kSizeKey, static_cast<long long>(size));
  });
  // When both the record and the close fail, the record's error is the one reported.
  if (rc != kErrorSuccess) return Fail(rc);
  if (!closed) return Fail(closeError);
  return TRUE;
}

// Reads without the lock and fills out only on success. A job of another queue is reported just
// like an unknown id.
BOOL GetJob1(const PrinterHandle& printer, DWORD jobId, JobInfo1& out) {
  if (!printer.xcvPort.empty()) return Fail(kErrorInvalidHandle);
  const std::optional<ini::Document> doc = LoadRecord(JobsDirectory(false), jobId);
  if (!doc) return Fail(kErrorInvalidParameter);
  JobInfo1 job = ReadJob(*doc, jobId);
  if (!HandleSeesJob(printer, job.printerName)) return Fail(kErrorInvalidParameter);
  out = std::move(job);
  return TRUE;
}

// Reads, changes and writes the status in one locked edit, so commands from several processes do
// not overwrite each other's bits. Bits a command does not name are kept.
BOOL SetJobCommand(const PrinterHandle& printer, DWORD jobId, JobCommand command) {
  const DWORD rc = EditRecord(printer, jobId, [&](ini::Document& doc) {
    DWORD status = StatusOf(doc);
    switch (command) {
      case JobCommand::Pause:
        status |= kJobStatusPaused;
        break;
      case JobCommand::Resume:
        status &= ~kJobStatusPaused;
        break;
      case JobCommand::Cancel:
      case JobCommand::Delete:
        // Only a mark: the job's files stay until DeleteJob is called.
        status |= kJobStatusDeleting;
        break;
      case JobCommand::Restart:
        // Printing starts over: what was printed and any error are forgotten;
        // a port sending the job sees the restart and sends it again.
        status &= ~(kJobStatusError | kJobStatusPrinted);
        // The restart bit is a message to a port that is sending the job. When none is, clearing
        // the old outcome is enough: a failed job goes from 0x1002 to 0x1000.
        if (status & kJobStatusPrinting) status |= kJobStatusRestart;
        SetNumber(doc, kPagesPrintedKey, 0);
        break;
      case JobCommand::Printing:
        // Taking the job up answers a pending restart and clears the outcome of the previous
        // attempt.
        status = (status | kJobStatusPrinting) & ~(kJobStatusRestart | kJobStatusPrinted | kJobStatusError);
        break;
      case JobCommand::Stopped:
        // Neither printed nor error is set, so the job looks as it did before the port took it.
        status &= ~(kJobStatusPrinting | kJobStatusRestart);
        break;
      case JobCommand::Failed:
        // The monitor's end of document may have called it ejected already.
        status = (status | kJobStatusError) & ~(kJobStatusPrinting | kJobStatusRestart | kJobStatusPrinted);
        break;
      case JobCommand::LastPageEjected:
        // A complete job being printed goes from 0x1010 to 0x1080. A restart requested meanwhile
        // stays set.
        status = (status | kJobStatusPrinted) & ~kJobStatusPrinting;
        break;
    }
    SetNumber(doc, kStatusKey, status);
  });
  return rc == kErrorSuccess ? TRUE : Fail(rc);
}

// Replaces the whole text and leaves the status bits alone; the error bit is set through
// JobCommand::Failed.
BOOL SetJobStatusText(const PrinterHandle& printer, DWORD jobId, std::string_view text) {
  const DWORD rc = EditRecord(printer, jobId, [&](ini::Document& doc) {
    doc.Set(kJobSection, kStatusTextKey, EncodeString(text));
  });
  return rc == kErrorSuccess ? TRUE : Fail(rc);
}

std::vector<JobInfo1> EnumJobs(std::string_view printerName) {
  std::vector<JobInfo1> jobs;
  const std::string dir = JobsDirectory(false);
  if (dir.empty()) return jobs;
  std::vector<DWORD> ids;
  {
    std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(dir.c_str()), ::closedir);
    // A folder that cannot be opened, as before the first job, gives an empty list.
    if (!listing) return jobs;
    while (const dirent* entry = ::readdir(listing.get())) {
      if (std::optional<DWORD> id = IdOfRecordName(entry->d_name)) ids.push_back(*id);
    }
  }
  // readdir returns names in no fixed order. Ids grow with each new job, so sorting puts the jobs
  // in the order they were started, which the positions below rely on.
  std::sort(ids.begin(), ids.end());
  std::map<std::string, DWORD> positions;  // per queue, by folded name
  for (DWORD id : ids) {
    const std::optional<ini::Document> doc = LoadRecord(dir, id);
    if (!doc) continue;  // deleted meanwhile
    JobInfo1 job = ReadJob(*doc, id);
    // Counted per queue: with jobs 3 and 8 in one queue and 5 in another, 3 gets position 1, 8
    // gets 2 and 5 gets 1. Finished jobs count as long as their record exists.
    job.position = ++positions[text::FoldCase(job.printerName)];
    if (!printerName.empty() && !text::EqualsNoCase(printerName, job.printerName)) continue;
    jobs.push_back(std::move(job));
  }
  return jobs;
}

// Gives the path without checking that the file is there; only the record has to exist.
std::string JobDataPath(DWORD jobId) {
  const std::string dir = JobsDirectory(false);
  const std::optional<ini::Document> doc = LoadRecord(dir, jobId);
  if (!doc) return "";
  const std::string outputFile = store::GetString(*doc, kJobSection, kOutputFileKey);
  return outputFile.empty() ? JobFile(dir, jobId, kDataSuffix) : outputFile;
}

BOOL DeleteJob(DWORD jobId) {
  const std::string dir = JobsDirectory(false);
  if (dir.empty()) return FALSE;
  const std::string record = JobFile(dir, jobId, kRecordSuffix);
  // Tested before the update so that an unknown id does not leave a lock file behind.
  if (!Exists(record)) return Fail(kErrorInvalidParameter);
  bool known = false;
  // Under the record's lock, so no writer puts the record back.
  const bool ok = ini::Update(record, [&](ini::Document& doc) {
    // Looked up again under the lock, as another process may have deleted the job in the meantime.
    // The callback answers kUnchanged even after removing the files, because kChanged would make
    // the store write the record back.
    known = doc.HasSection(kJobSection);
    if (!known) return ini::EditResult::kUnchanged;
    // A file the job printed to belongs to whoever named it; only our own data goes.
    ::unlink(JobFile(dir, jobId, kDataSuffix).c_str());
    ::unlink(record.c_str());
    return ini::EditResult::kUnchanged;
  });
  if (!ok) return FALSE;
  if (!known) return Fail(kErrorInvalidParameter);
  // Ids are never reused, so nobody needs this record's lock again.
  ::unlink(LockFile(dir, jobId).c_str());
  return TRUE;
}

}  // namespace rh5k::platform::spool
