#include "foundation/page_buffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <vector>

namespace rh5k::foundation {

namespace {

// Enough for the images of a two-colour page in flight (black and red grey
// images, the edge mask, the 1-bit sheets) without holding on to much more.
constexpr std::size_t kMaxCachedBlocks = 6;
constexpr std::size_t kMaxCachedBytes = std::size_t{160} << 20;

struct Cache {
  std::mutex lock;
  std::vector<RecycledBlock> blocks;  // oldest first
  std::size_t bytes = 0;
};

Cache& TheCache() {
  static Cache* cache = new Cache;  // lives past every static PageBuffer
  return *cache;
}

bool Mapped(std::size_t capacity) { return kMapsLargeBlocks && capacity >= kLargePageBytes; }

RecycledBlock MapBlock(std::size_t size) {
  const std::size_t capacity = (size + kLargePageBytes - 1) / kLargePageBytes * kLargePageBytes;
  // Mapped with one large page to spare, so that an aligned start is inside.
  void* mapped = mmap(nullptr, capacity + kLargePageBytes, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return {};
  auto* const first = static_cast<std::uint8_t*>(mapped);
  const std::size_t head = (kLargePageBytes - reinterpret_cast<std::uintptr_t>(first) % kLargePageBytes) %
                           kLargePageBytes;
  std::uint8_t* const data = first + head;
  if (head > 0) munmap(first, head);
  munmap(data + capacity, kLargePageBytes - head);
  // Only advice: without large pages the block still works page by page.
  madvise(data, capacity, MADV_HUGEPAGE);
  return {data, capacity};
}

RecycledBlock FreshBlock(std::size_t size) {
  if (Mapped(size)) return MapBlock(size);
  auto* data = new (std::nothrow) std::uint8_t[size];
  return data ? RecycledBlock{data, size} : RecycledBlock{};
}

void FreeBlock(RecycledBlock block) {
  if (Mapped(block.capacity))
    munmap(block.data, block.capacity);
  else
    delete[] block.data;
}

RecycledBlock TakeBlock(std::size_t size) {
  Cache& cache = TheCache();
  std::lock_guard guard(cache.lock);
  auto best = cache.blocks.end();
  for (auto it = cache.blocks.begin(); it != cache.blocks.end(); ++it) {
    // A much larger block would keep memory the page does not need.
    if (it->capacity < size || it->capacity - size > std::max(size / 4, kLargePageBytes)) continue;
    if (best == cache.blocks.end() || it->capacity < best->capacity) best = it;
  }
  if (best == cache.blocks.end()) return {};
  const RecycledBlock block = *best;
  cache.blocks.erase(best);
  cache.bytes -= block.capacity;
  return block;
}

}  // namespace

RecycledBlock NewBlock(std::size_t size) {
  if (size < kRecycleMinBytes) return FreshBlock(size);
  RecycledBlock block = TakeBlock(size);
  if (!block.data) block = FreshBlock(size);
  if (!block.data) {
    // Cached blocks of other sizes may be what is missing.
    DropCachedBlocks();
    block = FreshBlock(size);
  }
  return block;
}

void GiveBlock(RecycledBlock block) {
  if (!block.data) return;
  if (block.capacity < kRecycleMinBytes) {
    FreeBlock(block);
    return;
  }
  std::vector<RecycledBlock> freed;
  {
    Cache& cache = TheCache();
    std::lock_guard guard(cache.lock);
    cache.blocks.push_back(block);
    cache.bytes += block.capacity;
    // Over the count the smallest block goes (quickest to fault in again),
    // over the bytes the oldest.
    while (cache.blocks.size() > kMaxCachedBlocks) {
      const auto smallest = std::min_element(
          cache.blocks.begin(), cache.blocks.end(),
          [](const RecycledBlock& a, const RecycledBlock& b) { return a.capacity < b.capacity; });
      freed.push_back(*smallest);
      cache.bytes -= smallest->capacity;
      cache.blocks.erase(smallest);
    }
    while (cache.bytes > kMaxCachedBytes) {
      freed.push_back(cache.blocks.front());
      cache.bytes -= cache.blocks.front().capacity;
      cache.blocks.erase(cache.blocks.begin());
    }
  }
  for (const RecycledBlock& old : freed) FreeBlock(old);
}

void DropCachedBlocks() {
  std::vector<RecycledBlock> freed;
  {
    Cache& cache = TheCache();
    std::lock_guard guard(cache.lock);
    freed.swap(cache.blocks);
    cache.bytes = 0;
  }
  for (const RecycledBlock& old : freed) FreeBlock(old);
}

}  // namespace rh5k::foundation
