// PJL job header and trailer.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "foundation/log.h"
#include "output/ansi.h"
#include "output/stream.h"
#include "settings/tables.h"

namespace rh5k::output {

namespace {

constexpr std::string_view kHiddenValue = "(hidden)";
constexpr std::size_t kFormatBuffer = 1024;

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char text[kFormatBuffer];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// Names from the spooler and the application end up inside PJL lines. A
// control byte (CR, LF, ESC) would let a document title start PJL commands or
// leave the language, so it becomes a blank. A COMMENT runs to the line end
// and keeps its quotes.
std::string PjlCommentSafe(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) c = ' ';
  }
  return out;
}

// Inside a quoted value a double quote would end the value early; it
// becomes an apostrophe.
std::string PjlSafe(std::string_view text) {
  std::string out = PjlCommentSafe(text);
  std::replace(out.begin(), out.end(), '"', '\'');
  return out;
}

// Collects the header or trailer: bytes for the printer, and the same text for
// the log with secret values left out.
class PjlText {
 public:
  explicit PjlText(std::vector<std::uint8_t>& out) : out_(out), start_(out.size()) {}

  void Raw(std::string_view bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }
  void Line(std::string_view text) {
    Raw(text);
    Raw(kCrLf);
    if (LOG_IsEnabled()) logLines_.emplace_back(text);
  }
  // A line whose quoted value must never reach the log.
  void SecretLine(std::string_view key, std::string_view value) {
    Raw(key);
    Raw("=\"");
    Raw(PjlSafe(value));
    Raw("\"");
    Raw(kCrLf);
    if (LOG_IsEnabled()) logLines_.push_back(std::string(key) + "=" + std::string(kHiddenValue));
  }
  void Log() const {
    for (const auto& line : logLines_) LOG_Print(1, "%s", line.c_str());
    LOG_Print(1, "%zu bytes", out_.size() - start_);
  }
  // Undoes everything appended, for a header that cannot be completed.
  void Discard() { out_.resize(start_); }

 private:
  std::vector<std::uint8_t>& out_;
  std::size_t start_;
  std::vector<std::string> logLines_;
};

std::string AnsiOrEmpty(std::string_view text, std::size_t bufferBytes) {
  return MISC_ToAnsi(text, bufferBytes).value_or(std::string());
}

const char* OnOff(bool on) { return on ? "ON" : "OFF"; }

}  // namespace

PrntLocalTime PrntLocalTimeNow() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  ::localtime_r(&now.tv_sec, &local);
  constexpr long kNanosPerMilli = 1000000;
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
          local.tm_min,         local.tm_sec,     static_cast<int>(now.tv_nsec / kNanosPerMilli)};
}

std::string PJL_DocumentName(std::string_view spoolerName) {
  auto ansi = MISC_ToAnsi(spoolerName, kNameBufferBytes);
  if (!ansi) return {};
  std::string name = std::move(*ansi);
  if (auto slash = name.rfind('\\'); slash != std::string::npos) name.erase(0, slash + 1);
  // "Microsoft Word - Report.docx" announces Report.docx.
  if (auto marker = name.find(kOfficeMarker); marker != std::string::npos) {
    auto dash = name.find(kOfficeSeparator, marker + kOfficeMarker.size());
    if (dash != std::string::npos) name.erase(0, dash + kOfficeSeparator.size());
  }
  if (name.size() > kDocumentNameMax) name.resize(kDocumentNameCut);
  return name;
}

std::optional<std::string> PJL_JobName(const PrntJobInfo& job) {
  std::string ansi;
  if (job.secLevel != 0) {
    auto id = MISC_ToAnsi(job.secId, kSecureBufferBytes);
    if (!id) return std::nullopt;
    ansi = std::move(*id);
  } else {
    std::string user = AnsiOrEmpty(job.userName, kNameBufferBytes);
    if (user.size() > kJobNameUserMax) user.resize(kJobNameUserMax);
    std::string document = PJL_DocumentName(job.documentName);
    const std::size_t room = kJobNameBudget - user.size();
    if (document.size() > room) document.resize(room);
    ansi = user + ":" + document;
  }
  return MISC_AsciiToUTF8(ansi);
}

