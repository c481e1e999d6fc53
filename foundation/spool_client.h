// The driver's side of the host's spooler services: handles it opens itself,
// and the packed results read into buffers of the right alignment. The
// services set the host's last error; a failed call here copies it into this
// side's, so callers log it as for any other platform call.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/winspool.h"

namespace rh5k::foundation::spool {

struct PrinterCloser {
  void operator()(void* handle) const { ::ClosePrinter(handle); }
};
// A handle this side opened; closed with it.
using OwnedPrinter = std::unique_ptr<void, PrinterCloser>;

// Null with the last error set when the name is unknown.
OwnedPrinter Open(const std::string& name);

// A packed result: the record at the start, its strings after it.
class Packed {
 public:
  explicit Packed(std::size_t bytes) : words_((bytes + sizeof(Word) - 1) / sizeof(Word)) {}
  BYTE* data() { return reinterpret_cast<BYTE*>(words_.data()); }
  DWORD size() const { return static_cast<DWORD>(words_.size() * sizeof(Word)); }
  template <class Record>
  const Record* As(std::size_t index = 0) const {
    return reinterpret_cast<const Record*>(words_.data()) + index;
  }

 private:
  using Word = std::uint64_t;  // aligns any record
  std::vector<Word> words_;
};

// The queue's level-2 information; nullopt with the last error set.
std::optional<Packed> GetPrinter2(HANDLE printer);
// The job's level-1 information; nullopt with the last error set.
std::optional<Packed> GetJob1(HANDLE printer, DWORD jobId);
// FALSE with the last error set when the host refused it.
BOOL SetJobStatusText(HANDLE printer, DWORD jobId, std::string_view text);
// Every form of the database; empty with the last error set on failure.
struct Forms {
  std::optional<Packed> buffer;
  DWORD count = 0;
};
Forms EnumForms();
// A printer data value and its type; nullopt when missing or unreadable.
std::optional<std::vector<std::uint8_t>> GetPrinterData(HANDLE printer, const char* valueName,
                                                        DWORD& type);
// "GetConfigInfo" of a transceive handle: the port's error number, and the
// description in out when it is kErrorSuccess.
DWORD XcvGetConfigInfo(HANDLE xcv, std::optional<Packed>& out);
// "ConfigPort": the port's error number.
DWORD XcvConfigPort(HANDLE xcv, const PORT_DATA_1A& port);

// The text of a packed string member (null reads as empty).
inline std::string Text(const char* s) { return s ? std::string(s) : std::string(); }

}  // namespace rh5k::foundation::spool
