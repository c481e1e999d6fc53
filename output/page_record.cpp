// OVGDI page records: header, black dots, sampling checksum, compression.
#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <new>

#include "foundation/bits.h"
#include "foundation/log.h"
#include "foundation/page_buffer.h"
#include "output/jbig.h"
#include "output/stream.h"
#include "foundation/bytes.h"

namespace rh5k::output {

namespace {

constexpr char kTemplateSpace = ' ';

// The braces widen the height before the multiplication, so the product is formed in size_t: 6600
// lines of 600 bytes give 3960000. A zero height or a zero stride gives 0, which
// Prnt_BuildPageData refuses.
std::size_t PageBytes(const PrntPageInfo& page) {
  return std::size_t{page.height} * page.widthBytes;
}

// The old size is taken before the resize because it is the offset at which the four new bytes
// start.
void AppendLe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  const std::size_t at = out.size();
  out.resize(at + sizeof value);
  rh5k::foundation::le::Write<std::uint32_t>(out, at, value);
}


// The pointer into the record is taken after the resize, since growing the vector may move its
// storage.
void AppendHeader(const PageHeaderFields& fields, std::vector<std::uint8_t>& record) {
  const std::size_t at = record.size();
  record.resize(at + kPageHeaderSize);
  PJL_WritePageHeaderType2(fields, std::span<std::uint8_t, kPageHeaderSize>(record.data() + at,
                                                                             kPageHeaderSize));
}

}  // namespace

// imageSize is the uncompressed size worked out from the geometry, while dataLen is the length of
// the bytes that follow the header. Prnt_BuildPageRecord later sets dataLen again from the data it
// really appends.
PageHeaderFields Prnt_PageHeaderFields(const PrntPageInfo& page, std::uint32_t dataLen,
                                       std::uint32_t blackDots) {
  PageHeaderFields f;
  f.width = page.width;
  f.height = page.height;
  f.imageSize = static_cast<std::uint32_t>(PageBytes(page));
  f.dataLen = dataLen;
  f.blackDots = blackDots;
  f.paper = page.paperCode;
  f.media = page.mediaCode;
  f.tray = page.trayCode;
  f.collateType = page.collateType;
  f.imagesPerPage = page.twoColour ? kImagesPerPageTwoColour : kImagesPerPageMono;
  f.colourMode = page.monoType;
  f.compression = page.compressMode;
  return f;
}

// A value outside the enumerators leaves the switch and gets the last text. The results are string
// literals, so they stay valid and must not be freed.
const char* PrntErrorText(PrntError error) {
  switch (error) {
    case PrntError::kNone: return "no error";
    case PrntError::kAnsiConversion: return "a secure-print or accounting value does not convert";
    case PrntError::kBadPage: return "page has no size or too few bits";
    case PrntError::kOutOfMemory: return "out of memory for the page buffer";
    case PrntError::kTooLarge: return "compressed page larger than its buffer";
    case PrntError::kNoData: return "no data to send";
    case PrntError::kWriteFailed: return "the printer stream refused the data";
    case PrntError::kNotReady: return "page not ready";
    case PrntError::kJobDeleting: return "the job is being deleted";
  }
  return "unknown error";
}

// Built in layers, later writes winning over earlier ones: zeros, the reset, the magic, the
// spaces, then the fields. Bytes that no step touches stay zero.
std::size_t PJL_WritePageHeaderType2(const PageHeaderFields& fields,
                                     std::span<std::uint8_t, kPageHeaderSize> header) {
  LOG_FUNCTION();
  std::fill(header.begin(), header.end(), std::uint8_t{0});
  header[kOffReset] = static_cast<std::uint8_t>(kReset[0]);
  header[kOffReset + 1] = static_cast<std::uint8_t>(kReset[1]);
  std::copy(kPageMagic.begin(), kPageMagic.end(), header.begin() + kOffMagic);
  // The template's spaces; every one of them is overwritten by the fields below.
  const std::size_t spaces = kOffMagic + 3 + kTemplateZeros;
  // Has to stay ahead of the field writes, or it would blank fields already stored in this range.
  std::fill_n(header.begin() + spaces, kTemplateSpaces, static_cast<std::uint8_t>(kTemplateSpace));

  const std::span<std::uint8_t> h(header);
  rh5k::foundation::le::Write<std::uint32_t>(h, kOffWidth, fields.width);
  rh5k::foundation::le::Write<std::uint32_t>(h, kOffHeight, fields.height);
  rh5k::foundation::le::Write<std::uint32_t>(h, kOffImageSize, fields.imageSize);
  rh5k::foundation::le::Write<std::uint32_t>(h, kOffDataLen, fields.dataLen);
  rh5k::foundation::le::Write<std::uint32_t>(h, kOffBlackDots, fields.blackDots);
  header[kOffPaper] = fields.paper;
  header[kOffMedia] = fields.media;
  // The automatic tray goes out as 0. Another code keeps only its low eight bits, so it has to fit
  // in a byte to arrive unchanged.
  header[kOffTray] = fields.tray == kTrayCodeAuto ? 0 : static_cast<std::uint8_t>(fields.tray);
  header[kOffCollateType] =
      fields.collateType >= kMinCollateTypeSent ? static_cast<std::uint8_t>(fields.collateType) : 0;
  header[kOffBitsPerSample] = kBitsPerSample;
  header[kOffImagesPerPage] = fields.imagesPerPage;
  header[kOffColourMode] = fields.colourMode;
  header[kOffCompression] = static_cast<std::uint8_t>(fields.compression);
  return kPageHeaderSize;
}

