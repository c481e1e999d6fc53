// The software spool on disk: one file per compressed page image in the job's
// spool directory, and the job-build file that collects the page images of a
// series of jobs. Every stored page image is a 24-byte page header followed by
// the page data of the printer stream (the stream's own page record header is
// rebuilt at replay).
//
// Results are 1/0 (data lengths and counts: 0 on failure); each call logs its
// failure and, when asked, tells why through SpoolError.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/types.h"

namespace rh5k::output {

// ---- Page header (24 bytes, u32 little-endian fields) ------------------------------
inline constexpr std::size_t kSpDataHeaderSize = 24;
inline constexpr std::size_t kSpOffWidth = 0;      // pixels
inline constexpr std::size_t kSpOffHeight = 4;     // lines
inline constexpr std::size_t kSpOffReserved = 8;   // always 0
inline constexpr std::size_t kSpOffBlackDots = 12; // set bits of the uncompressed page
inline constexpr std::size_t kSpOffDataLen = 16;   // data bytes behind the header
inline constexpr std::size_t kSpOffPaper = 20;     // firmware paper code
static_assert(kSpOffPaper + sizeof(std::uint32_t) == kSpDataHeaderSize);

struct spDataHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t reserved = 0;
  std::uint32_t blackDots = 0;
  std::uint32_t dataLen = 0;
  std::uint32_t paper = 0;
  friend bool operator==(const spDataHeader&, const spDataHeader&) = default;
};
static_assert(sizeof(spDataHeader) == kSpDataHeaderSize);

void SP_EncodeDataHeader(const spDataHeader& header,
                         std::span<std::uint8_t, kSpDataHeaderSize> out);
spDataHeader SP_DecodeDataHeader(std::span<const std::uint8_t, kSpDataHeaderSize> in);

// ---- Job-build file header (8 bytes) -------------------------------------------------
inline constexpr std::size_t kSpFileHeaderSize = 8;
inline constexpr std::size_t kSpOffPages = 0;       // u32 records in the file
inline constexpr std::size_t kSpOffHeaderSize = 4;  // u32, 8 at creation, carried as found
static_assert(kSpOffHeaderSize + sizeof(std::uint32_t) == kSpFileHeaderSize);

struct spHeader {
  std::uint32_t pages = 0;
  std::uint32_t headerSize = static_cast<std::uint32_t>(kSpFileHeaderSize);
  friend bool operator==(const spHeader&, const spHeader&) = default;
};

void SP_EncodeFileHeader(const spHeader& header, std::span<std::uint8_t, kSpFileHeaderSize> out);
spHeader SP_DecodeFileHeader(std::span<const std::uint8_t, kSpFileHeaderSize> in);

// ---- Why a call failed -----------------------------------------------------------------
enum class SpoolError {
  kNone,
  kBadArgument,  // header data length and data disagree, or a count would overflow
  kCreate,       // the file could not be created or opened
  kLock,         // the job-build file could not be locked
  kRead,         // a read came back short or failed
  kDamaged,      // a stored length or count points past the end of the file
  kSeek,
  kWrite,
  kTooSmall,     // the caller's buffer cannot hold the data
  kIndex,        // record index not below the record count
};
const char* SpoolErrorText(SpoolError error);

// ---- Page files ----------------------------------------------------------------------
// "dir/00000042": the page image number as 8 decimal digits; dir may end in '/'.
std::string SP_PageFileName(const std::string& dir, std::uint32_t number);

// Creates (or replaces) page file `number` with the header and data.
// header.dataLen must equal data.size().
BOOL SP_WritePageFile(const std::string& dir, std::uint32_t number, const spDataHeader& header,
                      std::span<const std::uint8_t> data, SpoolError* why = nullptr);

// Reads the header of page file `number`; with an empty buffer it stops there
// (the replay learns the page's size this way), otherwise it reads the data into
// the buffer if it fits. Either way a file that does not hold the data its
// header announces is refused.
BOOL SP_ReadPageFile(const std::string& dir, std::uint32_t number, spDataHeader& header,
                     std::span<std::uint8_t> buffer, SpoolError* why = nullptr);

// Deletes page files 0 .. totalPages - 1 of dir, logging each one that cannot
// go and trying the rest, then removes dir if nothing else is left in it.
// 1 when every file and the directory are gone.
BOOL SP_DeletePageFiles(const std::string& dir, std::uint32_t totalPages);

// ---- Job-build file -------------------------------------------------------------------
// The file is 8-byte header, then `pages` records (page header + data) in the
// order written; there is no index. A file whose records do not fit its size is
// refused by every call.

// Records in the file; 0 on any error.
std::uint32_t MISC_SP_GetPageCount(const std::string& file, SpoolError* why = nullptr);
// Data length and paper code of record `index`; 0 on any error.
std::uint32_t MISC_SP_GetPageDataSize(const std::string& file, std::uint32_t index,
                                      std::uint32_t& paper, SpoolError* why = nullptr);
// Header and data of record `index`; the data must fit the buffer.
BOOL MISC_SP_GetPageData(const std::string& file, std::uint32_t index, spDataHeader& header,
                         std::span<std::uint8_t> buffer, SpoolError* why = nullptr);
// Appends one record (creating the file with its header when it is new) and
// counts it. header.dataLen must equal data.size().
BOOL MISC_SP_WritePageData(const std::string& file, const spDataHeader& header,
                           std::span<const std::uint8_t> data, SpoolError* why = nullptr);

}  // namespace rh5k::output
