// rh5k jobs: the jobs of the spooler store, one line each.
#include <algorithm>
#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "hosts/cli/command.h"
#include "hosts/cli/printable.h"
#include "platform/spooler.h"

namespace rh5k::cli {

namespace {

namespace spool = rh5k::platform::spool;

constexpr std::string_view kUsage =
    "usage: rh5k jobs [[--printer] NAME]\n"
    "\n"
    "Lists the jobs of the spooler store under the data root: id, printer,\n"
    "document, user, status, size in bytes and when the job was submitted.\n"
    "\n"
    "options:\n"
    "  --printer NAME     only the jobs of this printer\n"
    "  -h, --help         this help\n";

// One status bit and the word shown for it. The order of the table below is the order of the words
// in the output.
struct StatusWord {
  DWORD bit;
  std::string_view word;
};
constexpr std::array<StatusWord, 8> kStatusWords = {{
    {spool::kJobStatusPaused, "paused"},
    {spool::kJobStatusError, "error"},
    {spool::kJobStatusDeleting, "deleting"},
    {spool::kJobStatusSpooling, "spooling"},
    {spool::kJobStatusPrinting, "printing"},
    {spool::kJobStatusPrinted, "printed"},
    {spool::kJobStatusDeleted, "deleted"},
    {spool::kJobStatusComplete, "complete"},
}};

// Joins the words of all set bits with commas, so a job with the error and printing bits reads
// "error,printing". A status with none of the listed bits reads "queued".
std::string StatusText(DWORD status) {
  std::string text;
  for (const StatusWord& s : kStatusWords) {
    if (!(status & s.bit)) continue;
    if (!text.empty()) text += ',';
    text += s.word;
  }
  return text.empty() ? "queued" : text;
}


// Display width of UTF-8 text: code points, near enough for names.
std::size_t Width(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char ch) {
    // Bytes of the form 10xxxxxx continue a character and are not counted: "é" is two bytes, C3
    // A9, and counts as 1.
    return (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
  }));
}

// Needs at least one row, and no row may have more cells than the first, since the first row fixes
// the number of columns. RunJobs meets this by putting the headings first.
void PrintTable(std::ostream& out, const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> widths(rows.front().size(), 0);
  for (const auto& row : rows)
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], Width(row[c]));
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      line += row[c];
      // Pads by display width rather than bytes, so accented names stay aligned. In a column 8
      // wide, a 5-character cell gets 3 + 2 = 5 spaces. The last column is not padded, so lines
      // carry no trailing spaces from it.
      if (c + 1 < row.size()) line += std::string(widths[c] - Width(row[c]) + 2, ' ');
    }
    out << line << '\n';
  }
}

}  // namespace

int RunJobs(const std::vector<std::string>& args, Io io) {
  std::string printer;
  bool printerGiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-h" || a == "--help") {
      io.out << kUsage;
      return kExitOk;
    }
    // Needs a following word that is not empty; otherwise the flag falls through to the error
    // below, which then says that a name is missing. The name itself may start with a dash.
    if (a == "--printer" && i + 1 < args.size() && !args[i + 1].empty()) {
      printer = args[++i];
      printerGiven = true;
      continue;
    }
    // The printer may also be named on its own, once.
    if (!a.empty() && a[0] != '-' && !printerGiven) {
      printer = a;
      printerGiven = true;
      continue;
    }
    io.err << "rh5k jobs: " << (a == "--printer" ? "--printer needs a name" : "unexpected argument '" + a + "'")
           << "\n"
           << kUsage;
    return kExitUsage;
  }

  // Without a printer argument the name is empty and the listing covers the whole store.
  const std::vector<spool::JobInfo1> jobs = spool::EnumJobs(printer);
  if (jobs.empty()) {
    spool::PrinterHandle queue;
    // Only an empty listing needs this check: it tells a known printer without jobs, which is a
    // success, from a name no printer has, which is a usage error.
    if (printerGiven && !spool::OpenPrinter(printer, queue)) {
      io.err << "rh5k jobs: no printer '" << Printable(printer) << "'\n";
      return kExitUsage;
    }
    io.out << (printerGiven ? "No jobs for printer '" + Printable(printer) + "'.\n" : "No jobs.\n");
    return kExitOk;
  }
  // The headings are an ordinary row, so they take part in the column widths.
  std::vector<std::vector<std::string>> rows = {
      {"ID", "PRINTER", "DOCUMENT", "USER", "STATUS", "SIZE", "SUBMITTED"}};
  for (const spool::JobInfo1& job : jobs) {
    // Names, titles and times from the store go through Printable before they reach the terminal;
    // the numbers and status words are made here and need no such step.
    rows.push_back({std::to_string(job.jobId), Printable(job.printerName), Printable(job.document),
                    Printable(job.userName), StatusText(job.status), std::to_string(job.size),
                    Printable(job.submitted)});
  }
  PrintTable(io.out, rows);
  return kExitOk;
}

}  // namespace rh5k::cli