int PJL_BuildStartJob(const PrntJobInfo& job, std::vector<std::uint8_t>& out,
                      std::string* documentSent, PrntError* why) {
  LOG_FUNCTION();
  PjlText pjl(out);
  auto fail = [&](const char* what) {
    LOG_Print(kLogLevelError, "%s cannot be converted", what);
    pjl.Discard();
    if (why) *why = PrntError::kAnsiConversion;
    return 0;
  };

  // 1-2: leave whatever language the printer was in, cancel a stale job.
  pjl.Raw(kReset);
  pjl.Raw(kUel);
  pjl.Line(kPjlCancel);
  pjl.Line(kPjlEoj);
  pjl.Raw(kUel);
  pjl.Raw(kUel);
  // 3-14
  pjl.Line(kPjl);
  pjl.Line("@PJL JOB NAME=\"" + PjlSafe(job.jobName) + "\"");
  pjl.Line(Format("@PJL SET TIMEOUT=%d", job.waitTimeout));
  pjl.Line("@PJL COMMENT " + std::string(kVersionComment));
  const std::string document = PJL_DocumentName(job.documentName);
  pjl.Line("@PJL COMMENT " + PjlCommentSafe(document));
  pjl.Line("@PJL COMMENT " + PjlCommentSafe(AnsiOrEmpty(job.userName, kNameBufferBytes)));
  pjl.Line("@PJL COMMENT " + PjlCommentSafe(AnsiOrEmpty(job.machineName, kNameBufferBytes)));
  pjl.Line("@PJL COMMENT " + PjlCommentSafe(AnsiOrEmpty(job.printerName, kNameBufferBytes)));
  pjl.Line("@PJL COMMENT " + PjlCommentSafe(AnsiOrEmpty(job.portName, kPortBufferBytes)));
  pjl.Line("@PJL COMMENT " + PjlCommentSafe(AnsiOrEmpty(job.printerIp, kIpBufferBytes)));
  const PrntLocalTime& t = job.localTime;
  pjl.Line(Format("@PJL COMMENT %04d/%02d/%02d", t.year, t.month, t.day));
  pjl.Line(Format("@PJL COMMENT %02d:%02d:%02d:%02d", t.hour, t.minute, t.second, t.millisecond));
  pjl.Line(Format("@PJL COMMENT JBIG,%02d,%02d", job.jbigOrder, job.jbigOptions));

  // 15-17: secure print
  if (job.secLevel != 0) {
    pjl.Line(Format("@PJL SET HOLDTYPE=%s", job.secLevel > 1 ? "PRIVATE" : "PUBLIC"));
    if (job.secLevel == 2) {
      auto key = MISC_ToAnsi(job.secPassword, kSecureBufferBytes);
      if (!key) return fail("HOLDKEY");
      pjl.SecretLine("@PJL SET HOLDKEY", *key);
      pjl.Line(Format("@PJL SET HOLDLIMIT=%d", job.secRemoveFile));
    }
  }
  // 18
  auto jobName = PJL_JobName(job);
  if (!jobName) return fail("secure-print ID");
  pjl.Line(std::string(kPjlSetJobName) + "\"" + PjlSafe(*jobName) + "\"");
  // 19-20: job accounting
  if (job.accountingEnabled) {
    auto name = MISC_ToAnsi(job.actName, kSecureBufferBytes);
    if (!name) return fail("account name");
    auto password = MISC_ToAnsi(job.actPassword, kSecureBufferBytes);
    if (!password) return fail("account password");
    pjl.Line("@PJL SET USERNAME=\"" + PjlSafe(*name) + "\"");
    pjl.SecretLine("@PJL SET ACCTPASS", *password);
  }
  // 21-25
  pjl.Line(Format("@PJL SET ECONOMODE=%s", OnOff(job.tonerSaving)));
  pjl.Line(Format("@PJL SET DENSITY=%d", job.density));
  pjl.Line(Format("@PJL SET AUTOSELECT=%s", OnOff(job.trayCode == kTrayCodeAuto)));
  pjl.Line(Format("@PJL SET DUPLEX=%s",
                  OnOff(job.duplexEnabled && job.duplexMode != kDuplexModeManual)));
  // Follows the mode alone, also when DUPLEX says OFF.
  if (job.duplexMode == kDuplexModeLongEdge) pjl.Line("@PJL SET DUPLEXTYPE=BOOKLET");
  if (job.duplexMode == kDuplexModeShortEdge) pjl.Line("@PJL SET DUPLEXTYPE=CALENDAR");
  // 26
  if (job.printQuality == kPrintQuality600) {
    const auto rows = ResolutionTable();
    const int row = LocateResTblInx(static_cast<int>(job.resolutionCode));
    pjl.Line(Format("@PJL SET RESOLUTION=%d", rows[static_cast<std::size_t>(row)].xdpi));
  } else {
    pjl.Line(Format("@PJL SET XRESOLUTION=%d", job.printQuality));
    pjl.Line(Format("@PJL SET YRESOLUTION=%u", job.resolutionCode));
  }
  // 27-31: with collation the driver repeats the pages itself.
  pjl.Line(Format("@PJL SET COPIES=%d", job.collate ? 1 : job.copies));
  pjl.Line("@PJL SET MEDIASOURCE=TRAY1");
  pjl.Line("@PJL SET JUSTIFIED=LEFT");
  pjl.Line("@PJL SET MIRROR=OFF");
  pjl.Line("@PJL SET MARGINS=NORMAL");
  // 32-35
  if (job.orientationCapability) pjl.Line("@PJL SET IMPR=1");
  pjl.Line(Format("@PJL SET BIDICOMM=%s", OnOff(job.bidiEnabled)));
  int orientation = job.firstPageOri;
  if (job.nup == kNupTwo) {  // two pages side by side turn the sheet
    if (orientation == kOrientPortrait)
      orientation = kOrientLandscape;
    else if (orientation == kOrientLandscape)
      orientation = kOrientPortrait;
  }
  const bool portrait = !job.orientationCapability || orientation == kOrientPortrait;
  pjl.Line(Format("@PJL SET ORIENTATION=%s", portrait ? "PORTRAIT" : "LANDSCAPE"));
  pjl.Line(kPjlEnterLanguage);

  pjl.Log();
  if (documentSent) *documentSent = document;
  if (why) *why = PrntError::kNone;
  return 1;
}

int PJL_BuildCloseJob(const PrntJobInfo& job, std::string_view documentSent,
                      std::vector<std::uint8_t>& out) {
  LOG_FUNCTION();
  PjlText pjl(out);
  // A zero N-up would divide by zero; no sheet holds fewer than one page.
  const std::uint32_t nup = job.nup == 0 ? 1 : job.nup;
  pjl.Raw(kReset);
  pjl.Raw(kUel);
  pjl.Line(kPjl);
  pjl.Line("@PJL COMMENT " + PjlCommentSafe(documentSent));
  pjl.Line(Format("@PJL COMMENT TOTAL,%u,PAGES", job.pageCount / nup));
  pjl.Line(Format("@PJL SET TIMEOUT=%d", kTrailerTimeout));
  pjl.Line(kPjlEoj);
  pjl.Raw(kUel);
  pjl.Log();
  return 1;
}

}  // namespace rh5k::output