// Adds no bytes; its 1 becomes the result of Prnt_BuildPageRecord.
int Prnt_EndPage(std::vector<std::uint8_t>&) { return 1; }

namespace {

// Inlined into each caller, so it is compiled for each caller's processor.
[[gnu::always_inline]] inline std::uint64_t CountOnes(std::span<const std::uint8_t> bytes) {
  std::uint64_t count = 0;
  std::size_t i = 0;
  // Whole 8-byte words first, then the rest byte by byte: of 19 bytes this loop takes 16 in two
  // rounds and the next loop takes 3. An empty span enters neither loop.
  for (; i + sizeof(std::uint64_t) <= bytes.size(); i += sizeof(std::uint64_t)) {
    std::uint64_t word;
    // The span may start at any address, and memcpy reads a word from it without needing
    // alignment. The byte order of the word does not matter to a count of ones.
    std::memcpy(&word, bytes.data() + i, sizeof word);
    count += static_cast<std::uint64_t>(std::popcount(word));
  }
  for (; i < bytes.size(); ++i) count += static_cast<std::uint64_t>(std::popcount(bytes[i]));
  return count;
}

#if defined(__x86_64__) || defined(__i386__)
// Without the instruction the compiler calls a library routine per word,
// a pass over every page that shows in profiles.
__attribute__((target("popcnt"))) std::uint64_t CountOnesPopcnt(std::span<const std::uint8_t> bytes) {
  // May run only after the processor check in Prnt_CountBlackDots, because a processor without
  // popcnt cannot execute the instruction.
  return CountOnes(bytes);
}
#endif

}  // namespace

// A set bit is a black dot, so the bytes 0xF0 0x01 count 5. Lines are not looked at, and padding
// bits at a line's end count if they are set. The 32-bit result holds the count of any span below
// 512 MiB.
std::uint32_t Prnt_CountBlackDots(std::span<const std::uint8_t> bytes) {
#if defined(__x86_64__) || defined(__i386__)
  // Asked once, on the first call; the language makes this initialisation safe between threads.
  static const bool popcnt = __builtin_cpu_supports("popcnt");
  if (popcnt) return static_cast<std::uint32_t>(CountOnesPopcnt(bytes));
#endif
  return static_cast<std::uint32_t>(CountOnes(bytes));
}

// Adds one byte from every kChecksumLineStep-th line, moving the column along with the line
// number, and then the last byte of the page. The sum wraps modulo 2^32.
std::uint32_t DataPatternChkSum(std::span<const std::uint8_t> page, std::uint32_t width,
                                std::uint32_t height) {
  LOG_FUNCTION();
  // W is both the column bound and the line stride, as the printer samples it.
  const std::size_t w = width / kBitsPerByte;
  // Guards both the remainder by w and the page.back() below. A width smaller than one byte ends
  // up here too, as the division rounds down.
  if (page.empty() || w == 0) {
    LOG_Print(kLogLevelError, " API_WRONG_PARAMETER");
    return 0;
  }
  std::uint32_t sum = 0;
  for (std::size_t line = 0; line < height; line += kChecksumLineStep) {
    const std::size_t index = line * w + line % w;
    if (index >= page.size()) break;  // a short page: sample only what exists
    sum += page[index];
  }
  // Added even if the loop has already sampled it: a single-line page holding just the byte 0x05,
  // one byte wide, gives 0x0a.
  sum += page.back();
  LOG_Print(1, "checksum = 0x%08x", sum);
  return sum;
}

