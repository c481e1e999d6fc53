// The printer data stream of one job: PJL job header, one OVGDI page record
// per printed side, PJL job trailer. The builders fill a caller's byte buffer
// from plain structs that the device instance fills; PrntStream keeps the
// stream state of a device instance and writes through a ByteSink with the
// spooler-write retry rules.
//
// Results follow the system's convention: 1 on success, 0 on failure; the
// reason of the last failure is kept for messages.
#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "output/stream_format.h"

namespace rh5k::output {

enum class PrntError {
  kNone,
  kAnsiConversion,  // a secure-print or accounting value does not fit the ANSI buffer
  kBadPage,         // no size, too few page bits
  kOutOfMemory,     // "lock outcmdBufHdl Fail!"
  kTooLarge,        // compressed data larger than the page's buffer
  kNoData,          // "no data to send!"
  kWriteFailed,     // the sink refused the data after every retry, or took less
  kNotReady,        // "page %d, not yet!"
  kJobDeleting,     // the spooler is deleting the job: nothing written
};
const char* PrntErrorText(PrntError error);

struct PrntLocalTime {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};
// The local date and time now.
PrntLocalTime PrntLocalTimeNow();

// Everything the job header and trailer say. Text is UTF-8; the builder
// converts it to the stream's 8-bit text.
struct PrntJobInfo {
  std::string jobName;          // decimal millisecond tick count at document start
  int waitTimeout = 0;          // WaitTimeout of the settings record, seconds
  std::string documentName;     // the spooler job's document name, as the spooler has it
  std::string userName;         // of the spooler job
  std::string machineName;      // of the spooler job
  std::string printerName;      // dmDeviceName
  std::string portName;         // the print queue's port
  std::string printerIp;        // as reported by the port; empty when it has none
  PrntLocalTime localTime;
  std::int16_t jbigOrder = kJbigOrder;
  std::int16_t jbigOptions = kJbigOptions;

  int secLevel = 0;             // 0 none, 1 public hold, 2 private hold with password
  std::string secPassword;      // SecPassWord (HOLDKEY), never logged
  int secRemoveFile = 0;        // SecRemoveFile (HOLDLIMIT)
  std::string secId;            // SecID, the job name of a secure job

  bool accountingEnabled = false;
  std::string actName;          // ActName (USERNAME)
  std::string actPassword;      // ActPWD (ACCTPASS), never logged

  bool tonerSaving = false;
  int density = 0;              // 1..7
  int trayCode = 0;             // firmware tray code; kTrayCodeAuto = automatic selection
  bool duplexEnabled = false;   // effective duplex of the job
  int duplexMode = 0;           // 170 manual, 171 long edge, 172 short edge, 173, 174 booklet
  int printQuality = kPrintQuality600;      // dmPrintQuality
  std::uint32_t resolutionCode = kPrintQuality600;
  int copies = 1;               // dmCopies
  bool collate = false;         // epPageCollate: the driver makes the copies
  bool orientationCapability = false;  // printer feature bit 0x20 (IMPR)
  bool bidiEnabled = false;     // queue attribute bit 0x800
  int firstPageOri = kOrientPortrait;  // FirstPageOri: 1 portrait, 2 landscape
  std::uint32_t nup = 1;        // NUP

  std::uint32_t pageCount = 0;  // epPageCount at job end, for the trailer's total

