/*
 * Wraps the host's spooler calls so that callers receive owned handles and buffers of the right
 * size. GetPrinter2, GetJob1 and EnumForms pass their call as a lambda to Read, which asks for the
 * size and then fetches. GetPrinterData and XcvGetConfigInfo run their own retry loops, because
 * one reports through its return code and the other through a status beside the call's result. A
 * transceive handle comes from Open and is then handed to XcvGetConfigInfo or XcvConfigPort.
 */
#include "foundation/spool_client.h"

#include "platform/types.h"

namespace rh5k::foundation::spool {

namespace {

constexpr int kSizeTries = 3;  // the store may grow between asking and reading

// The host's last error, as this side's.
template <class R>
R Failed(R result) {
  rh5k::platform::SetLastError(EngGetLastError());
  return result;
}

// Asks for the size, then reads; call(buffer, size, &needed) is the service.
template <class Call>
std::optional<Packed> Read(Call call) {
  DWORD needed = 0;
  // Success without a buffer means there is nothing to fetch, such as an empty form list; the
  // result is an empty buffer, not nullopt.
  if (call(nullptr, 0, &needed)) return Packed(0);
  for (int i = 0; i < kSizeTries; ++i) {
    if (EngGetLastError() != rh5k::platform::kErrorInsufficientBuffer) break;
    // Packed rounds up to whole 8-byte words, so a need of 100 bytes gives 104. If the data has
    // grown to 120 meanwhile, the call fails, sets needed to 120, and the next round allocates
    // that.
    Packed buffer(needed);
    if (call(buffer.data(), buffer.size(), &needed)) return buffer;
  }
  return Failed(std::optional<Packed>());
}

}  // namespace

OwnedPrinter Open(const std::string& name) {
  HANDLE handle = nullptr;
  if (!::OpenPrinterA(name.c_str(), &handle, nullptr)) return Failed(OwnedPrinter());
  return OwnedPrinter(handle);
}

std::optional<Packed> GetPrinter2(HANDLE printer) {
  return Read([&](BYTE* buf, DWORD size, DWORD* needed) {
    return ::GetPrinterA(printer, 2, buf, size, needed);
  });
}

std::optional<Packed> GetJob1(HANDLE printer, DWORD jobId) {
  return Read([&](BYTE* buf, DWORD size, DWORD* needed) {
    return ::GetJobA(printer, jobId, 1, buf, size, needed);
  });
}

BOOL SetJobStatusText(HANDLE printer, DWORD jobId, std::string_view text) {
  // The record wants a writable, terminated string, and a string_view promises neither; the copy
  // must live until SetJobA returns.
  std::string status(text);
  JOB_INFO_1A info{};
  info.JobId = jobId;
  info.pStatus = status.data();
  if (!::SetJobA(printer, jobId, 1, reinterpret_cast<BYTE*>(&info), 0)) return Failed(FALSE);
  return TRUE;
}

Forms EnumForms() {
  Forms forms;
  // The lambda also lets the call store the number of records in forms.count, which the buffer
  // alone does not tell.
  forms.buffer = Read([&](BYTE* buf, DWORD size, DWORD* needed) {
    return ::EnumFormsA(nullptr, 1, buf, size, needed, &forms.count);
  });
  if (!forms.buffer) forms.count = 0;
  return forms;
}

std::optional<std::vector<std::uint8_t>> GetPrinterData(HANDLE printer, const char* valueName,
                                                        DWORD& type) {
  DWORD needed = 0;
  std::vector<std::uint8_t> value;
  for (int i = 0; i < kSizeTries; ++i) {
    // The first round passes size 0 and so merely asks for the length; kErrorMoreData brings the
    // needed size for the next.
    value.resize(needed);
    const DWORD rc = ::GetPrinterDataA(printer, valueName, &type, value.data(),
                                       static_cast<DWORD>(value.size()), &needed);
    if (rc == rh5k::platform::kErrorSuccess) {
      // Trims the buffer to the bytes really delivered, in case the value shrank between the
      // calls.
      value.resize(needed);
      return value;
    }
    if (rc != rh5k::platform::kErrorMoreData) {
      // This service returns its error directly, so rc is stored here instead of going through
      // Failed.
      rh5k::platform::SetLastError(rc);
      return std::nullopt;
    }
  }
  return std::nullopt;
}

DWORD XcvGetConfigInfo(HANDLE xcv, std::optional<Packed>& out) {
  out.reset();
  DWORD needed = 0, status = rh5k::platform::kErrorSuccess;
  for (int i = 0; i < kSizeTries; ++i) {
    Packed buffer(needed);
    if (!::XcvDataA(xcv, "GetConfigInfo", nullptr, 0, buffer.data(), buffer.size(), &needed,
                    &status))
      return Failed(EngGetLastError());
    // The call itself succeeded, but the port's own answer is in status. Only a too small buffer
    // leads to another round; other errors go back with out still empty.
    if (status != rh5k::platform::kErrorInsufficientBuffer) {
      if (status == rh5k::platform::kErrorSuccess) out = std::move(buffer);
      return status;
    }
  }
  return status;
}

DWORD XcvConfigPort(HANDLE xcv, const PORT_DATA_1A& port) {
  // XcvDataA takes a non-const input pointer, hence the local copy of the caller's record.
  PORT_DATA_1A in = port;
  DWORD needed = 0, status = rh5k::platform::kErrorSuccess;
  if (!::XcvDataA(xcv, "ConfigPort", reinterpret_cast<BYTE*>(&in), sizeof(in), nullptr, 0,
                  &needed, &status))
    return Failed(EngGetLastError());
  return status;
}

}  // namespace rh5k::foundation::spool
