// Any bytes as a job-build spool file and as a page file: every read stays
// inside the file, a record is handed out only whole, a damaged job-build file
// is refused by reads and appends alike and left as it was, and an append to a
// sound file adds exactly one record that reads back.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "output/spool_files.h"

namespace {

// Does not return, so code after a failed check can rely on the condition having held.
[[noreturn]] void Violated(const char* what, int line) {
  std::fprintf(stderr, "fuzz_spool: line %d: %s\n", line, what);
  std::abort();
}
// Evaluates the condition once in every build, which matters because several checks below wrap the
// very call under test.
#define Check(ok) ((ok) ? void() : Violated(#ok, __LINE__))

using Bytes = std::vector<std::uint8_t>;
using rh5k::output::SpoolError;

// Limits the time spent on an input with many tiny records; later ones are counted but not read.
constexpr std::uint32_t kMaxRecordsChecked = 16;

// One directory per process for the files under test, gone at exit.
class WorkDirectory {
 public:
  // mkdtemp replaces the X characters in place, so it needs a writable string. The slash is added
  // afterwards, letting callers append a bare file name.
  WorkDirectory() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "rh5k-fuzz-spool-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    path_ = pattern + "/";
  }
  // The error_code form keeps a failed removal from throwing out of a destructor at exit.
  ~WorkDirectory() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Created on first use and shared by both tests, so each input overwrites the files of the one
// before.
const std::string& WorkDir() {
  static const WorkDirectory dir;
  return dir.path();
}

// Truncates first, so no bytes of a longer earlier input survive; the stream closes on return,
// before anything reads the file.
void Store(const std::string& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  Check(out.good());
}

// Stream buffer iterators copy raw bytes and skip no whitespace, as an exact comparison needs.
Bytes Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads come first and the append last, since the append changes the file that the reads are
// judged against.
void JobBuildFile(std::span<const std::uint8_t> input) {
  const std::string file = WorkDir() + "series.spl";
  Store(file, input);

  SpoolError why = SpoolError::kNone;
  const std::uint32_t pages = rh5k::output::MISC_SP_GetPageCount(file, &why);
  // Kept in its own variable because later calls overwrite why. A count of 0 alone cannot tell a
  // file without records from a damaged one.
  const bool sound = why == SpoolError::kNone;
  if (!sound) Check(pages == 0);
  // Every counted record takes at least its header.
  if (sound) Check(std::uint64_t{pages} * rh5k::output::kSpDataHeaderSize + rh5k::output::kSpFileHeaderSize <= input.size());

  for (std::uint32_t i = 0; i < std::min(pages, kMaxRecordsChecked); ++i) {
    std::uint32_t paper = 0;
    const std::uint32_t size = rh5k::output::MISC_SP_GetPageDataSize(file, i, paper, &why);
    // A size of 0 may belong to a valid record, so only why shows whether the call succeeded.
    Check(why == SpoolError::kNone);
    Check(size <= input.size());
    Bytes buffer(size);
    rh5k::output::spDataHeader header;
    Check(rh5k::output::MISC_SP_GetPageData(file, i, header, buffer, &why) == TRUE);
    Check(header.dataLen == size && header.paper == paper);
    // One byte short must be refused. Empty records are left out because size - 1 would wrap
    // around.
    if (size > 0) {
      Bytes small(size - 1);
      Check(rh5k::output::MISC_SP_GetPageData(file, i, header, small, &why) == FALSE);
      Check(why == SpoolError::kTooSmall);
    }
  }
  if (sound) {
    std::uint32_t paper = 0;
    // Indexes start at 0, so the count itself is the first invalid one: with 3 pages, 0 to 2 exist
    // and 3 must give kIndex.
    Check(rh5k::output::MISC_SP_GetPageDataSize(file, pages, paper, &why) == 0);
    Check(why == SpoolError::kIndex);
  }

  const Bytes data = {0xFF, 0x02};
  rh5k::output::spDataHeader added;
  added.width = 8;
  added.height = 1;
  added.dataLen = static_cast<std::uint32_t>(data.size());
  added.paper = 9;
  const BOOL appended = rh5k::output::MISC_SP_WritePageData(file, added, data, &why);
  // Tested before soundness: an append to a zero-length file must succeed and leave one record,
  // whatever the count call reported about it.
  if (input.empty()) {
    Check(appended == TRUE && rh5k::output::MISC_SP_GetPageCount(file) == 1);
  } else if (!sound) {
    Check(appended == FALSE);
    Check(Load(file) == Bytes(input.begin(), input.end()));
  } else {
    Check(appended == TRUE);
    // The new record takes the old count as its index, so it must come after all existing ones.
    Check(rh5k::output::MISC_SP_GetPageCount(file) == pages + 1);
    Bytes buffer(data.size());
    rh5k::output::spDataHeader header;
    Check(rh5k::output::MISC_SP_GetPageData(file, pages, header, buffer) == TRUE);
    Check(header == added && buffer == data);
  }
}

void PageFile(std::span<const std::uint8_t> input) {
  Store(rh5k::output::SP_PageFileName(WorkDir(), 0), input);
  // The stored length, read straight from the bytes.
  const std::uint64_t dataLen =
      input.size() >= rh5k::output::kSpDataHeaderSize
          ? input[16] | input[17] << 8 | input[18] << 16 | std::uint64_t{input[19]} << 24
          : 0;
  // The header test runs first, so the subtraction cannot wrap. Length bytes 01 02 00 00 mean 513:
  // the file is whole with 513 or more bytes behind the header and not with 512. Extra bytes at
  // the end do no harm.
  const bool whole = input.size() >= rh5k::output::kSpDataHeaderSize &&
                     input.size() - rh5k::output::kSpDataHeaderSize >= dataLen;

  rh5k::output::spDataHeader header;
  // An empty buffer asks for the header alone and must succeed on a whole file even when there is
  // data to fetch.
  Check(rh5k::output::SP_ReadPageFile(WorkDir(), 0, header, {}) == (whole ? TRUE : FALSE));
  if (!whole || dataLen == 0) return;
  Check(header.dataLen == dataLen);
  Bytes buffer(header.dataLen);
  Check(rh5k::output::SP_ReadPageFile(WorkDir(), 0, header, buffer) == TRUE);
  Check(std::equal(buffer.begin(), buffer.end(), input.begin() + rh5k::output::kSpDataHeaderSize));
  Bytes small(buffer.size() - 1);
  SpoolError why = SpoolError::kNone;
  // With one byte of data the shortened buffer would be empty, which is the header-only request
  // and succeeds, so that case is skipped.
  if (!small.empty()) {
    Check(rh5k::output::SP_ReadPageFile(WorkDir(), 0, header, small, &why) == FALSE);
    Check(why == SpoolError::kTooSmall);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input =
      size == 0 ? std::span<const std::uint8_t>() : std::span<const std::uint8_t>(data, size);
  // The same bytes serve both formats: a job-build file has a file header before its records,
  // while a page file starts directly with a record header.
  JobBuildFile(input);
  PageFile(input);
  return 0;
}
