// Reads any printer data stream of this printer's language back into jobs,
// settings and pages, checking everything the stream states about itself:
// the PJL job header and trailer, each OVGDI page record, its page data
// decoded (raw, or JBIG through JBIG-KIT's decoder), black dots and sampling
// checksums. Written from the byte layout alone, so it checks the stream
// builders rather than trusting them.
//
// Never reads outside the bytes given; a truncated or corrupt stream ends the
// reading with the offset where it breaks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rh5k::decode {

// Pages are decoded into memory; nothing larger is decoded (a 600-dpi page of
// the longest custom paper in two colours needs about 60 MB).
inline constexpr std::size_t kDefaultMaxPageBytes = std::size_t{256} << 20;

struct ReadOptions {
  std::size_t maxPageBytes = kDefaultMaxPageBytes;
};

// The 20-byte JBIG bi-level image header of a page: read from the data
// (modes 2, 4) or rebuilt from the page header and the job's JBIG comment.
struct JbigHeaderReport {
  bool fromData = false;
  std::uint32_t dl = 0, d = 0, planes = 0;
  std::uint32_t xd = 0, yd = 0, l0 = 0;
  std::uint32_t mx = 0, my = 0, order = 0, options = 0;
};

struct PageReport {
  std::size_t number = 0;      // 1-based position among all pages of the stream
  std::size_t offset = 0;      // of the record's ESC "E"
  std::size_t dataOffset = 0;  // of its first data byte
  std::uint32_t width = 0, height = 0, imageSize = 0, dataLen = 0, blackDots = 0;
  std::uint8_t paper = 0, media = 0, tray = 0, collateType = 0;
  std::uint8_t bitsPerSample = 0, imagesPerPage = 0, colourMode = 0, compression = 0;
  bool blank = false;    // the data is an empty stripe (DrvBlank, or a blank side)
  bool decoded = false;  // the page image was recovered
  std::optional<JbigHeaderReport> jbig;
  std::optional<std::uint32_t> checksum;          // stored, modes 3 and 4
  std::optional<std::uint32_t> checksumComputed;  // over the decoded page
  std::optional<std::uint32_t> blackDotsCounted;  // over the decoded page
  std::vector<std::string> problems;               // checks that failed
  bool ok() const { return problems.empty(); }
};

struct PjlSetting {
  std::string key;
  std::string value;  // without enclosing quotes
};

struct JobReport {
  std::size_t offset = 0;                // first byte of the job header
  std::vector<std::string> headerLines;  // every PJL line of the header, without CR LF
  std::string jobName;                   // @PJL JOB NAME
  std::vector<PjlSetting> settings;      // @PJL SET lines, in order
  std::vector<std::string> comments;     // @PJL COMMENT texts, in order
  std::optional<int> jbigOrder, jbigOptions;  // from "@PJL COMMENT JBIG,oo,pp"
  std::vector<PageReport> pages;
  std::size_t trailerOffset = 0;         // of the trailer's ESC "E" (valid with hasTrailer)
  bool hasTrailer = false;
  std::vector<std::string> trailerLines;
  std::optional<std::string> trailerDocument;  // first COMMENT of the trailer
  std::optional<std::uint32_t> totalPages;     // COMMENT TOTAL,n,PAGES
  std::optional<int> trailerTimeout;
  bool complete = false;                 // EOJ and the closing UEL were read
  std::vector<std::string> problems;     // job-level checks that failed
  bool ok() const;

  // A header SET value, or nullopt.
  std::optional<std::string> Setting(std::string_view key) const;
};

struct StreamReport {
  std::size_t size = 0;
  std::vector<JobReport> jobs;
  bool broken = false;       // reading stopped before the end
  std::size_t breakOffset = 0;
  std::string breakMessage;
  // Whole, at least one job, every job and page checks out.
  bool ok() const;
  std::size_t PageCount() const;
};

// Called for every page whose image was recovered: bits are height lines of
// (width + 7) / 8 bytes, 1 = black, valid during the call.
using PageCallback = std::function<void(const JobReport& job, const PageReport& page,
                                        std::span<const std::uint8_t> bits)>;

StreamReport ReadStream(std::span<const std::uint8_t> stream, const ReadOptions& options = {},
                        const PageCallback& onPage = {});

// What a header COMMENT line says, by its position in a header of this
// printer's layout ("version", "document", "user", ...); empty past them.
std::string_view CommentRole(std::size_t index);

}  // namespace rh5k::decode
