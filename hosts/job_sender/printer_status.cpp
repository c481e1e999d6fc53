/*
 * Reads the status file in the common documents folder and turns its values into a
 * PublishedStatus, then offers the parsers that make sense of them. ReadPublishedStatus copies
 * Message and the status list as raw text; ParseStatusList splits the list into items, using
 * ParseStatusCode to tell codes from other text, and StatusWords puts a code into words. Nothing
 * is cached, so each read shows the file as it is at that moment.
 */
#include "hosts/job_sender/printer_status.h"

#include "foundation/paths.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/text.h"

namespace rh5k::job_sender {

namespace {

constexpr std::string_view kStatusFileName = "Tanu4k.ini";
constexpr std::string_view kJobSection = "Job Information";
constexpr std::string_view kStoreNameItem = "StoreName";
constexpr DWORD kValueChars = 1024;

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


std::string Read(std::string_view section, std::string_view key, const std::string& file) {
  std::string value;
  rh5k::platform::GetPrivateProfileString(section, key, "", value, kValueChars, file);
  return value;
}

}  // namespace

PublishedStatus ReadPublishedStatus() {
  PublishedStatus status;
  const std::string folder = rh5k::platform::KnownFolder(rh5k::platform::Folder::CommonDocuments);
  const std::string file = folder.empty() ? "" : folder + "/" + std::string(kStatusFileName);
  if (file.empty() || !rh5k::platform::PathExists(file)) return status;
  status.printer = Read(kSectionPrinterInformation, "PrinterName", file);
  // Without a printer name the rest is not read, so an empty printer field means that the other
  // fields are empty as well.
  if (status.printer.empty()) return status;
  const std::string jobId = Read(kJobSection, "JobID", file);
  const bool running = Read(kJobSection, "LMRun", file) == "1";
  // A job id alone does not mean that a job is going out: LMRun must be "1" too, and an id of "0"
  // stands for no job.
  if (running && !jobId.empty() && jobId != "0") status.jobBeingSent = jobId;
  status.message = Read(kSectionPrinterInformation, "Message", file);
  status.statusList = Read(kSectionPrinterInformation, "Status", file);
  return status;
}

std::string StatusWords(int code) {
  for (const CodeText& c : kCodes)
    if (c.code == code) return std::string(c.text);
  // Codes missing from the table keep their number, so 271 becomes "printer status 271".
  return "printer status " + std::to_string(code);
}

bool ParseStatusCode(std::string_view item, int& code) {
  item = rh5k::platform::text::Trim(item);
  // The limit of six digits keeps the value at 999999 or less, so the sum below cannot overflow an
  // int. Signs are refused by the digit test, and code stays untouched on failure.
  if (item.empty() || item.size() > 6) return false;
  int value = 0;
  for (char c : item) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  code = value;
  return true;
}

std::vector<StatusItem> ParseStatusList(std::string_view list) {
  std::vector<std::string_view> items;
  // In "  35|StoreName|Report|" the bars give "  35", "StoreName" and "Report". After the last bar
  // start equals the size and the loop ends, so a closing bar adds no empty item.
  for (std::size_t start = 0; start < list.size();) {
    const std::size_t bar = list.find('|', start);
    const std::size_t end = bar == std::string_view::npos ? list.size() : bar;
    items.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  std::vector<StatusItem> parsed;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string_view item = items[i];
    int code = 0;
    // The item after StoreName is consumed here with ++i, so a stored job named "35" is not
    // mistaken for a code. A StoreName at the very end has no name to take and is kept as Other.
    if (rh5k::platform::text::Trim(item) == kStoreNameItem && i + 1 < items.size()) {
      parsed.push_back({StatusItem::Kind::StoredJob, 0, std::string(items[++i])});
    } else if (ParseStatusCode(item, code)) {
      parsed.push_back({StatusItem::Kind::Code, code, {}});
    } else if (!rh5k::platform::text::Trim(item).empty()) {
      parsed.push_back({StatusItem::Kind::Other, 0, std::string(item)});
    }
  }
  return parsed;
}

}  // namespace rh5k::job_sender