// Codes or copies the page into dest and returns the number of bytes produced. Both pointers may
// be null. The error is stored through why on success as well, as kNone.
std::size_t Prnt_OutputCompression(const PrntPageInfo& page, std::span<const std::uint8_t> bits,
                                   std::span<std::uint8_t> dest, double* seconds,
                                   PrntError* why) {
  LOG_FUNCTION();
  const auto start = std::chrono::steady_clock::now();
  std::size_t produced = 0;
  PrntError error = PrntError::kNone;
  if (page.compressMode == kCompressNone) {
    LOG_Print(1, "COMPRESS_NONE");
    const std::size_t bytes = PageBytes(page);
    // Lives to the end of this branch, so it spans the size checks and the copy.
    CompressorLock busy;
    if (bits.size() < bytes) {
      error = PrntError::kBadPage;
    } else if (dest.size() < bytes) {
      error = PrntError::kTooLarge;
    } else {
      std::copy_n(bits.begin(), bytes, dest.begin());
      produced = bytes;
    }
  } else {
    LOG_Print(1, "COMPRESS_JBIG");
    const JbigResult r =
        JBIG_EncodePage(page.width, page.height, bits, dest, page.jbigOrder, page.jbigOptions);
    produced = r.bytes;
    // Two failures keep their own meaning; any other status except kOk is reported as kNoData.
    if (r.status == JbigStatus::kTooLarge)
      error = PrntError::kTooLarge;
    else if (r.status == JbigStatus::kBadInput)
      error = PrntError::kBadPage;
    else if (r.status != JbigStatus::kOk)
      error = PrntError::kNoData;
  }
  const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Added rather than set, so a caller can total several pages but has to supply a starting value.
  if (seconds) *seconds += spent;
  LOG_Print(1, "compress using %f second", spent);
  if (error != PrntError::kNone)
    LOG_Print(kLogLevelError, "page %u: %s", page.pageIndex, PrntErrorText(error));
  if (why) *why = error;
  return produced;
}

// Turns raw page bits into the data that follows a page header. Dots and checksum come from the
// uncompressed bits, before any coding. On a 0 returned through fail, data is empty and the result
// holds the error.
int Prnt_BuildPageData(const PrntPageInfo& page, std::span<const std::uint8_t> bits,
                       std::vector<std::uint8_t>& data, PrntPageResult* result) {
  LOG_FUNCTION();
  PrntPageResult local;
  PrntPageResult& r = result ? *result : local;
  // A result reused from an earlier page must not carry its old values into this one.
  r = {};
  auto fail = [&](PrntError error) {
    data.clear();
    r.error = error;
    return 0;
  };

  const std::size_t pageBytes = PageBytes(page);
  if (pageBytes == 0) {
    LOG_Print(kLogLevelError, "no data to send!");
    return fail(PrntError::kNoData);
  }
  if (bits.size() < pageBytes) {
    LOG_Print(kLogLevelError, "page %u: %zu bytes, %zu needed", page.pageIndex, bits.size(),
              pageBytes);
    return fail(PrntError::kBadPage);
  }
  // Bytes beyond the page are cut off here. They would otherwise add to the dots, and the checksum
  // would take its last byte from the wrong place.
  const auto pageBits = bits.first(pageBytes);
  r.blackDots = Prnt_CountBlackDots(pageBits);
  const bool checksum = ModeHasChecksum(page.compressMode);
  if (checksum) r.checksum = DataPatternChkSum(pageBits, page.width, page.height);

  // Dots and checksum in the result are those of the real bits; the data is the fixed stripe
  // alone, with no checksum behind it.
  if (page.drvBlank) {
    data.assign(kEmptyStripe.begin(), kEmptyStripe.end());
    r.dataLen = static_cast<std::uint32_t>(data.size());
    return 1;
  }

  // The finished data may take the uncompressed size plus kPageDataGrowth; the
  // entity may be larger by the header that is dropped, smaller by the checksum.
  const bool dropHeader = ModeDropsJbigHeader(page.compressMode);
  // With both flags set, a 1000-byte page gets 1000 + kPageDataGrowth + kJbigHeaderSize -
  // kChecksumSize. Dropping the header and adding the checksum then leaves at most 1000 +
  // kPageDataGrowth.
  const std::size_t room = pageBytes + kPageDataGrowth + (dropHeader ? kJbigHeaderSize : 0) -
                           (checksum ? kChecksumSize : 0);
  // Coded into a block that is not cleared first: the entity is usually a
  // small part of the room, and only what is written gets touched.
  PageBuffer coded;
  if (!coded.Allocate(room)) {
    LOG_Print(kLogLevelError, "lock outcmdBufHdl Fail!");
    return fail(PrntError::kOutOfMemory);
  }
  PrntError why = PrntError::kNone;
  const std::size_t length = Prnt_OutputCompression(page, pageBits, {coded.data(), coded.size()},
                                                    &r.compressSeconds, &why);
  if (length == 0) {
    if (why == PrntError::kNone || why == PrntError::kNoData)
      LOG_Print(kLogLevelError, "no data to send!");
    // An encoder that reports success but yields no bytes still fails the page, so kNone is turned
    // into kNoData.
    return fail(why == PrntError::kNone ? PrntError::kNoData : why);
  }
  std::size_t first = 0;
  if (dropHeader) {
    LOG_Print(1, "Remove jbig header");
    // Equality is refused too, since an entity that is all header would leave no data.
    if (length <= kJbigHeaderSize) {
      LOG_Print(kLogLevelError, "no data to send!");
      return fail(PrntError::kNoData);
    }
    first = kJbigHeaderSize;
  }
  try {
    // The checksum's room is reserved here as well, so that AppendLe32, which stands outside the
    // try, need not allocate.
    data.reserve(length - first + (checksum ? kChecksumSize : 0));
    data.assign(coded.data() + first, coded.data() + length);
  } catch (const std::bad_alloc&) {
    LOG_Print(kLogLevelError, "lock outcmdBufHdl Fail!");
    return fail(PrntError::kOutOfMemory);
  }
  if (checksum) AppendLe32(data, r.checksum);
  r.dataLen = static_cast<std::uint32_t>(data.size());
  return 1;
}

