// Page files and the job-build file of the software spool.
#include "output/spool_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <system_error>

#include "foundation/log.h"
#include "platform/file_handle.h"
#include "foundation/bytes.h"

namespace rh5k::output {

namespace {

constexpr mode_t kJobBuildFileMode = 0600;  // holds print data
constexpr int kPageNameDigits = 8;

// Logged numbers keep their "%d" form; nothing stored on disk may print as negative.
int LogInt(std::uint64_t value) {
  // 3000000000 is logged as 2147483647.
  return value > static_cast<std::uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(value);
}

// Returns FALSE so that a caller can store the reason and leave in one statement. A null why is
// allowed.
BOOL Fail(SpoolError* why, SpoolError reason) {
  if (why) *why = reason;
  return FALSE;
}

void Succeed(SpoolError* why) {
  if (why) *why = SpoolError::kNone;
}

// A short read counts as a failure. An empty span succeeds without a call, as its pointer may be
// null.
bool ReadExact(std::FILE* f, std::span<std::uint8_t> out) {
  return out.empty() || std::fread(out.data(), 1, out.size(), f) == out.size();
}

// True means only that stdio took the bytes. An error can still appear when they are flushed,
// which is why the writers below check fflush or fclose as well.
bool WriteExact(std::FILE* f, std::span<const std::uint8_t> in) {
  return in.empty() || std::fwrite(in.data(), 1, in.size(), f) == in.size();
}

// The range is compared before the cast, so an offset too large for off_t is refused instead of
// turning negative.
bool SeekTo(std::FILE* f, std::uint64_t offset) {
  return offset <= static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) &&
         fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
}

// Asks the descriptor, so bytes still waiting in the stdio buffer are not included.
std::optional<std::uint64_t> SizeOf(std::FILE* f) {
  struct stat st {};
  if (fstat(fileno(f), &st) != 0 || st.st_size < 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

// On success the stream stands at the first data byte, and SP_ReadPageFile reads on from there
// without a seek. On failure header is left unchanged.
bool ReadDataHeader(std::FILE* f, spDataHeader& header) {
  std::array<std::uint8_t, kSpDataHeaderSize> bytes{};
  if (!ReadExact(f, bytes)) return false;
  header = SP_DecodeDataHeader(bytes);
  return true;
}

// Goes through an encoded byte array, so the memory layout of the struct never reaches the file.
bool WriteDataHeader(std::FILE* f, const spDataHeader& header) {
  std::array<std::uint8_t, kSpDataHeaderSize> bytes{};
  SP_EncodeDataHeader(header, bytes);
  return WriteExact(f, bytes);
}

// Writes at the current position, so the stream has to stand at offset 0: either the file is empty
// or SeekTo(f, 0) came first.
bool WriteFileHeader(std::FILE* f, const spHeader& header) {
  std::array<std::uint8_t, kSpFileHeaderSize> bytes{};
  SP_EncodeFileHeader(header, bytes);
  return WriteExact(f, bytes);
}

// Both writers check this before they open anything. Readers rely on the stored dataLen to find
// the end of the data and, in the job-build file, the start of the next record.
bool LengthMatches(const spDataHeader& header, std::span<const std::uint8_t> data) {
  return header.dataLen == data.size();
}

// ---- Job-build file walk ---------------------------------------------------------

struct Walk {
  spHeader header;
  std::uint64_t end = kSpFileHeaderSize;  // just behind the last counted record
  // Filled only if WalkRecords was given an index below the page count. FindRecord refuses any
  // other index, so its callers may dereference this after success.
  std::optional<spDataHeader> wanted;
  std::uint64_t wantedData = 0;  // offset of the wanted record's data
};

// Reads the file header and every counted record header. A record that does
// not fit in the file, or a count larger than the records there, makes the
// whole file unusable: nothing behind its end is ever read.
BOOL WalkRecords(std::FILE* f, std::optional<std::uint32_t> wantedIndex, Walk& walk,
                 SpoolError* why) {
  // Measured once for the whole walk. It stays true because callers hold the file lock, which
  // writers going through MISC_SP_WritePageData take too.
  const auto size = SizeOf(f);
  std::array<std::uint8_t, kSpFileHeaderSize> bytes{};
  if (!size || !SeekTo(f, 0) || !ReadExact(f, bytes)) {
    LOG_Print(kLogLevelError, "read spool file header fail");
    return Fail(why, SpoolError::kRead);
  }
  walk.header = SP_DecodeFileHeader(bytes);
  // Records are expected right behind the fixed-size file header; the stored headerSize plays no
  // part in the position.
  std::uint64_t pos = kSpFileHeaderSize;
  for (std::uint32_t k = 0; k < walk.header.pages; ++k) {
    // Comparing size with pos first keeps the unsigned subtraction from wrapping.
    if (*size < pos || *size - pos < kSpDataHeaderSize) {
      LOG_Print(kLogLevelError, "read spool file header fail");
      return Fail(why, SpoolError::kDamaged);
    }
    // Needed in each round, because the data of the record before was stepped over and not read.
    if (!SeekTo(f, pos)) {
      LOG_Print(kLogLevelError, "seek file pointer fail");
      return Fail(why, SpoolError::kSeek);
    }
    spDataHeader record;
    if (!ReadDataHeader(f, record)) {
      LOG_Print(kLogLevelError, "read spool file header fail");
      return Fail(why, SpoolError::kRead);
    }
    pos += kSpDataHeaderSize;
    // With a size of 100 and data starting at 60, a dataLen of 40 fits exactly and 41 is damage.
    if (*size < pos || *size - pos < record.dataLen) {
      LOG_Print(kLogLevelError, "read spool file header fail");
      return Fail(why, SpoolError::kDamaged);
    }
    // The walk goes on after the match, so damage in a later record still fails the call.
    if (wantedIndex && *wantedIndex == k) {
      walk.wanted = record;
      walk.wantedData = pos;
    }
    pos += record.dataLen;
  }
  // Set only after every counted record has passed. With no pages it is the end of the file
  // header, where the first record goes.
  walk.end = pos;
  return TRUE;
}

// Opens an existing job-build file for reading under a shared lock, so a
// reader never meets an append of another process half done.
rh5k::platform::File OpenForRead(const std::string& path, SpoolError* why) {
  // The e in the mode closes the descriptor on exec. A program started meanwhile would otherwise
  // inherit it and keep the lock alive.
  rh5k::platform::File f(std::fopen(path.c_str(), "rbe"));
  if (!f) {
    LOG_Print(kLogLevelError, "create Spool file for read fail");
    Fail(why, SpoolError::kCreate);
    return f;
  }
  // Waits while a writer holds the exclusive lock. The shared lock lasts until the file is closed,
  // so the returned handle has to live as long as the reading.
  if (flock(fileno(f.get()), LOCK_SH) != 0) {
    LOG_Print(kLogLevelError, "create Spool file for read fail");
    Fail(why, SpoolError::kLock);
    // Callers test only the handle, so a file that could not be locked must come back empty.
    f.reset();
  }
  return f;
}

// Opens the file and finds record `index`, refusing an index past the count.
BOOL FindRecord(const std::string& path, std::uint32_t index, rh5k::platform::File& f, Walk& walk,
                SpoolError* why) {
  // The open file goes out through f, which keeps the lock held while the caller reads the data at
  // walk.wantedData.
  f = OpenForRead(path, why);
  if (!f) return FALSE;
  if (!WalkRecords(f.get(), index, walk, why)) return FALSE;
  // Three pages allow the indexes 0 to 2. The count is known only after the walk, so the check
  // comes behind it.
  if (index >= walk.header.pages) {
    LOG_Print(kLogLevelError, "index %d error, total pages %d", LogInt(index),
              LogInt(walk.header.pages));
    return Fail(why, SpoolError::kIndex);
  }
  return TRUE;
}

}  // namespace

// ---- Headers ----------------------------------------------------------------------------

void SP_EncodeDataHeader(const spDataHeader& h, std::span<std::uint8_t, kSpDataHeaderSize> out) {
  // Field for field the counterpart of SP_DecodeDataHeader. Page files and job-build records share
  // this layout, so changing an offset on one side, or with files still on disk, makes stored
  // pages unreadable.
  rh5k::foundation::le::Write<std::uint32_t>(out, kSpOffWidth, h.width);
  rh5k::foundation::le::Write<std::uint32_t>(out, kSpOffHeight, h.height);
  rh5k::foundation::le::Write<std::uint32_t>(out, kSpOffReserved, h.reserved);
  rh5k::foundation::le::Write<std::uint32_t>(out, kSpOffBlackDots, h.blackDots);
  rh5k::foundation::le::Write<std::uint32_t>(out, kSpOffDataLen, h.dataLen);
  rh5k::foundation::le::Write<std::uint32_t>(out, kSpOffPaper, h.paper);
}

// Takes the values as stored, without checking them; the readers compare dataLen with the file
// size before they use it.
spDataHeader SP_DecodeDataHeader(std::span<const std::uint8_t, kSpDataHeaderSize> in) {
  spDataHeader h;
  h.width = rh5k::foundation::le::Read<std::uint32_t>(in, kSpOffWidth);
  h.height = rh5k::foundation::le::Read<std::uint32_t>(in, kSpOffHeight);
  h.reserved = rh5k::foundation::le::Read<std::uint32_t>(in, kSpOffReserved);
  h.blackDots = rh5k::foundation::le::Read<std::uint32_t>(in, kSpOffBlackDots);
  h.dataLen = rh5k::foundation::le::Read<std::uint32_t>(in, kSpOffDataLen);
  h.paper = rh5k::foundation::le::Read<std::uint32_t>(in, kSpOffPaper);
  return h;
}

void SP_EncodeFileHeader(const spHeader& h, std::span<std::uint8_t, kSpFileHeaderSize> out) {
  rh5k::foundation::le::Write<std::uint32_t>(out, kSpOffPages, h.pages);
  rh5k::foundation::le::Write<std::uint32_t>(out, kSpOffHeaderSize, h.headerSize);
}

spHeader SP_DecodeFileHeader(std::span<const std::uint8_t, kSpFileHeaderSize> in) {
  spHeader h;
  h.pages = rh5k::foundation::le::Read<std::uint32_t>(in, kSpOffPages);
  h.headerSize = rh5k::foundation::le::Read<std::uint32_t>(in, kSpOffHeaderSize);
  return h;
}

const char* SpoolErrorText(SpoolError error) {
  switch (error) {
    case SpoolError::kNone: return "no error";
    case SpoolError::kBadArgument: return "the data does not match its header";
    case SpoolError::kCreate: return "the spool file cannot be opened";
    case SpoolError::kLock: return "the spool file cannot be locked";
    case SpoolError::kRead: return "the spool file cannot be read";
    case SpoolError::kDamaged: return "the spool file is damaged";
    case SpoolError::kSeek: return "the spool file cannot be positioned";
    case SpoolError::kWrite: return "the spool file cannot be written";
    case SpoolError::kTooSmall: return "the buffer is too small for the page";
    case SpoolError::kIndex: return "no such page in the spool file";
  }
  return "unknown spool error";
}

// ---- Page files ---------------------------------------------------------------------------

std::string SP_PageFileName(const std::string& dir, std::uint32_t number) {
  // Sixteen bytes hold the ten digits a 32-bit number can have, plus the terminator. Eight digits
  // are a minimum: 12 in "/tmp/j" gives "/tmp/j/00000012", while 123456789 keeps all nine. An
  // empty directory yields a bare relative name.
  char name[16];
  std::snprintf(name, sizeof name, "%0*u", kPageNameDigits, number);
  std::string path = dir;
  if (!path.empty() && path.back() != '/') path += '/';
  return path + name;
}

// Replaces an existing file of the same number. A write that fails midway leaves its partial file
// behind; SP_ReadPageFile recognises it because the file is shorter than its header or than the
// length stored there.
BOOL SP_WritePageFile(const std::string& dir, std::uint32_t number, const spDataHeader& header,
                      std::span<const std::uint8_t> data, SpoolError* why) {
  LOG_FUNCTION();
  if (!LengthMatches(header, data)) {
    LOG_Print(kLogLevelError, "write spool page data fail");
    return Fail(why, SpoolError::kBadArgument);
  }
  const std::string path = SP_PageFileName(dir, number);
  // On the early returns the handle closes the file. The final step releases it to an explicit
  // fclose instead, so that the result can be checked and the file is not closed twice.
  rh5k::platform::File f(std::fopen(path.c_str(), "wbe"));
  if (!f) {
    LOG_Print(kLogLevelError, "create Spool file for read fail");
    return Fail(why, SpoolError::kCreate);
  }
  if (!WriteDataHeader(f.get(), header)) {
    LOG_Print(kLogLevelError, "write spool page header fail");
    return Fail(why, SpoolError::kWrite);
  }
  // The close flushes the data, so its result is the data write's result.
  if (!WriteExact(f.get(), data) || std::fclose(f.release()) != 0) {
    LOG_Print(kLogLevelError, "write spool page data fail");
    return Fail(why, SpoolError::kWrite);
  }
  Succeed(why);
  return TRUE;
}

// Meant for two calls: an empty buffer fetches only the header, from which the caller sizes the
// buffer for the second call. The header is also filled in when the result is kTooSmall. No lock
// is taken here, unlike in the job-build readers.
BOOL SP_ReadPageFile(const std::string& dir, std::uint32_t number, spDataHeader& header,
                     std::span<std::uint8_t> buffer, SpoolError* why) {
  LOG_FUNCTION();
  const std::string path = SP_PageFileName(dir, number);
  rh5k::platform::File f(std::fopen(path.c_str(), "rbe"));
  if (!f) {
    LOG_Print(kLogLevelError, "create Spool file for read fail");
    return Fail(why, SpoolError::kCreate);
  }
  const auto size = SizeOf(f.get());
  spDataHeader stored;
  if (!size || !ReadDataHeader(f.get(), stored)) {
    LOG_Print(kLogLevelError, "read spool file header fail");
    return Fail(why, SpoolError::kRead);
  }
  // The caller sizes its buffer from the header: a length the file does not
  // hold must not get that far.
  if (*size < kSpDataHeaderSize || *size - kSpDataHeaderSize < stored.dataLen) {
    LOG_Print(kLogLevelError, "read spool file header fail");
    return Fail(why, SpoolError::kDamaged);
  }
  header = stored;
  if (buffer.empty()) {
    Succeed(why);
    return TRUE;
  }
  if (stored.dataLen > buffer.size()) {
    LOG_Print(kLogLevelError, "buffer to small %d / %d", LogInt(stored.dataLen),
              LogInt(buffer.size()));
    return Fail(why, SpoolError::kTooSmall);
  }
  // Only the first dataLen bytes of a larger buffer are written.
  if (!ReadExact(f.get(), buffer.first(stored.dataLen))) {
    LOG_Print(kLogLevelError, "read spool file header fail");
    return Fail(why, SpoolError::kRead);
  }
  Succeed(why);
  return TRUE;
}

// Carries on after a failed removal, so one missing page does not leave the others behind. A total
// of 3 removes 00000000 to 00000002, and a file that is already gone counts as a failure.
BOOL SP_DeletePageFiles(const std::string& dir, std::uint32_t totalPages) {
  LOG_FUNCTION();
  BOOL all = TRUE;
  for (std::uint32_t n = 0; n < totalPages; ++n) {
    if (std::remove(SP_PageFileName(dir, n).c_str()) != 0) {
      LOG_Print(kLogLevelError, "remove spool fail");
      all = FALSE;
    }
  }
  // Only an empty directory goes: whatever else was left there stays for inspection.
  std::error_code ec;
  // Both tests are needed: a directory that does not exist returns false without an error code,
  // while one that is not empty sets ec.
  if (!std::filesystem::remove(dir, ec) || ec) all = FALSE;
  return all;
}

// ---- Job-build file -------------------------------------------------------------------------

std::uint32_t MISC_SP_GetPageCount(const std::string& file, SpoolError* why) {
  // A return of 0 can mean a file without pages or a failure, and only why tells them apart. The
  // full walk ensures that every page counted is really present.
  LOG_FUNCTION();
  rh5k::platform::File f = OpenForRead(file, why);
  Walk walk;
  if (!f || !WalkRecords(f.get(), std::nullopt, walk, why)) return 0;
  Succeed(why);
  return walk.header.pages;
}

std::uint32_t MISC_SP_GetPageDataSize(const std::string& file, std::uint32_t index,
                                      std::uint32_t& paper, SpoolError* why) {
  LOG_FUNCTION();
  rh5k::platform::File f;
  Walk walk;
  if (!FindRecord(file, index, f, walk, why)) return 0;
  // Assigned only on success; after a failure the caller's paper keeps its old value.
  paper = walk.wanted->paper;
  Succeed(why);
  return walk.wanted->dataLen;
}

BOOL MISC_SP_GetPageData(const std::string& file, std::uint32_t index, spDataHeader& header,
                         std::span<std::uint8_t> buffer, SpoolError* why) {
  LOG_FUNCTION();
  rh5k::platform::File f;
  Walk walk;
  if (!FindRecord(file, index, f, walk, why)) return FALSE;
  // Handed out before the size check, so after kTooSmall the caller can read dataLen and try
  // again. An empty buffer is no header query here: it fails for any record that has data.
  header = *walk.wanted;
  if (walk.wanted->dataLen > buffer.size()) {
    LOG_Print(kLogLevelError, "buffer to small %d / %d", LogInt(walk.wanted->dataLen),
              LogInt(buffer.size()));
    return Fail(why, SpoolError::kTooSmall);
  }
  // The walk has moved on to the last record's header by now, so the position must be set back.
  if (!SeekTo(f.get(), walk.wantedData)) {
    LOG_Print(kLogLevelError, "seek file pointer fail");
    return Fail(why, SpoolError::kSeek);
  }
  if (!ReadExact(f.get(), buffer.first(walk.wanted->dataLen))) {
    LOG_Print(kLogLevelError, "read spool file header fail");
    return Fail(why, SpoolError::kRead);
  }
  Succeed(why);
  return TRUE;
}

BOOL MISC_SP_WritePageData(const std::string& file, const spDataHeader& header,
                           std::span<const std::uint8_t> data, SpoolError* why) {
  LOG_FUNCTION();
  if (!LengthMatches(header, data)) {
    LOG_Print(kLogLevelError, "write spool page data fail");
    return Fail(why, SpoolError::kBadArgument);
  }
  // Never truncate on open: another process may be appending to the same file.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kJobBuildFileMode);
  rh5k::platform::File f(fd >= 0 ? ::fdopen(fd, "r+b") : nullptr);
  if (!f) {
    // A successful fdopen hands the descriptor over to f. If it failed, nobody else owns the
    // descriptor and it has to be closed here.
    if (fd >= 0) ::close(fd);
    LOG_Print(kLogLevelError, "create Spool file for read fail");
    return Fail(why, SpoolError::kCreate);
  }
  // Two jobs of a series may append at the same time: the exclusive lock on the
  // file itself, held from the walk to the updated count (it goes with the
  // close, after stdio has flushed), keeps each append whole.
  if (flock(fd, LOCK_EX) != 0) {
    LOG_Print(kLogLevelError, "create Spool file for read fail");
    return Fail(why, SpoolError::kLock);
  }
  // Empty means new, whichever process created it.
  const auto size = SizeOf(f.get());
  // If the size could not be read, this is skipped, and WalkRecords asks again and reports the
  // failure.
  if (size && *size == 0) {
    LOG_Print(1, "Create new spool file!");
    // The new header is then read back by the same walk as that of an existing file. Flushing
    // brings a write error out now, before any record is added.
    if (!WriteFileHeader(f.get(), spHeader{}) || std::fflush(f.get()) != 0) {
      LOG_Print(kLogLevelError, "write spool file header fail");
      return Fail(why, SpoolError::kWrite);
    }
  }
  Walk walk;
  if (!WalkRecords(f.get(), std::nullopt, walk, why)) return FALSE;
  // One more page would wrap the count to 0 and make every stored record disappear.
  if (walk.header.pages == UINT32_MAX) {
    LOG_Print(kLogLevelError, "write spool page header fail");
    return Fail(why, SpoolError::kBadArgument);
  }
  // Whatever a failed append left behind the last counted record is overwritten.
  if (!SeekTo(f.get(), walk.end)) {
    LOG_Print(kLogLevelError, "seek file pointer fail");
    return Fail(why, SpoolError::kSeek);
  }
  // The walk ended with a read, and C allows a write after it on the same stream only because the
  // seek lies between them.
  if (!WriteDataHeader(f.get(), header)) {
    LOG_Print(kLogLevelError, "write spool page header fail");
    return Fail(why, SpoolError::kWrite);
  }
  // The record is flushed before the count is touched, so the count never reaches the file ahead
  // of the data it stands for.
  if (!WriteExact(f.get(), data) || std::fflush(f.get()) != 0) {
    LOG_Print(kLogLevelError, "write spool page data fail");
    return Fail(why, SpoolError::kWrite);
  }
  if (!SeekTo(f.get(), 0)) {
    LOG_Print(kLogLevelError, "llseek spool file start pos fail");
    return Fail(why, SpoolError::kSeek);
  }
  // Raising the count is what makes the new record exist. If the process stops earlier, the old
  // count still describes a whole file and the next append starts at the same place. The copy
  // keeps headerSize as it was read.
  spHeader updated = walk.header;
  ++updated.pages;
  if (!WriteFileHeader(f.get(), updated) || std::fflush(f.get()) != 0) {
    LOG_Print(kLogLevelError, "update spool file header fail");
    return Fail(why, SpoolError::kWrite);
  }
  LOG_Print(1, "write page rec header done");
  Succeed(why);
  return TRUE;
}

}  // namespace rh5k::output
