// rh5k status: what the language monitor last published about the printer
// in the shared settings and status file.
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/paths.h"
#include "hosts/cli/command.h"
#include "hosts/cli/printable.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/spooler.h"
#include "platform/text.h"

namespace rh5k::cli {

namespace {

constexpr std::string_view kUsage =
    "usage: rh5k status [NAME]\n"
    "\n"
    "Shows the printer state the language monitor last reported: the printer,\n"
    "the job being sent and the printer's messages in words. With NAME, only\n"
    "when that printer reported last.\n"
    "\n"
    "options:\n"
    "  -h, --help         this help\n";

constexpr std::string_view kStatusFileName = "Tanu4k.ini";
constexpr std::string_view kJobSection = "Job Information";
constexpr std::string_view kStoreNameItem = "StoreName";
constexpr DWORD kValueChars = 1024;
constexpr int kMessageStatus = 1027;
constexpr int kMessageExit = 1026;

struct CodeText {
  int code;
  std::string_view text;
};

// The codes the monitor makes of the printer's status reply and its checks.
constexpr CodeText kCodes[] = {
    {5, "cover open"},
    {6, "no toner cartridge"},
    {35, "the paper in the tray does not match the page"},
    {112, "the printer is busy with another channel"},
    {117, "job canceled"},
    {256, "printer error"},
    {257, "duplex unit error"},
    {258, "printer module error"},
    {259, "no fuser"},
    {260, "paper jam at the front cover"},
    {261, "paper jam at the rear cover"},
    {262, "paper jam at the duplex guide"},
    {263, "paper jam at the duplex rear"},
    {264, "paper jam under the duplex unit"},
    {265, "rear cover open"},
    {266, "duplex rear cover open"},
    {267, "manual tray open"},
    {268, "main tray open"},
    {269, "manual tray empty"},
    {270, "main tray empty"},
    {272, "main unit error"},
    {273, "transfer roller error"},
    {274, "feed roller error"},
    {275, "job store full"},
    {276, "storing the job failed"},
    {277, "the stored job was renamed"},
    {278, "tray 2 open"},
    {279, "tray 2 empty"},
    {282, "paper mismatch"},
    {283, "paper jam under the duplex unit"},
    {284, "no sorter"},
    {285, "no collector"},
    {65535, "unknown printer error"},
};


std::string Words(int code) {
  for (const CodeText& c : kCodes)
    if (c.code == code) return std::string(c.text);
  return "printer status " + std::to_string(code);
}

bool ParseCode(std::string_view item, int& code) {
  item = plat::text::Trim(item);
  if (item.empty() || item.size() > 6) return false;
  int value = 0;
  for (char c : item) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  code = value;
  return true;
}

// Lines of the status list: "%4d|" codes and "StoreName|name|" items.
std::vector<std::string> StatusLines(std::string_view list) {
  std::vector<std::string_view> items;
  for (std::size_t start = 0; start < list.size();) {
    const std::size_t bar = list.find('|', start);
    const std::size_t end = bar == std::string_view::npos ? list.size() : bar;
    items.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string_view item = items[i];
    int code = 0;
    if (plat::text::Trim(item) == kStoreNameItem && i + 1 < items.size()) {
      lines.push_back("stored job: " + Printable(items[++i]));
    } else if (ParseCode(item, code)) {
      lines.push_back(std::to_string(code) + "  " + Words(code));
    } else if (!plat::text::Trim(item).empty()) {
      lines.push_back("? " + Printable(item));
    }
  }
  return lines;
}

std::string Read(std::string_view section, std::string_view key, const std::string& file) {
  std::string value;
  plat::GetPrivateProfileString(section, key, "", value, kValueChars, file);
  return value;
}

}  // namespace

int RunStatus(const std::vector<std::string>& args, Io io) {
  std::string name;
  for (const std::string& a : args) {
    if (a == "-h" || a == "--help") {
      io.out << kUsage;
      return kExitOk;
    }
    if (a.starts_with("-") || !name.empty()) {
      io.err << "rh5k status: expects at most one printer NAME\n" << kUsage;
      return kExitUsage;
    }
    name = a;
  }
  if (!name.empty()) {
    plat::spool::PrinterHandle handle;
    if (!plat::spool::OpenPrinter(name, handle)) {
      io.err << "rh5k status: no printer '" << Printable(name) << "'\n";
      return kExitUsage;
    }
  }
  const std::string folder = plat::KnownFolder(plat::Folder::CommonDocuments);
  const std::string file = folder.empty() ? "" : folder + "/" + std::string(kStatusFileName);
  const std::string printer = file.empty() || !plat::PathExists(file) ? "" : Read(kSectionPrinterInformation, "PrinterName", file);
  if (printer.empty()) {
    io.out << "no printer has reported a status yet\n";
    return kExitOk;
  }
  if (!name.empty() && !plat::text::EqualsNoCase(name, printer)) {
    io.out << Printable(name) << ": no status reported (the last report is from " << Printable(printer) << ")\n";
    return kExitOk;
  }
  const std::string jobId = Read(kJobSection, "JobID", file);
  const bool running = Read(kJobSection, "LMRun", file) == "1";
  const std::string message = Read(kSectionPrinterInformation, "Message", file);
  const std::vector<std::string> lines = StatusLines(Read(kSectionPrinterInformation, "Status", file));

  io.out << "printer:  " << Printable(printer) << "\n";
  io.out << "job:      " << (running && !jobId.empty() && jobId != "0" ? Printable(jobId) + " being sent" : "none")
         << "\n";
  int number = 0;
  std::string what = "no message";
  if (ParseCode(message, number) && number == kMessageStatus)
    what = "status reported";
  else if (number == kMessageExit)
    what = "status display closed";
  io.out << "message:  " << (message.empty() ? "-" : Printable(message)) << " (" << what << ")\n";
  if (lines.empty()) {
    io.out << "status:   no errors\n";
  } else {
    for (std::size_t i = 0; i < lines.size(); ++i) io.out << (i == 0 ? "status:   " : "          ") << lines[i] << "\n";
  }
  return kExitOk;
}

}  // namespace rh5k::cli