// Appends to whatever the record already holds. The fields come by value, so setting dataLen
// leaves the caller's copy alone. The data must not lie inside record, whose storage may move as
// it grows.
int Prnt_BuildPageRecord(PageHeaderFields fields, std::span<const std::uint8_t> data,
                         std::vector<std::uint8_t>& record) {
  fields.dataLen = static_cast<std::uint32_t>(data.size());
  AppendHeader(fields, record);
  record.insert(record.end(), data.begin(), data.end());
  return Prnt_EndPage(record);
}

// The data is built in a vector of its own, and the record is touched only once that has
// succeeded. A failed page therefore leaves the record's earlier contents as they were.
int Prnt_WriteOneBandData(const PrntPageInfo& page, std::span<const std::uint8_t> bits,
                          std::vector<std::uint8_t>& record, PrntPageResult* result) {
  LOG_FUNCTION();
  PrntPageResult local;
  PrntPageResult& r = result ? *result : local;
  std::vector<std::uint8_t> data;
  if (!Prnt_BuildPageData(page, bits, data, &r)) return 0;
  try {
    // Header and data are then appended without another allocation, so running out of memory shows
    // up here, before the first byte is added.
    record.reserve(record.size() + kPageHeaderSize + data.size());
  } catch (const std::bad_alloc&) {
    LOG_Print(kLogLevelError, "lock outcmdBufHdl Fail!");
    r.error = PrntError::kOutOfMemory;
    return 0;
  }
  if (!Prnt_BuildPageRecord(Prnt_PageHeaderFields(page, r.dataLen, r.blackDots), data, record)) {
    LOG_Print(kLogLevelError, "Prnt_EndPage fail!");
    return 0;
  }
  LOG_Print(1, "page %u: %u data bytes, %u black dots, mode %u", page.pageIndex, r.dataLen,
            r.blackDots, page.compressMode);
  return 1;
}

int Prnt_WriteOneBandData(const PrntPageInfo& page, std::span<const std::uint8_t> bits,
                          PrntPageSlot& slot, PrntPageResult* result) {
  // A reused slot would otherwise keep the previous page in front of this one, because the record
  // is only appended to.
  slot.record.clear();
  slot.pageIndex = page.pageIndex;
  const int ok = Prnt_WriteOneBandData(page, bits, slot.record, result);
  // A failed page is still handed over, without ContinueProc: the flush then
  // releases it unwritten and the pages behind it go on.
  if (ok) slot.continueProc.store(1, std::memory_order_release);
  // Set last: a thread that sees this bit through an acquire load also sees the record, the page
  // index and continueProc. The fetch_or keeps the other bits of the flag.
  slot.flag.fetch_or(kPageFlagReady, std::memory_order_release);
  return ok;
}

}  // namespace rh5k::output
