// This reader is written on its own from the stream's format: it includes
// neither wire/ nor output/, and reads its numbers with its own helpers rather
// than foundation/bytes.h. A fault in a shared definition would be made the
// same way by the writer and by a reader built on it; an independent reading
// catches it, and the tests lean on that.
#include "tools/decode/stream_reader.h"

// JBIG-KIT's header declares C functions without a C++ guard.
extern "C" {
#include <jbig.h>
}

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdio>
#include <string_view>

namespace rh5k::decode {

namespace {

// ---- The stream's byte layout, as the printer reads it ---------------------------
constexpr std::uint8_t kEsc = 0x1B;
// The literals are split after \x1B because a hex escape takes in all hex digits that follow, and
// E is one: "\x1BE" would be read as a single character.
constexpr std::string_view kReset = "\x1B" "E";
constexpr std::string_view kUel = "\x1B" "%-12345X";
// The length is given because the marker ends in a NUL, at which the constructor without a length
// would stop. Its first two bytes equal kReset, which is why Step has to test for this marker
// first.
constexpr std::string_view kPageStart = std::string_view("\x1B" "EGDI\0", 6);
// Counts the 6-byte start marker too: the first field, the width, follows it at 6, and the last,
// the compression mode, is the single byte at 33.
constexpr std::size_t kPageHeaderBytes = 34;
constexpr std::string_view kPjlPrefix = "@PJL";
constexpr std::string_view kEnterLanguage = "@PJL ENTER LANGUAGE=";
constexpr std::string_view kOurLanguage = "OVGDI";
constexpr std::string_view kJobNamePrefix = "@PJL JOB NAME=";
constexpr std::string_view kSetPrefix = "@PJL SET ";
constexpr std::string_view kCommentPrefix = "@PJL COMMENT ";
constexpr std::string_view kEojLine = "@PJL EOJ";
constexpr std::string_view kTotalPrefix = "TOTAL,";
constexpr std::string_view kTotalSuffix = ",PAGES";
constexpr std::string_view kJbigCommentPrefix = "JBIG,";
// Only a job whose first comment is exactly this text has its document name compared by CheckJob.
constexpr std::string_view kVersionComment = "1, 0, 0, 3";
constexpr std::size_t kDocumentCommentIndex = 1;

// Page header fields (little-endian).
constexpr std::size_t kAtWidth = 6, kAtHeight = 10, kAtImageSize = 14, kAtDataLen = 18,
                      kAtBlackDots = 22, kAtPaper = 26, kAtMedia = 27, kAtTray = 28,
                      kAtCollate = 29, kAtBitsPerSample = 30, kAtImages = 31, kAtColour = 32,
                      kAtCompression = 33;

// Page data.
constexpr std::uint8_t kModeRaw = 0, kModeStripe = 1, kModeEntity = 2, kModeStripeSum = 3,
                       kModeEntitySum = 4;
constexpr std::size_t kChecksumBytes = 4;
constexpr std::size_t kChecksumLineStep = 32;
constexpr std::array<std::uint8_t, 2> kEmptyStripe = {0xFF, 0x02};
constexpr std::array<std::uint8_t, 6> kEmptyStripeZeroSum = {0xFF, 0x02, 0, 0, 0, 0};

// JBIG bi-level image header (big-endian numbers).
constexpr std::size_t kBihBytes = 20;
constexpr std::size_t kBihDl = 0, kBihD = 1, kBihP = 2, kBihXd = 4, kBihYd = 8, kBihL0 = 12,
                      kBihMx = 16, kBihMy = 17, kBihOrder = 18, kBihOptions = 19;
// What a device instance always announces; assumed when the header says nothing.
constexpr int kDefaultOrder = 0;
constexpr int kDefaultOptions = 8;
constexpr unsigned kBitsPerByte = 8;

constexpr std::array<std::string_view, 10> kCommentRoles = {
    "version", "document", "user", "machine", "printer", "port", "ip", "date", "time", "jbig"};

// The lowest byte comes first: 60 09 00 00 gives 0x0960 = 2400. Neither this nor Be32 checks the
// range; the caller makes sure that four bytes follow at.
std::uint32_t Le32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint32_t Be32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
         static_cast<std::uint32_t>(b[at + 2]) << 8 | static_cast<std::uint32_t>(b[at + 3]);
}
void PutBe32(std::array<std::uint8_t, kBihBytes>& b, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// Cuts the text at 255 characters, so it is used for numbers in fixed wording. Texts taken from
// the stream, such as a document name, are joined with + instead. The arguments must match the
// format by hand.
std::string Str(const char* format, auto... args) {
  char text[256];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

template <typename T>
std::optional<T> Number(std::string_view text) {
  // The whole text must be the number: "12" is accepted, while "12x", " 12" and an empty text give
  // nullopt, as does a value that does not fit T.
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string Unquote(std::string_view v) {
  // Removes one pair of quotes, and only when both are there. The length test keeps a single quote
  // character from counting as both ends.
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  return std::string(v);
}

std::uint32_t CountBits(std::span<const std::uint8_t> bytes) {
  std::uint64_t n = 0;
  for (std::uint8_t b : bytes) n += static_cast<unsigned>(std::popcount(b));
  return static_cast<std::uint32_t>(n);
}

// The printer's sampling checksum: one byte of every 32nd line, walking one
// column per line, with width / 8 as both column bound and stride, plus the
// last byte.
std::optional<std::uint32_t> SamplingChecksum(std::span<const std::uint8_t> page,
                                              std::uint32_t width, std::uint32_t height) {
  // Rounded down, unlike the line length in CheckAndDecode. With a width of 80, w is 10 and the
  // samples are at 0, 32 * 10 + 2 = 322, 64 * 10 + 4 = 644 and so on. With a width of 84, w is
  // still 10 though a line takes 11 bytes, so the samples drift away from the line starts.
  // Rounding w up would give other sums.
  const std::size_t w = width / kBitsPerByte;
  if (page.empty() || w == 0) return std::nullopt;
  std::uint32_t sum = 0;
  for (std::size_t line = 0; line < height; line += kChecksumLineStep) {
    const std::size_t at = line * w + line % w;
    if (at >= page.size()) break;
    sum += page[at];
  }
  return sum + page.back();
}

// JBIG-KIT's decoder state, freed however decoding ends.
class JbigDecoder {
 public:
  // The state holds memory allocated by the library. Copying is ruled out below because two copies
  // would free it twice.
  JbigDecoder() { jbg_dec_init(&state_); }
  ~JbigDecoder() { jbg_dec_free(&state_); }
  JbigDecoder(const JbigDecoder&) = delete;
  JbigDecoder& operator=(const JbigDecoder&) = delete;
  jbg_dec_state* get() { return &state_; }

 private:
  jbg_dec_state state_{};
};

// Drops the low four bits, so return codes that differ only there count as the same outcome.
int ErrorClass(int rc) { return rc >> 4; }

bool Equal(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  // With both ends given, ranges of different length compare unequal, so data that merely begins
  // like an empty stripe does not match.
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// A state machine over the stream: Step looks at the bytes at pos_ and hands them to one handler,
// which checks that they fit the current state, fills in the last job of report_ and moves on.
// Damage to the stream's structure ends reading through Break. Faults within a page or job are
// collected as problems, and reading goes on.
class Reader {
 public:
  Reader(std::span<const std::uint8_t> data, const ReadOptions& options,
         const PageCallback& onPage)
      : data_(data), options_(options), onPage_(onPage) {
    report_.size = data.size();
  }

  // Each Step must either move pos_ forward or call Break, or the loop would not end. The report
  // is moved out, so a Reader serves for one run.
  StreamReport Run() {
    while (pos_ < data_.size() && !report_.broken) Step();
    if (!report_.broken) Finish();
    return std::move(report_);
  }

 private:
  // A job passes through kHeader, kPages and kTrailer in that order. ENTER LANGUAGE leads from the
  // header to the pages, a reset or UEL to the trailer, and the UEL after EOJ back to
  // kBetweenJobs.
  enum class State { kBetweenJobs, kHeader, kPages, kTrailer };

  std::size_t Left() const { return data_.size() - pos_; }
  bool At(std::string_view bytes) const {
    if (Left() < bytes.size()) return false;
    return std::equal(bytes.begin(), bytes.end(), data_.begin() + static_cast<std::ptrdiff_t>(pos_),
                      [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
  }
  // The rest of the stream is a leading part of bytes: the piece was cut off.
  bool CutOff(std::string_view bytes) const {
    return Left() < bytes.size() &&
           std::equal(data_.begin() + static_cast<std::ptrdiff_t>(pos_), data_.end(), bytes.begin(),
                      [](std::uint8_t b, char c) { return static_cast<std::uint8_t>(c) == b; });
  }

  // Only records the break; the caller has to return afterwards. What was read so far stays in the
  // report.
  void Break(std::size_t offset, std::string message) {
    report_.broken = true;
    report_.breakOffset = offset;
    report_.breakMessage = std::move(message);
  }
  // Needs a started job. The next StartJob may move the jobs in memory, so the reference must not
  // be kept across it.
  JobReport& Job() { return report_.jobs.back(); }
  void StartJob() {
    report_.jobs.emplace_back();
    Job().offset = pos_;
    state_ = State::kHeader;
    sawEoj_ = false;
  }

  void Step() {
    const std::uint8_t b = data_[pos_];
    if (b == kEsc) {
      // The order matters: a page start also begins with the bytes of a reset, so testing kReset
      // first would take every page for the start of the trailer.
      if (At(kPageStart)) return PageRecord();
      if (At(kUel)) return Uel();
      // Among the pages, a stream that ends right after ESC E may be a page start that was cut
      // off, so it is reported as cut off and not taken as a trailer. In the other states no page
      // can follow and ESC E is a reset at once.
      if (At(kReset) && !(state_ == State::kPages && CutOff(kPageStart))) return Reset();
      if (CutOff(kPageStart) || CutOff(kUel) || CutOff(kReset))
        return Break(pos_, Str("stream ends inside an escape sequence at %zu", data_.size()));
      return Break(pos_, "unknown escape sequence");
    }
    // A stream that ends within "@PJL" itself, say after "@P", also goes to PjlLine, which reports
    // it as a line that was cut off.
    if (At(kPjlPrefix) || CutOff(kPjlPrefix)) return PjlLine();
    Break(pos_, Str("unexpected byte 0x%02X", b));
  }

  void Reset() {
    switch (state_) {
      case State::kBetweenJobs:
        StartJob();
        break;
      case State::kPages:  // the trailer begins
        state_ = State::kTrailer;
        Job().hasTrailer = true;
        Job().trailerOffset = pos_;
        break;
      case State::kHeader:
        return Break(pos_, "printer reset inside the job header");
      case State::kTrailer:
        return Break(pos_, "printer reset inside the job trailer");
    }
    pos_ += kReset.size();
  }

  void Uel() {
    switch (state_) {
      case State::kBetweenJobs:
        StartJob();
        break;
      // A UEL inside the header is skipped: it may stand between the reset and the PJL lines.
      case State::kHeader:
        break;
      case State::kPages:  // a trailer without its reset
        state_ = State::kTrailer;
        Job().hasTrailer = true;
        Job().trailerOffset = pos_;
        break;
      case State::kTrailer:
        // The trailer may hold a UEL before its PJL lines as well, so only one that follows EOJ
        // closes the job. Until then complete is not set and CheckJob does not run.
        if (sawEoj_) {
          Job().complete = true;
          CheckJob(Job());
          state_ = State::kBetweenJobs;
        }
        break;
    }
    pos_ += kUel.size();
  }

  void PjlLine() {
    const std::size_t start = pos_;
    // The scan stops at an escape as well as at LF. Without that, a line lacking its end would
    // swallow the following escape sequence and the page data up to the next LF byte.
    std::size_t end = start;
    while (end < data_.size() && data_[end] != '\n' && data_[end] != kEsc) ++end;
    if (end == data_.size())
      return Break(start, Str("stream ends inside a PJL line (at %zu)", data_.size()));
    if (data_[end] == kEsc || end == start || data_[end - 1] != '\r')
      return Break(start, "PJL line not ended by CR LF");
    // Leaves out the CR at end - 1 and the LF at end.
    const std::string line(data_.begin() + static_cast<std::ptrdiff_t>(start),
                           data_.begin() + static_cast<std::ptrdiff_t>(end - 1));
    pos_ = end + 1;
    switch (state_) {
      case State::kBetweenJobs:
        StartJob();
        // StartJob took pos_ as the offset, but pos_ already points behind this line, so the
        // offset is set back to the line's start.
        Job().offset = start;
        HeaderLine(line, start);
        break;
      case State::kHeader:
        HeaderLine(line, start);
        break;
      case State::kPages:
        Break(start, "PJL line among the page records");
        break;
      case State::kTrailer:
        TrailerLine(line);
        break;
    }
  }

  void HeaderLine(const std::string& line, std::size_t offset) {
    JobReport& job = Job();
    // Each line is kept as it stands, including those that none of the cases below picks up.
    job.headerLines.push_back(line);
    const std::string_view l = line;
    if (StartsWith(l, kEnterLanguage)) {
      const std::string_view language = l.substr(kEnterLanguage.size());
      // The page records can be read in this language alone, so any other one breaks the stream
      // here and not at the first page.
      if (language != kOurLanguage)
        return Break(offset, "enters language " + std::string(language) + ", not OVGDI");
      state_ = State::kPages;
    } else if (StartsWith(l, kJobNamePrefix)) {
      job.jobName = Unquote(l.substr(kJobNamePrefix.size()));
    } else if (StartsWith(l, kSetPrefix)) {
      const std::string_view rest = l.substr(kSetPrefix.size());
      const auto eq = rest.find('=');
      // Without a "=" the whole rest becomes the key, with an empty value. Settings stay in stream
      // order and repeated keys are all kept.
      job.settings.push_back({std::string(rest.substr(0, eq)),
                              eq == std::string_view::npos ? "" : Unquote(rest.substr(eq + 1))});
    } else if (StartsWith(l, kCommentPrefix)) {
      const std::string_view text = l.substr(kCommentPrefix.size());
      job.comments.emplace_back(text);
      // "JBIG,0,8" gives order 0 and options 8. DecodeJbig needs them to rebuild the header of a
      // stripe; a value that is not a plain number stays empty and the default is used.
      if (StartsWith(text, kJbigCommentPrefix)) {
        const std::string_view values = text.substr(kJbigCommentPrefix.size());
        const auto comma = values.find(',');
        if (comma != std::string_view::npos) {
          job.jbigOrder = Number<int>(values.substr(0, comma));
          job.jbigOptions = Number<int>(values.substr(comma + 1));
        }
      }
    }
  }

  void TrailerLine(const std::string& line) {
    JobReport& job = Job();
    job.trailerLines.push_back(line);
    const std::string_view l = line;
    if (l == kEojLine) {
      sawEoj_ = true;
    } else if (StartsWith(l, kCommentPrefix)) {
      const std::string_view text = l.substr(kCommentPrefix.size());
      // In "TOTAL,3,PAGES" the prefix and suffix take 6 characters each, which leaves the "3" of
      // the 13.
      if (StartsWith(text, kTotalPrefix) && text.ends_with(kTotalSuffix)) {
        job.totalPages = Number<std::uint32_t>(
            text.substr(kTotalPrefix.size(), text.size() - kTotalPrefix.size() - kTotalSuffix.size()));
      } else if (!job.trailerDocument) {
        // The first comment that is not the total names the document. Further ones are kept in
        // trailerLines but do not replace it.
        job.trailerDocument = std::string(text);
      }
    } else if (StartsWith(l, kSetPrefix)) {
      const std::string_view rest = l.substr(kSetPrefix.size());
      if (StartsWith(rest, "TIMEOUT=")) job.trailerTimeout = Number<int>(rest.substr(8));
    }
  }

  void CheckJob(JobReport& job) {
    // The comments are known by position only, so the one at index 1 is taken for the document
    // name just when the version comment shows the expected layout. The size test comes first
    // because it guards both indexes.
    if (job.comments.size() > kDocumentCommentIndex && job.comments[0] == kVersionComment &&
        job.trailerDocument && *job.trailerDocument != job.comments[kDocumentCommentIndex])
      job.problems.push_back("trailer names document \"" + *job.trailerDocument +
                             "\", the header \"" + job.comments[kDocumentCommentIndex] + "\"");
    if (!job.totalPages) job.problems.push_back("trailer has no page total");
  }

  void PageRecord() {
    const std::size_t start = pos_;
    if (state_ != State::kPages)
      return Break(start, "page record outside the page data of a job");
    // This must precede the field reads and also the subtraction from Left() below, which would
    // wrap around with fewer than 34 bytes left.
    if (Left() < kPageHeaderBytes)
      return Break(start, Str("stream ends inside a page header (%zu of %zu bytes)", Left(),
                              kPageHeaderBytes));
    const auto h = data_.subspan(start, kPageHeaderBytes);
    PageReport page;
    // Counts through the whole stream and does not start again with each job; the page file names
    // are built on it.
    page.number = ++pages_;
    page.offset = start;
    page.dataOffset = start + kPageHeaderBytes;
    page.width = Le32(h, kAtWidth);
    page.height = Le32(h, kAtHeight);
    page.imageSize = Le32(h, kAtImageSize);
    page.dataLen = Le32(h, kAtDataLen);
    page.blackDots = Le32(h, kAtBlackDots);
    page.paper = h[kAtPaper];
    page.media = h[kAtMedia];
    page.tray = h[kAtTray];
    page.collateType = h[kAtCollate];
    page.bitsPerSample = h[kAtBitsPerSample];
    page.imagesPerPage = h[kAtImages];
    page.colourMode = h[kAtColour];
    page.compression = h[kAtCompression];
    if (page.dataLen > Left() - kPageHeaderBytes)
      return Break(start, Str("page data of %u bytes runs past the end of the stream (at %zu)",
                              page.dataLen, data_.size()));
    // The position moves past the data before it is decoded, so a page that fails to decode does
    // not keep the next record from being read.
    pos_ = page.dataOffset + page.dataLen;
    // The page is stored first and then checked in place, so problems and results land in the
    // report, and the callback sees a job that already holds the page.
    Job().pages.push_back(std::move(page));
    CheckAndDecode(Job().pages.back(), data_.subspan(Job().pages.back().dataOffset,
                                                     Job().pages.back().dataLen));
  }

  void CheckAndDecode(PageReport& page, std::span<const std::uint8_t> data) {
    auto problem = [&](std::string text) { page.problems.push_back(std::move(text)); };
    if (page.bitsPerSample != 1) problem(Str("%u bits per sample", page.bitsPerSample));
    if (page.imagesPerPage != 1 && page.imagesPerPage != 2)
      problem(Str("%u images per page", page.imagesPerPage));
    // In 64 bits the product cannot overflow: a line has at most 2^29 bytes and there are fewer
    // than 2^32 lines. In 32 bits a huge page could wrap around to a small size that matches
    // imageSize.
    const std::uint64_t lineBytes = (std::uint64_t{page.width} + kBitsPerByte - 1) / kBitsPerByte;
    const std::uint64_t pageBytes = lineBytes * page.height;
    if (page.width == 0 || page.height == 0) return problem("page has no pixels");
    // Size fields that disagree are a damaged header; decoding it could take a
    // page of any size at its word.
    if (page.imageSize != pageBytes)
      return problem(Str("image data size %u, but %u x %u pixels need %llu", page.imageSize,
                         page.width, page.height, static_cast<unsigned long long>(pageBytes)));
    if (pageBytes > options_.maxPageBytes)
      return problem(Str("page of %llu bytes is larger than the decoding limit of %zu",
                         static_cast<unsigned long long>(pageBytes), options_.maxPageBytes));
    const std::size_t bytes = static_cast<std::size_t>(pageBytes);

    const bool summed = page.compression == kModeStripeSum || page.compression == kModeEntitySum;
    // A raw page of exactly the right size is taken as pixels even if its bytes look like an empty
    // stripe: 16 x 1 dots with the data FF 02 are two bytes of picture, not a blank page.
    const bool raw = page.compression == kModeRaw && data.size() == bytes;
    // The marker for a blank page is accepted in every mode, but the form with four zero bytes
    // only where a checksum belongs. It is recognised here and does not go through the JBIG
    // decoder.
    if (!raw && (Equal(data, kEmptyStripe) || (summed && Equal(data, kEmptyStripeZeroSum)))) {
      page.blank = true;
      if (data.size() == kEmptyStripeZeroSum.size()) page.checksum = 0;
      // The callback gets a full page of zero bits, which is white, so a blank page also yields a
      // page file of the right size.
      const std::vector<std::uint8_t> white(bytes, 0);
      page.decoded = true;
      if (onPage_) onPage_(Job(), page, white);
      return;
    }
    switch (page.compression) {
      case kModeRaw:
        if (!raw)
          return problem(Str("raw page holds %u bytes, %zu expected", page.dataLen, bytes));
        return Decoded(page, data);
      case kModeStripe:
      case kModeEntity:
      case kModeStripeSum:
      case kModeEntitySum:
        return DecodeJbig(page, data, bytes, summed);
      default:
        return problem(Str("unknown compression mode %u", page.compression));
    }
  }

  void DecodeJbig(PageReport& page, std::span<const std::uint8_t> data, std::size_t bytes,
                  bool summed) {
    auto problem = [&](std::string text) { page.problems.push_back(std::move(text)); };
    if (summed) {
      if (data.size() < kChecksumBytes) return problem("no room for the checksum");
      // The checksum is the last four bytes of the data. It is cut off before decoding, or the
      // decoder would leave it over and it would be reported as bytes that follow the JBIG data.
      page.checksum = Le32(data, data.size() - kChecksumBytes);
      data = data.first(data.size() - kChecksumBytes);
    }
    std::array<std::uint8_t, kBihBytes> bih{};
    JbigHeaderReport jh;
    if (page.compression == kModeEntity || page.compression == kModeEntitySum) {
      if (data.size() < kBihBytes) return problem("data too short for a JBIG header");
      std::copy_n(data.begin(), kBihBytes, bih.begin());
      data = data.subspan(kBihBytes);
      jh.fromData = true;
    } else {
      // The stripe travels without its header; the page header and the job's
      // JBIG comment give it back.
      bih[kBihP] = 1;
      PutBe32(bih, kBihXd, page.width);
      PutBe32(bih, kBihYd, page.height);
      // L0 is the number of lines per stripe; setting it to the page height makes the whole page
      // one stripe.
      PutBe32(bih, kBihL0, page.height);
      bih[kBihOrder] = static_cast<std::uint8_t>(Job().jbigOrder.value_or(kDefaultOrder));
      bih[kBihOptions] = static_cast<std::uint8_t>(Job().jbigOptions.value_or(kDefaultOptions));
    }
    const std::span<const std::uint8_t> b(bih);
    jh.dl = bih[kBihDl];
    jh.d = bih[kBihD];
    jh.planes = bih[kBihP];
    jh.xd = Be32(b, kBihXd);
    jh.yd = Be32(b, kBihYd);
    jh.l0 = Be32(b, kBihL0);
    jh.mx = bih[kBihMx];
    jh.my = bih[kBihMy];
    jh.order = bih[kBihOrder];
    jh.options = bih[kBihOptions];
    // Stored before the checks, so the report shows the header also when it is refused just below.
    page.jbig = jh;
    // Only a single-layer, single-plane image of the page's own size is
    // decoded, so the decoder never allocates more than the page.
    if (jh.dl != 0 || jh.d != 0 || jh.planes != 1)
      return problem(Str("JBIG header has DL %u, D %u, P %u (expected 0, 0, 1)", jh.dl, jh.d,
                         jh.planes));
    if (jh.xd != page.width || jh.yd != page.height)
      return problem(Str("JBIG image is %u x %u, the page header says %u x %u", jh.xd, jh.yd,
                         page.width, page.height));

    JbigDecoder decoder;
    // The header and the data go in with two calls. After the header alone the decoder is expected
    // to ask for more; any other answer is an error and the data is not sent. jbg_dec_in counts
    // each call on its own, so used then refers to data; the else branch clears it so that the 20
    // header bytes are not counted.
    std::size_t used = 0;
    // jbg_dec_in only reads its input.
    int rc = jbg_dec_in(decoder.get(), bih.data(), bih.size(), &used);
    if (ErrorClass(rc) == ErrorClass(JBG_EAGAIN) && !data.empty())
      rc = jbg_dec_in(decoder.get(), const_cast<unsigned char*>(data.data()), data.size(), &used);
    else
      used = 0;
    if (ErrorClass(rc) == ErrorClass(JBG_EAGAIN))
      return problem("JBIG data ends before the page is complete");
    if (ErrorClass(rc) != ErrorClass(JBG_EOK))
      return problem(std::string("JBIG data does not decode: ") + jbg_strerror(rc));
    // Surplus bytes make the page fail, but the image is complete, so checking goes on and the
    // page is still handed to the callback.
    if (used < data.size())
      problem(Str("%zu bytes follow the JBIG data", data.size() - used));
    if (jbg_dec_getwidth(decoder.get()) != page.width ||
        jbg_dec_getheight(decoder.get()) != page.height ||
        static_cast<std::size_t>(jbg_dec_getsize(decoder.get())) != bytes)
      return problem("decoded JBIG image has another size");
    // The image belongs to decoder and is gone when this function returns, so Decoded and the
    // callback must finish with it before then.
    const unsigned char* image = jbg_dec_getimage(decoder.get(), 0);
    if (!image) return problem("decoder returned no image");
    Decoded(page, std::span<const std::uint8_t>(image, bytes));
  }

  void Decoded(PageReport& page, std::span<const std::uint8_t> bits) {
    // Raw and JBIG pages both end up here. A wrong count or checksum is noted as a problem, but
    // the page still counts as decoded and reaches the callback.
    page.decoded = true;
    page.blackDotsCounted = CountBits(bits);
    if (*page.blackDotsCounted != page.blackDots)
      page.problems.push_back(Str("header counts %u black dots, the page has %u", page.blackDots,
                                  *page.blackDotsCounted));
    if (page.checksum) {
      // A page narrower than 8 dots has no whole byte per line and gives no sum, so 0 is compared
      // with the stream's value.
      page.checksumComputed = SamplingChecksum(bits, page.width, page.height).value_or(0);
      if (*page.checksumComputed != *page.checksum)
        page.problems.push_back(Str("checksum 0x%08X, the page gives 0x%08X", *page.checksum,
                                    *page.checksumComputed));
    }
    if (onPage_) onPage_(Job(), page, bits);
  }

  void Finish() {
    // Running out of bytes is fine only between jobs, and there only if a job was read: an empty
    // stream is a break at offset 0. In any other state the last job was cut short.
    switch (state_) {
      case State::kBetweenJobs:
        if (report_.jobs.empty()) Break(0, "no job in the stream");
        break;
      case State::kHeader:
        Break(data_.size(), "stream ends inside the job header");
        break;
      case State::kPages:
        Break(data_.size(), "stream ends before the job trailer");
        break;
      case State::kTrailer:
        Break(data_.size(), sawEoj_ ? "stream ends before the UEL that closes the job"
                                    : "stream ends inside the job trailer");
        break;
    }
  }

  std::span<const std::uint8_t> data_;
  // These are references to the caller's objects, so a Reader must not outlive the ReadStream call
  // that makes it.
  const ReadOptions& options_;
  const PageCallback& onPage_;
  StreamReport report_;
  std::size_t pos_ = 0;
  State state_ = State::kBetweenJobs;
  bool sawEoj_ = false;
  std::size_t pages_ = 0;
};

}  // namespace

// A job without pages can be ok, as all_of is true for an empty list. One that was cut off is not,
// since complete is set only by the closing UEL.
bool JobReport::ok() const {
  if (!complete || !problems.empty()) return false;
  return std::all_of(pages.begin(), pages.end(), [](const PageReport& p) { return p.ok(); });
}

std::optional<std::string> JobReport::Setting(std::string_view key) const {
  // With repeated keys the first one in the stream is returned.
  for (const auto& s : settings)
    if (s.key == key) return s.value;
  return std::nullopt;
}

bool StreamReport::ok() const {
  // A stream without jobs is not ok; the test is needed because all_of would accept the empty
  // list.
  if (broken || jobs.empty()) return false;
  return std::all_of(jobs.begin(), jobs.end(), [](const JobReport& j) { return j.ok(); });
}

std::size_t StreamReport::PageCount() const {
  std::size_t n = 0;
  for (const auto& j : jobs) n += j.pages.size();
  return n;
}

StreamReport ReadStream(std::span<const std::uint8_t> stream, const ReadOptions& options,
                        const PageCallback& onPage) {
  // options and onPage may be temporaries, as they live until this call returns. The report holds
  // copies of the texts, so it can outlast the stream's bytes.
  return Reader(stream, options, onPage).Run();
}

std::string_view CommentRole(std::size_t index) {
  // An index past the table gives an empty role and is no error, since a job may carry more
  // comments than there are roles.
  return index < kCommentRoles.size() ? kCommentRoles[index] : std::string_view();
}

}  // namespace rh5k::decode
