/*
 * Dispatches one job file: it lists the usable printers of this driver, picks the next in turn,
 * sends the job's bytes through PrinterDocument, appends the document name to a note file and
 * deletes the job file. SM_RedirectPRN does the choosing, printing and noting under a named mutex,
 * because the turn is read from the status file and written back there. Paper code and document
 * name are found by searching the raw job bytes for text markers. The job file goes last, after
 * the mutex is released.
 */
#include "statusmon/prn_redirect.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "foundation/log.h"
#include "foundation/paths.h"
#include "foundation/storage.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/spooler.h"
#include "platform/system.h"
#include "platform/text.h"
#include "settings/forms.h"
#include "settings/record.h"
#include "statusmon/printer_job.h"
#include "wire/stream.h"

namespace rh5k::statusmon {

namespace {

namespace spool = rh5k::platform::spool;
namespace text = rh5k::platform::text;

constexpr std::string_view kMutexName = "RedirectPRN";
constexpr DWORD kMutexRetryMs = 300;

constexpr DWORD kPrinterStatusOffline = 0x80;
constexpr DWORD kAttributeWorkOffline = 0x400;
constexpr std::size_t kMaxCandidates = 63;

constexpr std::string_view kLanguageMarker = "LANGUAGE=OVGDI";
// The page record's marker without its reset's ESC: the search starts at the "E".
constexpr std::string_view kPageMarker = rh5k::wire::kPageStartText.substr(1);
// The paper code's place after that "E": its record offset less the ESC.
constexpr std::size_t kPaperAfterMarker = rh5k::wire::kOffPaper - 1;
static_assert(kPaperAfterMarker == 25);
// Firmware paper codes no A3 printer is needed for, and the same codes with this bit.
constexpr std::array<int, 6> kNoA3Papers = {2, 3, 4, 12, 13, 15};
constexpr int kPaperCodeHighBit = 128;

constexpr std::string_view kLastPrinterKey = "LastPrinterName";
constexpr DWORD kPrinterNameChars = kMaxPathChars;

constexpr std::string_view kCommentMarker = "COMMENT ";
constexpr std::string_view kJobNameMarker = "JOBNAME=";
constexpr std::size_t kDocumentNameMaxChars = 259;
constexpr std::string_view kDefaultDocumentName = "Dispatcher Job";

constexpr std::string_view kNotesFolder = "Dispatch notes";
constexpr std::string_view kFailNoteName = "Fail";
constexpr std::string_view kNoteExtension = ".txt";
constexpr std::string_view kNoteLineEnd = "\r\n";
constexpr std::size_t kPaperNameChars = 64;
constexpr std::string_view kA3Prefix = "A3";

struct Candidate {
  std::string name;
  DWORD attributes = 0;
  DWORD status = 0;
  bool supportsA3 = false;
};

int LastError() { return static_cast<int>(rh5k::platform::GetLastError()); }

// Held for the whole dispatch; the lock goes with the object.
std::unique_ptr<rh5k::platform::NamedMutex> AcquireDispatchMutex() {
  // Waits without limit: a name already taken and a denied access are both retried after 300 ms.
  for (;;) {
    DWORD error = 0;
    auto mutex = rh5k::platform::NamedMutex::Create(kMutexName, error);
    if (mutex) return mutex;
    if (error == rh5k::platform::kErrorAlreadyExists) {
      LOG_Print(1, "ERROR_ALREADY_EXISTS, %x", static_cast<unsigned>(error));
    } else if (error == rh5k::platform::kErrorAccessDenied) {
      LOG_Print(1, "ERROR_ACCESS_DENIED %x", static_cast<unsigned>(error));
    } else {
      // Any other failure leaves the dispatch unserialised, as a failed
      // creation of the system's mutex would.
      LOG_Print(kLogLevelError, "CreateMutex error, code = %d!", static_cast<int>(error));
      return nullptr;
    }
    LOG_Print(1, "Sleep 300");
    rh5k::platform::Sleep(kMutexRetryMs);
  }
}

bool IsOwnDriverRecord(const std::vector<std::uint8_t>& devMode) {
  // The size must match exactly before the private part is looked at, so a record of another
  // length is rejected first.
  return devMode.size() == kEnvironmentSize && HasOwnPrivatePart(devMode);
}

// Keeps the order of EnumPrinters, which the turn depends on: StartIndex finds the last printer by
// name and goes on from its place in this list. Printers that are offline or set to work offline
// are left out, so the list can differ from one dispatch to the next.
std::vector<Candidate> UsefulPrinters() {
  const std::vector<spool::PrinterInfo2> printers = spool::EnumPrinters();
  LOG_Print(1, "EnumPrinters needs size %d", static_cast<int>(printers.size()));
  std::vector<Candidate> useful;
  for (std::size_t i = 0; i < printers.size() && useful.size() < kMaxCandidates; ++i) {
    const spool::PrinterInfo2& p = printers[i];
    LOG_Print(1, "PI2[%d].pPrinterName = %s", static_cast<int>(i), p.printerName.c_str());
    if (!IsOwnDriverRecord(p.devMode)) continue;
    if ((p.status & kPrinterStatusOffline) != 0 || (p.attributes & kAttributeWorkOffline) != 0) continue;
    Candidate c{p.printerName, p.attributes, p.status, CheckA3Support(p.printerName) == 1};
    if (c.supportsA3) LOG_Print(1, "Support A3 size");
    LOG_Print(1, "pInfo[%d].pPrinterName = %s", static_cast<int>(useful.size()), c.name.c_str());
    useful.push_back(std::move(c));
  }
  LOG_Print(1, "Useful printer %d", static_cast<int>(useful.size()));
  return useful;
}

std::string_view AsText(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Looks only at the first page record after the language marker. A job without either marker, or
// one that ends before the paper byte, counts as needing no A3 printer. With the page marker found
// at 100, the paper code is the byte at 125.
bool NeedsA3Printer(std::string_view job) {
  const std::size_t language = job.find(kLanguageMarker);
  if (language == std::string_view::npos) return false;
  const std::size_t marker = job.find(kPageMarker, language + kLanguageMarker.size());
  if (marker == std::string_view::npos || marker + kPaperAfterMarker >= job.size()) return false;
  const int paper = static_cast<std::uint8_t>(job[marker + kPaperAfterMarker]);
  // Clearing the high bit lets one table serve both forms of a code: 130 becomes 2, which is in
  // the list, so no A3 printer is needed; 129 becomes 1, which is not, so one is.
  const int base = paper & ~kPaperCodeHighBit;
  return std::find(kNoA3Papers.begin(), kNoA3Papers.end(), base) == kNoA3Papers.end();
}

// Gives the place after the last used printer, or 0 when that name is empty or no longer in the
// list. The result can equal the list's size: if the last of three printers was used it is 3, and
// ChoosePrinter wraps it round to 0.
std::size_t StartIndex(const std::vector<Candidate>& candidates, const std::string& statusFile) {
  std::string last;
  rh5k::platform::GetPrivateProfileString(kJobInformationSection, kLastPrinterKey, "", last,
                                          kPrinterNameChars, statusFile);
  LOG_Print(1, "LastPrinterName is %s", last.c_str());
  std::size_t start = 0;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (candidates[i].name == last) {
      LOG_Print(1, "found PrinterName %s", last.c_str());
      start = i + 1;
      break;
    }
  }
  LOG_Print(1, "found printer addr %d", static_cast<int>(start));
  LOG_Print(1, "use printer addr %d", static_cast<int>(start));
  return start;
}

// Returns a pointer into `candidates`, so the vector must outlive it and stay unchanged. For an A3
// job the search goes once round the list: with three printers and start 2 it tries 2, 0, 1, and
// returns null when none takes A3. A job without that need takes the printer whose turn it is.
const Candidate* ChoosePrinter(const std::vector<Candidate>& candidates, std::size_t start,
                               bool needA3) {
  if (candidates.empty()) return nullptr;
  if (!needA3) return &candidates[start % candidates.size()];
  for (std::size_t n = 0; n < candidates.size(); ++n) {
    const Candidate& c = candidates[(start + n) % candidates.size()];
    if (c.supportsA3) return &c;
  }
  return nullptr;
}

// An empty file gives an empty vector, which is still a job; nullopt is kept for a file that
// cannot be opened or read.
std::optional<std::vector<std::uint8_t>> LoadJobFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

// A comment marker anywhere in the job rules out the JOBNAME search, even when there is no second
// comment, and the default name is then used. The default also stands in for an empty name or a
// JOBNAME without both quotes.
std::string DocumentName(std::string_view job) {
  std::string_view name;
  const std::size_t first = job.find(kCommentMarker);
  const std::size_t second =
      first == std::string_view::npos ? first : job.find(kCommentMarker, first + kCommentMarker.size());
  if (first != std::string_view::npos) {
    // The driver's second comment line is the document name.
    if (second != std::string_view::npos) {
      const std::size_t begin = second + kCommentMarker.size();
      // Without a '\r' find returns npos, and the huge count left after subtracting `begin` makes
      // substr take the rest of the job.
      name = job.substr(begin, job.find('\r', begin) - begin);
    }
  } else if (const std::size_t jobName = job.find(kJobNameMarker); jobName != std::string_view::npos) {
    const std::size_t open = job.find('"', jobName + kJobNameMarker.size());
    if (open != std::string_view::npos) {
      const std::size_t close = job.find('"', open + 1);
      if (close != std::string_view::npos) name = job.substr(open + 1, close - open - 1);
    }
  }
  // The limit counts bytes of the stream's own text, before the conversion to UTF-8, so the
  // returned name can be longer.
  if (name.size() > kDocumentNameMaxChars) name = name.substr(0, kDocumentNameMaxChars);
  if (name.empty()) return std::string(kDefaultDocumentName);
  // The stream's text is the ANSI code page; the spooler and the notes take UTF-8.
  return text::NormalizeUtf8(name);
}

// Pages end at each page-record marker; what follows the last goes unframed.
bool SendJob(PrinterDocument& doc, std::span<const std::uint8_t> job) {
  const std::string_view all = AsText(job);
  const std::string_view marker = rh5k::wire::kPageStartText;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t found = all.find(marker, pos);
    if (found == std::string_view::npos) break;
    const std::size_t end = found + marker.size();
    // A page's bytes run up to and including the next marker, so the first page also carries all
    // that precedes it. With markers of length L at 100 and 300, the pages are 0 to 100+L and
    // 100+L to 300+L, and the rest follows outside a page. Returning false without End leaves the
    // document open, and its destructor then deletes the job.
    if (!doc.StartPage() || !doc.Write(job.subspan(pos, end - pos)) || !doc.EndPage()) return false;
    pos = end;
  }
  if (pos < job.size() && !doc.Write(job.subspan(pos))) return false;
  return doc.End();
}

bool PrintJob(const Candidate& printer, const std::string& documentName,
              std::span<const std::uint8_t> job) {
  spool::PrinterHandle handle;
  if (!spool::OpenPrinter(printer.name, handle)) {
    LOG_Print(kLogLevelError, "Open %s fail! code = %d", printer.name.c_str(), LastError());
    return false;
  }
  // Declared after `handle`, so it is destroyed first: its destructor may still need the printer
  // to end and delete a failed document.
  PrinterDocument doc(handle);
  return doc.Start(documentName) && SendJob(doc, job);
}

std::string EscapeFileName(std::string_view name) {
  static constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(name[i]);
    // '%' is escaped too, so that different names cannot meet in one file: "Lab/2" becomes
    // "Lab%2F2", while a printer really called "Lab%2F2" becomes "Lab%252F2". A dot matters only
    // in first place, where "." or ".." would otherwise be possible. Bytes from 0x80 up pass
    // unchanged, which keeps UTF-8 names whole.
    const bool escape = b < 0x20 || b == 0x7F || b == '/' || b == '\\' || b == '%' || (i == 0 && b == '.');
    if (!escape) {
      out += static_cast<char>(b);
      continue;
    }
    out += '%';
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  }
  return out;
}

