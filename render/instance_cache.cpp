#include "render/instance_cache.h"

#include <unistd.h>

#include <cerrno>  // program_invocation_name

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>

#include "foundation/log.h"
#include "platform/text.h"
#include "render/pdev.h"

namespace {

constexpr std::array<std::string_view, 3> kDriverTestPrograms = {
    "printdrvstress.exe", "PrDeviceCapabilities.exe", "PGremlin2.exe"};
constexpr std::size_t kExePathMax = 4096;

struct CacheBlock {
  std::array<std::optional<PDEV>, kInstanceCacheSlots> records;
  std::array<std::atomic<std::uint64_t>, kInstanceCacheSlots> owners{};
};

std::mutex gCacheMutex;  // guards creating and freeing the block, not the slots
std::unique_ptr<CacheBlock> gCache;

std::atomic<int> gDtmOverride{-1};  // -1: decided by the program name

// A nonzero number per thread, standing for its thread id.
std::uint64_t ThreadToken() {
  static std::atomic<std::uint64_t> next{1};
  thread_local const std::uint64_t token = next.fetch_add(1);
  return token;
}

// The file name after the last '/' or '\\'.
std::string_view FileNameOf(std::string_view path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string ExecutablePath() {
  std::string path(kExePathMax, '\0');
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0) return {};
  path.resize(static_cast<std::size_t>(n));
  return path;
}

bool DetectDtm() {
  const std::string exe = ExecutablePath();
  const char* invoked = program_invocation_name ? program_invocation_name : "";
  if (!IsDriverTestProcess(exe, invoked)) return false;
  const std::string_view name =
      IsDriverTestProgram(FileNameOf(exe)) ? FileNameOf(exe) : FileNameOf(invoked);
  LOG_Print(3, "DTM program %s call!", std::string(name).c_str());
  return true;
}

}  // namespace

bool IsDriverTestProgram(std::string_view executableName) {
  for (std::string_view tool : kDriverTestPrograms)
    if (rh5k::platform::text::StartsWithNoCase(executableName, tool)) return true;
  return false;
}

bool IsDriverTestProcess(std::string_view executablePath, std::string_view invocationName) {
  // The started name counts too: a tool started through a link of its own
  // name is still that tool.
  return IsDriverTestProgram(FileNameOf(executablePath)) ||
         IsDriverTestProgram(FileNameOf(invocationName));
}

bool MISC_IsDTM() {
  const int forced = gDtmOverride.load();
  if (forced >= 0) return forced != 0;
  static const bool detected = DetectDtm();
  return detected;
}

void MISC_SetDTMForTesting(bool on) { gDtmOverride.store(on ? 1 : 0); }

int Enable_InitCachedMem() {
  LOG_FUNCTION();
  std::lock_guard lock(gCacheMutex);
  if (gCache) return 1;
  try {
    gCache = std::make_unique<CacheBlock>();
  } catch (const std::bad_alloc&) {
    LOG_Print(kLogLevelError, "Alloc cache memory fail!");
    return 0;
  }
  return 1;
}

void Enable_FreeCacheBlock() {
  LOG_FUNCTION();
  std::lock_guard lock(gCacheMutex);
  gCache.reset();
}

PDEV* Enable_GetCachedMem() {
  LOG_FUNCTION();
  if (!MISC_IsDTM()) {
    try {
      return std::make_unique<PDEV>().release();  // DrvDisablePDEV takes it back
    } catch (const std::bad_alloc&) {
      LOG_Print(kLogLevelError, "alloc PDEV memory fail!");
      return nullptr;
    }
  }
  std::lock_guard lock(gCacheMutex);
  if (!gCache) {
    LOG_Print(kLogLevelError, "Got cache memory fail!");
    return nullptr;
  }
  // Every instance takes a free slot of its own, also a thread's second one
  // (DrvResetPDEV enables the new instance while the old one lives): giving
  // it the thread's slot again would put two live instances in one record.
  const std::uint64_t me = ThreadToken();
  for (std::size_t i = 0; i < kInstanceCacheSlots; ++i) {
    std::uint64_t expected = 0;
    if (gCache->owners[i].compare_exchange_strong(expected, me) && gCache->owners[i].load() == me) {
      LOG_Print(1, "Got new one cache memory at index [%zu]", i);
      gCache->records[i].emplace();
      return &*gCache->records[i];
    }
  }
  LOG_Print(kLogLevelError, "Got cache memory fail!");
  return nullptr;
}

void Enable_FreeCachedMem(PDEV* pdev) {
  LOG_FUNCTION();
  if (!pdev) return;
  {
    std::lock_guard lock(gCacheMutex);
    if (gCache) {
      for (std::size_t i = 0; i < kInstanceCacheSlots; ++i) {
        if (gCache->records[i] && &*gCache->records[i] == pdev) {
          gCache->records[i].reset();
          const std::uint64_t owner = gCache->owners[i].exchange(0);
          LOG_Print(1, "feedback cache memory, [%zu] = flag = %llu", i,
                    static_cast<unsigned long long>(owner));
          return;
        }
      }
    }
  }
  if (MISC_IsDTM()) {
    // In driver-test mode instances come from the cache only: one that is
    // not there any more must not be freed a second time.
    LOG_Print(kLogLevelError, "feedback cache memory fail!");
    return;
  }
  std::unique_ptr<PDEV> owned(pdev);  // an instance of its own allocation
}
