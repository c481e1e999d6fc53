/*
 * Turns each finished job into page files, a log record and a printed line. JobDone runs the job's
 * bytes through the stream reader, whose callback writes the printed pages as they are decoded;
 * the report it returns then supplies the problems that decide whether the job is ok.
 * CheckPageTotal uses openDocument_ to carry an image count from one job to a later one, so jobs
 * have to be handed over in the order they arrived. Numbering goes on from what the directory held
 * at construction, and a failed write is remembered in error_ while the job is still reported.
 */
#include "tools/emulator/job_output.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <system_error>
#include <utility>

#include "tools/decode/page_files.h"
#include "tools/decode/stream_reader.h"
#include "platform/text.h"

namespace rh5k::emulator {

namespace {

namespace fs = std::filesystem;
constexpr std::string_view kJobPrefix = "job-";
constexpr std::string_view kHidden = "(hidden)";
// Settings whose values are replaced in the log. The key itself stays visible, and the match is
// exact, including case.
constexpr std::string_view kSecretKeys[] = {"HOLDKEY", "ACCTPASS"};
constexpr std::size_t kJobNumberDigits = 4;
constexpr std::uint64_t kTwoColourImages = 2;

std::string Quote(std::string_view raw) { return rh5k::platform::text::JsonQuote(raw); }

std::string List(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + Quote(items[i]);
  return out + "]";
}

bool IsSecret(std::string_view key) {
  for (auto k : kSecretKeys)
    if (key == k) return true;
  return false;
}

// A comment's role follows from its position in the job, not from its text. The result is empty if
// the job has no comment at that position.
std::string Comment(const decode::JobReport& job, std::string_view role) {
  for (std::size_t i = 0; i < job.comments.size(); ++i)
    if (decode::CommentRole(i) == role) return job.comments[i];
  return {};
}

// Four digits is a minimum width, so job 12345 gets five. JobNumberOf reads these names back and
// has to change together with this format.
std::string PageName(std::size_t job, std::size_t page) {
  char name[48];
  std::snprintf(name, sizeof name, "job-%04zu-page-%04zu", job, page);
  return name;
}

// Writes through a temporary name so that a file seen is a whole file.
// The number after "job-" in a name, or 0.
std::size_t JobNumberOf(const std::string& name) {
  // "job-0012-page-0001.pbm" gives 12, while "job-12" gives 0 because fewer than four digits are
  // not taken as a job number. Reading stops after nine digits, which keeps n from overflowing.
  if (name.rfind(kJobPrefix, 0) != 0) return 0;
  std::size_t n = 0;
  std::size_t i = kJobPrefix.size();
  for (; i < name.size() && i < kJobPrefix.size() + 9 && name[i] >= '0' && name[i] <= '9'; ++i)
    n = n * 10 + static_cast<std::size_t>(name[i] - '0');
  return i - kJobPrefix.size() >= kJobNumberDigits ? n : 0;
}

const char* EndingName(JobEnding e) {
  switch (e) {
    case JobEnding::kComplete:
      return "complete";
    case JobEnding::kHostCancel:
      return "cancelled by the host";
    case JobEnding::kPrinterCancel:
      return "cancelled by the printer";
    case JobEnding::kBroken:
      return "broken";
    case JobEnding::kIncomplete:
      return "incomplete";
  }
  return "";
}

// Page images a record carries: a two-colour record holds two.
std::uint64_t ImagesOf(const decode::JobReport& r) {
  std::uint64_t n = 0;
  // Any count other than two, zero included, is taken as one image.
  for (const auto& p : r.pages) n += p.imagesPerPage == kTwoColourImages ? kTwoColourImages : 1;
  return n;
}

}  // namespace

// The trailer's total is the page images begun over the whole document (a
// two-colour page counts its two images) divided by the pages on a sheet,
// and each record is one sheet side. Records the driver repeats for copies
// come on top, so only fewer images than the total tell of a lost page. A
// manual two-sided document is two jobs of the same job and document name,
// each trailer counting the whole document: the first is held against the
// total together with the second.
void JobOutput::CheckPageTotal(const decode::JobReport& r, FinishedJob& job,
                               std::vector<std::string>& problems) {
  // Taken out and cleared at once, so a remembered document is held against one check only, even
  // when that check returns early because the job was cancelled or has no total.
  std::optional<OpenDocument> open = std::exchange(openDocument_, std::nullopt);
  if (job.ending != JobEnding::kComplete || !r.complete || !r.totalPages) return;
  const std::string document = Comment(r, "document");
  const bool goesOn = open && open->name == r.jobName && open->document == document;
  // With a total of 6 and 3 images in each of two jobs, the first check remembers 3 and the second
  // sees 3 + 3 = 6, which is enough. Had the second job brought only 2, the sum of 5 would be
  // reported as a problem.
  const std::uint64_t images = ImagesOf(r) + (goesOn ? open->images : 0);
  const std::uint32_t total = *r.totalPages;
  if (images >= total) return;
  // Only a first job may be excused by the job after it. When this one already continues a
  // document, its shortfall is final, so a document spans two jobs at most.
  if (!goesOn && !job.nextHeader.empty()) {
    const decode::StreamReport next = decode::ReadStream(job.nextHeader);
    if (!next.jobs.empty() && next.jobs.front().jobName == r.jobName &&
        Comment(next.jobs.front(), "document") == document) {
      openDocument_ = OpenDocument{r.jobName, document, images};
      // A note and not a problem, so the first half of a two-sided document can still be ok.
      job.notes.push_back("page total " + std::to_string(total) + " is for the whole document, " +
                          "which goes on in the next job: " + std::to_string(images) + " here");
      return;
    }
  }
  problems.push_back("trailer counts " + std::to_string(total) + " pages, only " +
                     std::to_string(images) + " arrived" +
                     (goesOn ? " in the document's two jobs" : ""));
}

JobOutput::JobOutput(std::string dir, std::ostream& lines) : dir_(std::move(dir)), lines_(lines) {
  std::error_code ec;
  std::size_t last = 0;
  // A directory that cannot be read ends the loop through ec and counts as holding no jobs.
  for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec))
    last = std::max(last, JobNumberOf(it->path().filename().string()));
  std::ifstream log(fs::path(dir_) / kLogFileName);
  std::size_t logged = 0;
  for (std::string line; std::getline(log, line);) logged += line.empty() ? 0 : 1;
  // Both sources are needed: a job without printed pages leaves only a log line, and a log may be
  // gone while page files remain. With files up to job-0007 and nine log lines, the next job is
  // 10.
  next_ = std::max(last, logged) + 1;
}