  bool jobBuildEnable = false;
  bool finalJobBuildDocument = false;  // FlushJobBuildData: the "Job Build" document
};

// One printed side as the page record describes it.
struct PrntPageInfo {
  std::uint32_t width = 0;       // fmWidth, pixels
  std::uint32_t height = 0;      // fmHeight, lines (twice the page for a two-colour page)
  std::uint32_t widthBytes = 0;  // fmWidthBytes = (width + 7) / 8
  std::uint8_t paperCode = 0;    // fw paper
  std::uint8_t mediaCode = 0;    // fw Media
  int trayCode = 0;              // fw Tray; kTrayCodeAuto is sent as 0
  std::int16_t collateType = 0;  // CollateType
  bool twoColour = false;        // black image followed by red image
  std::uint8_t monoType = 0;     // MonoType, the colour mode byte
  std::uint32_t compressMode = kCompressJbigStripe;
  std::int16_t jbigOrder = kJbigOrder;
  std::int16_t jbigOptions = kJbigOptions;
  bool drvBlank = false;         // debug DrvBlank: every page is an empty stripe
  std::uint32_t pageIndex = 0;   // epPageIndex, for the log
};

// The 34-byte page header's fields as they go on the wire.
struct PageHeaderFields {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t imageSize = 0;
  std::uint32_t dataLen = 0;
  std::uint32_t blackDots = 0;
  std::uint8_t paper = 0;
  std::uint8_t media = 0;
  int tray = 0;                  // kTrayCodeAuto is sent as 0
  std::int16_t collateType = 0;  // sent only when greater than 1
  std::uint8_t imagesPerPage = kImagesPerPageMono;
  std::uint8_t colourMode = 0;
  std::uint32_t compression = 0;
};

// ---- Builders (append to out) ----------------------------------------------------------

// The document name of header line 6 from the spooler's name: ANSI, the part
// after the last backslash, the document behind an office program's
// "Microsoft ... - " title, at most 64 bytes (else its first 63).
std::string PJL_DocumentName(std::string_view spoolerName);
// The name of the JOBNAME line, in UTF-8 (nullopt when a secure ID does not
// convert). Without a security level: "user:document" of at most 63 bytes.
std::optional<std::string> PJL_JobName(const PrntJobInfo& job);

// The whole job header. documentSent receives header line 6 for the trailer.
int PJL_BuildStartJob(const PrntJobInfo& job, std::vector<std::uint8_t>& out,
                      std::string* documentSent = nullptr, PrntError* why = nullptr);
// The job trailer; documentSent is the document name as header line 6 sent it.
int PJL_BuildCloseJob(const PrntJobInfo& job, std::string_view documentSent,
                      std::vector<std::uint8_t>& out);
// Fills the 34-byte page header; returns its length.
std::size_t PJL_WritePageHeaderType2(const PageHeaderFields& fields,
                                     std::span<std::uint8_t, kPageHeaderSize> header);
// The end-of-page part: no bytes. Always 1.
int Prnt_EndPage(std::vector<std::uint8_t>& out);

// Set bits of the bytes.
std::uint32_t Prnt_CountBlackDots(std::span<const std::uint8_t> bytes);
// The sampling checksum of a width x height page of page.size() bytes; 0 with
// " API_WRONG_PARAMETER" logged when the data is missing or width < 8.
std::uint32_t DataPatternChkSum(std::span<const std::uint8_t> page, std::uint32_t width,
                                std::uint32_t height);

// Compresses the uncompressed page (height x widthBytes bytes) into dest:
// mode 0 copies it, any other mode writes the JBIG entity. dest.size() bounds
// the output. Returns the bytes produced, 0 on failure; adds the time spent
// to *seconds when given.
std::size_t Prnt_OutputCompression(const PrntPageInfo& page, std::span<const std::uint8_t> bits,
                                   std::span<std::uint8_t> dest, double* seconds = nullptr,
                                   PrntError* why = nullptr);

struct PrntPageResult {
  std::uint32_t blackDots = 0;
  std::uint32_t dataLen = 0;     // N, the compressed length
  std::uint32_t checksum = 0;    // modes 3 and 4
  double compressSeconds = 0;
  PrntError error = PrntError::kNone;
};

// The data of a page record (what follows the header): the compressed page,
// without the JBIG header in modes 1 and 3, with the checksum in modes 3 and 4;
// the empty stripe with DrvBlank. At most the uncompressed size + 1024 bytes.
// Replaces data. Both the direct road and the software spool use it.
int Prnt_BuildPageData(const PrntPageInfo& page, std::span<const std::uint8_t> bits,
                       std::vector<std::uint8_t>& data, PrntPageResult* result = nullptr);
// A complete page record (header and data) of the page, appended to record.
int Prnt_WriteOneBandData(const PrntPageInfo& page, std::span<const std::uint8_t> bits,
                          std::vector<std::uint8_t>& record, PrntPageResult* result = nullptr);
// The header fields of a page with its compressed length and black dots.
PageHeaderFields Prnt_PageHeaderFields(const PrntPageInfo& page, std::uint32_t dataLen,
                                       std::uint32_t blackDots);
// A page record of ready-made header fields and data (the spool replay);
// fields.dataLen is taken from data.
int Prnt_BuildPageRecord(PageHeaderFields fields, std::span<const std::uint8_t> data,
                         std::vector<std::uint8_t>& record);

// ---- Writing -------------------------------------------------------------------------------

// Where the stream goes: the spooler job, a file, a test buffer.
struct ByteSink {
  virtual ~ByteSink() = default;
  // Takes all of data, or fails.
  virtual bool Write(std::span<const std::uint8_t> data) = 0;
  // Takes a leading part of data, as the spooler's write call may; taken
  // receives its length. The default takes all or nothing through Write.
  virtual bool WriteSome(std::span<const std::uint8_t> data, std::size_t& taken);
};

// Appends to a caller's buffer.
class VectorSink : public ByteSink {
 public:
  explicit VectorSink(std::vector<std::uint8_t>& out) : out_(out) {}
  bool Write(std::span<const std::uint8_t> data) override;

