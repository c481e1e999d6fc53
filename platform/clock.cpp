// Ticks, sleeping and local time.
#include <time.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/system.h"

namespace rh5k::platform {

namespace {
constexpr std::int64_t kMillisPerSecond = 1000;
constexpr std::int64_t kNanosPerMilli = 1000000;
constexpr int kTmYearBase = 1900;
}  // namespace

DWORD GetTickCount() {
  struct timespec ts {};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  // The sum is formed in 64 bits and cut to a DWORD only at the end. Unsigned subtraction of two
  // ticks therefore stays right across one wrap.
  const std::int64_t ms = static_cast<std::int64_t>(ts.tv_sec) * kMillisPerSecond + ts.tv_nsec / kNanosPerMilli;
  return static_cast<DWORD>(static_cast<std::uint64_t>(ms));  // wraps at 2^32 as the system's counter does
}

void Sleep(DWORD milliseconds) {
  // A zero wait still gives other threads a chance to run.
  if (milliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

LocalTime GetLocalTime() {
  struct timespec ts {};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  struct tm parts {};
  const time_t seconds = ts.tv_sec;
  ::localtime_r(&seconds, &parts);
  // The C library counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
  // Seconds and milliseconds come from one clock reading, so they belong together.
  return LocalTime{parts.tm_year + kTmYearBase, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                   parts.tm_min,                parts.tm_sec,     static_cast<int>(ts.tv_nsec / kNanosPerMilli)};
}

}  // namespace rh5k::platform