void AppendNote(const std::string& printerName, const std::string& documentName) {
  // Called first because it creates the folder; DispatchNotePath only builds the name. An empty
  // result means there is no folder, and nothing is opened.
  const std::string dir = DispatchNotesDirectory();
  const std::string path = DispatchNotePath(printerName.empty() ? kFailNoteName : printerName);
  LOG_Print(1, "filename %s ", path.c_str());
  // Append mode keeps earlier notes, one document name to a line.
  std::FILE* file = dir.empty() ? nullptr : std::fopen(path.c_str(), "ab");
  if (file == nullptr) {
    LOG_Print(kLogLevelError, "_tfopen error, code = %d!\n", errno);
    return;
  }
  const std::string line = documentName + std::string(kNoteLineEnd);
  const bool written = std::fwrite(line.data(), 1, line.size(), file) == line.size();
  // fclose stands first in the condition so that the file is closed even after a short write; its
  // own result matters because buffered bytes may only reach the disk here.
  if (std::fclose(file) != 0 || !written) LOG_Print(kLogLevelError, "note write error, code = %d!", errno);
}

}  // namespace

std::string DispatchNotesDirectory() {
  const std::string documents = rh5k::platform::KnownFolder(rh5k::platform::Folder::CommonDocuments);
  if (documents.empty()) return {};
  const std::string dir = documents + "/" + std::string(kNotesFolder);
  // A folder left by an earlier dispatch is fine; any other failure gives an empty string.
  if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) return {};
  return dir;
}

