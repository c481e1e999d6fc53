// A port monitor for tests and benchmarks: records what reaches the device
// (or only counts it, for jobs too long to keep), answers reads with scripted
// replies and can be told to fail writes.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/monitor.h"
#include "platform/types.h"

namespace lmtest {

struct FakeDevice {
  std::vector<std::string> opened;
  std::vector<std::string> writes;  // every write call, as the device got it
  bool countOnly = false;           // leave writes empty: count calls and bytes only
  int writeCalls = 0;               // failed ones too
  std::uint64_t bytesWritten = 0;   // what the device took
  std::deque<std::vector<BYTE>> replies;
  std::vector<BYTE> idleReply;      // answered when no scripted reply is left
  int reads = 0;
  int startDocs = 0;
  int endDocs = 0;
  int closes = 0;
  int failWriteNumber = -1;  // this write call (0-based) fails once
  bool failAllWrites = false;
  bool failOpen = false;
  bool failReads = false;
  int failReadNumber = -1;  // this read (0-based) fails once
  std::function<void(int)> onRead;  // before each read, with its number

  std::string Output() const {
    std::string all;
    for (const auto& w : writes) all += w;
    return all;
  }
};

inline FakeDevice& Device() {
  static FakeDevice device;
  return device;
}

inline int kFakeHandle = 0;

inline BOOL FakeOpen(const char* name, rh5k::platform::mon::PortHandle* handle) {
  if (Device().failOpen) return FALSE;
  Device().opened.emplace_back(name);
  *handle = &kFakeHandle;
  return TRUE;
}
inline BOOL FakeStartDoc(rh5k::platform::mon::PortHandle, const char*, DWORD, DWORD, const void*) {
  ++Device().startDocs;
  return TRUE;
}
inline BOOL FakeWrite(rh5k::platform::mon::PortHandle, const BYTE* buffer, DWORD size, DWORD* written) {
  FakeDevice& d = Device();
  const int number = d.writeCalls++;
  if (d.failAllWrites || number == d.failWriteNumber) {
    if (number == d.failWriteNumber) d.failWriteNumber = -1;
    *written = 0;
    if (!d.countOnly) d.writes.emplace_back();
    return FALSE;
  }
  if (!d.countOnly) d.writes.emplace_back(reinterpret_cast<const char*>(buffer), size);
  d.bytesWritten += size;
  *written = size;
  return TRUE;
}
inline BOOL FakeRead(rh5k::platform::mon::PortHandle, BYTE* buffer, DWORD size, DWORD* read) {
  FakeDevice& d = Device();
  if (d.onRead) d.onRead(d.reads);
  const int number = d.reads++;
  if (d.failReads || number == d.failReadNumber) {
    *read = 0;
    return FALSE;
  }
  std::vector<BYTE> scripted;
  const std::vector<BYTE>* reply = &d.idleReply;
  if (!d.replies.empty()) {
    scripted = std::move(d.replies.front());
    d.replies.pop_front();
    reply = &scripted;
  }
  const DWORD n = std::min<DWORD>(size, static_cast<DWORD>(reply->size()));
  if (n) std::memcpy(buffer, reply->data(), n);
  *read = n;
  return TRUE;
}
inline BOOL FakeEndDoc(rh5k::platform::mon::PortHandle) {
  ++Device().endDocs;
  return TRUE;
}
inline BOOL FakeClose(rh5k::platform::mon::PortHandle) {
  ++Device().closes;
  return TRUE;
}

inline rh5k::platform::mon::MonitorFunctions FakeTable() {
  rh5k::platform::mon::MonitorFunctions t{};
  t.pfnOpenPort = FakeOpen;
  t.pfnStartDocPort = FakeStartDoc;
  t.pfnWritePort = FakeWrite;
  t.pfnReadPort = FakeRead;
  t.pfnEndDocPort = FakeEndDoc;
  t.pfnClosePort = FakeClose;
  return t;
}

}  // namespace lmtest
