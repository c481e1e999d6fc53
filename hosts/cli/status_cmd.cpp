// rh5k status: what the language monitor last published about the printer
// in the shared settings and status file.
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "hosts/cli/command.h"
#include "hosts/cli/printable.h"
#include "hosts/job_sender/printer_status.h"
#include "platform/spooler.h"
#include "platform/text.h"

namespace rh5k::cli {

namespace {

// Answers from one snapshot of the published status. RunStatus settles the arguments first, then
// whether a named queue exists, then reads the snapshot, and stops at the first step that decides
// the answer. StatusLines turns the snapshot's status list into finished text lines, so the
// printing at the end only lays them out. Bad arguments and an unknown printer give kExitUsage,
// while having nothing to show still ends in kExitOk.
constexpr std::string_view kUsage =
    "usage: rh5k status [NAME]\n"
    "\n"
    "Shows the printer state the language monitor last reported: the printer,\n"
    "the job being sent and the printer's messages in words. With NAME, only\n"
    "when that printer reported last.\n"
    "\n"
    "options:\n"
    "  -h, --help         this help\n";

// Lines of the status list.
std::vector<std::string> StatusLines(std::string_view list) {
  // The order of the list is kept, and an entry that is neither a stored job nor a code still gets
  // a line, marked with a question mark, so that it is not lost.
  std::vector<std::string> lines;
  for (const job_sender::StatusItem& item : job_sender::ParseStatusList(list)) {
    switch (item.kind) {
      case job_sender::StatusItem::Kind::StoredJob:
        lines.push_back("stored job: " + Printable(item.text));
        break;
      case job_sender::StatusItem::Kind::Code:
        lines.push_back(std::to_string(item.code) + "  " + job_sender::StatusWords(item.code));
        break;
      case job_sender::StatusItem::Kind::Other:
        lines.push_back("? " + Printable(item.text));
        break;
    }
  }
  return lines;
}

}  // namespace

int RunStatus(const std::vector<std::string>& args, Io io) {
  std::string name;
  for (const std::string& a : args) {
    if (a == "-h" || a == "--help") {
      io.out << kUsage;
      return kExitOk;
    }
    // Arguments are taken in order, so help wins only when it stands before the argument that is
    // refused here.
    if (a.starts_with("-") || !name.empty()) {
      io.err << "rh5k status: expects at most one printer NAME\n" << kUsage;
      return kExitUsage;
    }
    name = a;
  }
  if (!name.empty()) {
    // The handle serves only to learn whether the queue exists. Without this check a mistyped name
    // would look like a printer that has not reported.
    rh5k::platform::spool::PrinterHandle handle;
    if (!rh5k::platform::spool::OpenPrinter(name, handle)) {
      io.err << "rh5k status: no printer '" << Printable(name) << "'\n";
      return kExitUsage;
    }
  }
  const job_sender::PublishedStatus published = job_sender::ReadPublishedStatus();
  const std::string& printer = published.printer;
  if (printer.empty()) {
    io.out << "no printer has reported a status yet\n";
    return kExitOk;
  }
  // Case does not count: RH5K asks for the same printer as rh5k.
  if (!name.empty() && !rh5k::platform::text::EqualsNoCase(name, printer)) {
    io.out << Printable(name) << ": no status reported (the last report is from " << Printable(printer) << ")\n";
    return kExitOk;
  }
  const std::string& message = published.message;
  const std::vector<std::string> lines = StatusLines(published.statusList);

  io.out << "printer:  " << Printable(printer) << "\n";
  io.out << "job:      " << (!published.jobBeingSent.empty() ? Printable(published.jobBeingSent) + " being sent" : "none")
         << "\n";
  int number = 0;
  std::string what = "no message";
  if (job_sender::ParseStatusCode(message, number) && number == job_sender::kMessageStatusReported)
    what = "status reported";
  else if (number == job_sender::kMessageStatusDisplayClosed)
    what = "status display closed";
  io.out << "message:  " << (message.empty() ? "-" : Printable(message)) << " (" << what << ")\n";
  if (lines.empty()) {
    io.out << "status:   no errors\n";
  } else {
    // Lines after the first are indented by ten spaces, the width of the label, so the entries
    // stand in one column.
    for (std::size_t i = 0; i < lines.size(); ++i) io.out << (i == 0 ? "status:   " : "          ") << lines[i] << "\n";
  }
  return kExitOk;
}

}  // namespace rh5k::cli