std::string DispatchNotePath(std::string_view printerName) {
  const std::string_view name = printerName.empty() ? kFailNoteName : printerName;
  return rh5k::platform::KnownFolder(rh5k::platform::Folder::CommonDocuments) + "/" +
         std::string(kNotesFolder) + "/" + EscapeFileName(name) + std::string(kNoteExtension);
}

}  // namespace rh5k::statusmon

int CheckA3Support(const std::string& printerName) {
  LOG_Print(1, "check paper support, %s", printerName.c_str());
  // The paper names a capability query of this driver answers: its form list.
  const std::vector<FormEntry> forms = GetDatabaseForms();
  LOG_Print(1, "nItems %d", static_cast<int>(forms.size()));
  int out = 0;
  for (const FormEntry& form : forms) {
    const std::string_view name = std::string_view(form.form.name).substr(0, rh5k::statusmon::kPaperNameChars - 1);
    // Only the start of the name counts: "a3 wide" matches, "ISO A3" does not.
    if (rh5k::platform::text::StartsWithNoCase(name, rh5k::statusmon::kA3Prefix)) {
      out = 1;
      break;
    }
  }
  LOG_Print(1, "out %d", out);
  return out;
}

// The note depends on how far the dispatch got. With no usable printer, or no A3 printer for a job
// that needs one, the name goes to the "Fail" note. A job file that cannot be read while printers
// exist, or a print that fails, leaves no note. In all these cases the job file is still removed
// and 1 returned.
int SM_RedirectPRN(const std::string& statusFile, const std::string& jobFile) {
  using namespace rh5k::statusmon;
  LOG_Print(1, "In 0920_02");
  auto mutex = AcquireDispatchMutex();

  const std::vector<Candidate> candidates = UsefulPrinters();
  const std::optional<std::vector<std::uint8_t>> job = LoadJobFile(jobFile);
  const Candidate* chosen = nullptr;
  bool writeNote = true;
  std::string documentName(kDefaultDocumentName);
  if (job) documentName = DocumentName(AsText(*job));

  if (!candidates.empty()) {
    const bool needA3 = job && NeedsA3Printer(AsText(*job));
    LOG_Print(1, "NeedA3Printer = %d", needA3 ? 1 : 0);
    chosen = ChoosePrinter(candidates, StartIndex(candidates, statusFile), needA3);
    LOG_Print(1, "Select PrinterName is %s", chosen ? chosen->name.c_str() : "");
    if (!job) {
      LOG_Print(kLogLevelError, "SM_LoadPRNfile error, buffer NULL\n");
      writeNote = false;
    } else if (chosen != nullptr) {
      // The turn is stored before printing, so a printer that fails does not get the next job
      // again while others are waiting for theirs. If storing fails, the job is printed all the
      // same.
      if (!rh5k::platform::WritePrivateProfileString(kJobInformationSection, kLastPrinterKey,
                                                     chosen->name, statusFile))
        LOG_Print(kLogLevelError, "write LastPrinterName error, code = %d!", LastError());
      // A failed print is logged where it failed and gets no note.
      writeNote = PrintJob(*chosen, documentName, *job);
    }
  }
  if (writeNote) AppendNote(chosen ? chosen->name : std::string(), documentName);

  LOG_Print(1, "ReleaseMutex");
  // Released only after the note is written, so another dispatch waiting for the mutex sees the
  // new turn. The pointer may be null here, which reset accepts.
  mutex.reset();
  MISC_Remove(jobFile);
  LOG_Print(1, "out");
  return 1;
}