void JobOutput::JobDone(FinishedJob job) {
  const std::size_t number = next_++;
  ++done_;
  const bool cancelled =
      job.ending == JobEnding::kHostCancel || job.ending == JobEnding::kPrinterCancel;

  // Indexed by page number, which starts at 1, so slot 0 stays unused. An empty name means the
  // page has no file and becomes null in the record.
  std::vector<std::string> files(job.pagesReceived + 1);
  std::string writeError;
  const decode::StreamReport report = decode::ReadStream(
      job.bytes, {},
      [&](const decode::JobReport&, const decode::PageReport& page,
          std::span<const std::uint8_t> bits) {
        // Pages received but not printed get no file, though they still appear in the report.
        // After the first failed write no further page is tried.
        if (page.number > job.pagesPrinted || !writeError.empty()) return;
        const fs::path base = fs::path(dir_) / PageName(number, page.number);
        const auto write = [&](const char* ext, decode::PageFormat format) {
          return decode::WritePageFile(fs::path(base).replace_extension(ext).string(), format,
                                       page.width, page.height, bits, writeError);
        };
        // The name is recorded only when both formats were written. The size check covers a page
        // number beyond the count the session received.
        if (write(".pbm", decode::PageFormat::kPbm) && write(".png", decode::PageFormat::kPng) &&
            page.number < files.size())
          files[page.number] = base.filename().string() + ".pbm";
      });
  // Set only on failure, so a later good job does not clear an earlier error.
  if (!writeError.empty()) error_ = writeError;

  // Stays null when the reader found no job, and each later use has to allow for that.
  const decode::JobReport* r = report.jobs.empty() ? nullptr : &report.jobs.front();
  // The order of the checks matters, since the printed line shows only the first problem: how the
  // job ended comes before details of its content.
  std::vector<std::string> problems;
  if (job.ending == JobEnding::kBroken)
    problems.push_back(job.brokenWhy + " (at byte " + std::to_string(job.brokenOffset) + ")");
  if (job.ending == JobEnding::kIncomplete) problems.push_back(job.brokenWhy);
  if (!job.hadHeader && job.ending != JobEnding::kBroken)
    problems.push_back("no job header arrived");
  // A cancelled or cut job lacks its trailer by nature; anything else the
  // reader finds is a fault of the stream.
  if (report.broken && job.hadHeader && job.ending == JobEnding::kComplete)
    problems.push_back(report.breakMessage + " (at job byte " + std::to_string(report.breakOffset) +
                       ")");
  if (report.jobs.size() > 1) problems.push_back("more than one job header in one job");
  if (r)
    for (const auto& p : r->problems) problems.push_back(p);
  for (const auto& f : job.hostFaults) problems.push_back(f);
  if (r) CheckPageTotal(*r, job, problems);
  if (!writeError.empty()) problems.push_back(writeError);

  // Faults of a single page stay in that page's record and not in problems, so they reach the
  // job's ok through this flag.
  bool pagesOk = true;
  std::string pages = "[";
  if (r) {
    for (std::size_t i = 0; i < r->pages.size(); ++i) {
      const decode::PageReport& p = r->pages[i];
      pagesOk = pagesOk && p.ok();
      const bool printed = p.number <= job.pagesPrinted;
      // The conditional yields a temporary copy, which the const reference keeps alive to the end
      // of the loop body.
      const std::string& file = p.number < files.size() ? files[p.number] : std::string();
      pages += std::string(i ? "," : "") + "{\"page\":" + std::to_string(p.number) +
               ",\"width\":" + std::to_string(p.width) + ",\"height\":" + std::to_string(p.height) +
               ",\"paper\":" + std::to_string(p.paper) + ",\"media\":" + std::to_string(p.media) +
               ",\"tray\":" + std::to_string(p.tray) +
               ",\"compression\":" + std::to_string(p.compression) +
               ",\"images\":" + std::to_string(p.imagesPerPage) +
               ",\"blackDots\":" + std::to_string(p.blackDots) + ",\"checksumOk\":" +
               (p.checksum ? (p.checksumComputed == p.checksum ? "true" : "false") : "null") +
               ",\"ok\":" + (p.ok() ? "true" : "false") +
               ",\"printed\":" + (printed ? "true" : "false") +
               ",\"file\":" + (file.empty() ? std::string("null") : Quote(file)) +
               ",\"problems\":" + List(p.problems) + "}";
    }
  }
  pages += "]";

  std::string settings = "{";
  if (r)
    for (std::size_t i = 0; i < r->settings.size(); ++i)
      settings += std::string(i ? "," : "") + Quote(r->settings[i].key) + ":" +
                  Quote(IsSecret(r->settings[i].key) ? kHidden : r->settings[i].value);
  settings += "}";

  const std::string jobName = r ? r->Setting("JOBNAME").value_or("") : "";
  const bool ok = job.ending == JobEnding::kComplete && problems.empty() && pagesOk;
  // RH5K_VERSION is joined to its neighbours by the preprocessor's string rules and so must be a
  // string literal. The record has to stay on one line, because the constructor counts log lines
  // to find the next job number.
  std::string line = "{\"job\":" + std::to_string(number) + ",\"rh5k\":\"" RH5K_VERSION "\"" +
                     ",\"connection\":" + Quote(connection_) +
                     ",\"name\":" + Quote(r ? r->jobName : "") + ",\"jobName\":" + Quote(jobName) +
                     ",\"user\":" + Quote(r ? Comment(*r, "user") : "") +
                     ",\"document\":" + Quote(r ? Comment(*r, "document") : "") +
                     ",\"settings\":" + settings + ",\"pages\":" + pages +
                     ",\"complete\":" + (job.ending == JobEnding::kComplete ? "true" : "false") +
                     ",\"cancelled\":" + (cancelled ? "true" : "false") + ",\"cancelledBy\":" +
                     (job.ending == JobEnding::kHostCancel      ? "\"host\""
                      : job.ending == JobEnding::kPrinterCancel ? "\"printer\""
                                                                : "null") +
                     ",\"broken\":" + (job.ending == JobEnding::kBroken ? "true" : "false") +
                     ",\"ok\":" + (ok ? "true" : "false") + ",\"problems\":" + List(problems) +
                     ",\"queries\":" + std::to_string(job.queries) +
                     ",\"faults\":" + List(job.faults) + ",\"notes\":" + List(job.notes) + "}\n";
  {
    std::ofstream log(fs::path(dir_) / kLogFileName, std::ios::app | std::ios::binary);
    log << line;
    // Closed before the test so that an error in flushing the buffered line is noticed too.
    log.close();
    if (!log) error_ = "cannot append to " + (fs::path(dir_) / kLogFileName).string();
  }

  const std::size_t n = r ? r->pages.size() : 0;
  // When a page fault alone spoils a job, problems is empty and the ending's name stands by
  // itself, as in "complete" where a good job has "ok".
  lines_ << "job " << number << ": \"" << rh5k::platform::text::NormalizeUtf8(jobName) << "\", " << n
         << (n == 1 ? " page, " : " pages, ")
         << (ok ? std::string("ok")
                : std::string(EndingName(job.ending)) +
                      (problems.empty() ? "" : ": " + problems.front()))
         << ", " << job.queries << (job.queries == 1 ? " query" : " queries") << '\n';
  lines_.flush();
}

}  // namespace rh5k::emulator