 private:
  std::vector<std::uint8_t>& out_;
};

struct WriteRetry {
  int attempts = kWriteAttempts;
  std::chrono::milliseconds wait{kWriteRetryWaitMs};
  // Waits between attempts; tests record the waits instead.
  std::function<void(std::chrono::milliseconds)> sleep;
};

// Writes all of data with retries: a failure is logged "Write Error %d / %d,
// retry = %d" and retried after the wait; the sixth consecutive failure gives
// up. A success resets the count. Without a sink (no printer handle) the data
// counts as sent. written receives the bytes taken. 1/0.
int ENGWRITEPRINTER(ByteSink* sink, std::span<const std::uint8_t> data, std::size_t& written,
                    const WriteRetry& retry = {});

// One page record on its way to the stream: the slot a producer thread fills
// and the job's thread writes. The producer sets kPageFlagReady last.
struct PrntPageSlot {
  std::atomic<std::uint32_t> flag{0};
  std::atomic<std::uint32_t> continueProc{0};  // the record is complete, write it
  std::uint32_t pageIndex = 0;
  std::vector<std::uint8_t> record;
};

// Builds the page's record into the slot and hands it over (ContinueProc and
// flag bit 1, in that order).
int Prnt_WriteOneBandData(const PrntPageInfo& page, std::span<const std::uint8_t> bits,
                          PrntPageSlot& slot, PrntPageResult* result = nullptr);

// The stream state of one device instance: the header-sent and page-started
// bits, the document name the header sent, the written-page count.
class PrntStream {
 public:
  // sink may be null: a job without printer handle, whose data counts as sent.
  explicit PrntStream(ByteSink* sink, WriteRetry retry = {});

  std::uint32_t flags() const { return flags_; }
  bool headerSent() const { return (flags_ & kFlagHeaderSent) != 0; }
  bool pageStarted() const { return (flags_ & kFlagPageStarted) != 0; }
  const std::string& documentSent() const { return documentSent_; }
  std::uint32_t pagesWritten() const { return pagesWritten_; }
  PrntError lastError() const { return lastError_; }

  // Opens the job once: writes the header unless it was sent already, or
  // marks it sent without writing for a job-build document that is not the
  // final one. A failed write leaves the bit clear so the next page retries.
  int Prnt_OpenJob(const PrntJobInfo& job);
  // Before each output page: the header if still due, then the page bit.
  int Prnt_StartPage(const PrntJobInfo& job);
  // The trailer (even when no header went out), then clears the header bit.
  // Nothing is written while the spooler deletes the job.
  int Prnt_CloseJob(const PrntJobInfo& job, bool jobDeleting = false);

  int PJL_WriteStartJobCmdType2(const PrntJobInfo& job);
  int PJL_WriteCloseJobCmdType2(const PrntJobInfo& job);

  // Writes a ready page record and releases the slot; "page %d, not yet!"
  // and 0 when it is not ready. In direct mode a failed or short write fails
  // the page, which is still counted and released so later pages go on.
  int Prnt_FlushPage(PrntPageSlot& slot, bool directMode = true);
  // Writes every ready record in page order from the ring; stops at the
  // first page that is not ready.
  int Prnt_FlushAllFinishPage(std::span<PrntPageSlot> ring, bool directMode = true);

  // Writes bytes through the sink with the retry rules.
  int Write(std::span<const std::uint8_t> data);

 private:
  ByteSink* sink_;
  WriteRetry retry_;
  std::uint32_t flags_ = 0;
  std::string documentSent_;
  std::uint32_t pagesWritten_ = 0;
  PrntError lastError_ = PrntError::kNone;
};

}  // namespace rh5k::output
