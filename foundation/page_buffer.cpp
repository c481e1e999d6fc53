#include "foundation/page_buffer.h"

#include <algorithm>
#include <mutex>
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

}  // namespace

RecycledBlock TakeBlock(std::size_t size) {
  Cache& cache = TheCache();
  std::lock_guard guard(cache.lock);
  auto best = cache.blocks.end();
  for (auto it = cache.blocks.begin(); it != cache.blocks.end(); ++it) {
    // A much larger block would keep memory the page does not need.
    if (it->capacity < size || it->capacity - size > size / 4) continue;
    if (best == cache.blocks.end() || it->capacity < best->capacity) best = it;
  }
  if (best == cache.blocks.end()) return {};
  const RecycledBlock block = *best;
  cache.blocks.erase(best);
  cache.bytes -= block.capacity;
  return block;
}

void GiveBlock(RecycledBlock block) {
  std::vector<RecycledBlock> freed;
  {
    Cache& cache = TheCache();
    std::lock_guard guard(cache.lock);
    cache.blocks.push_back(block);
    cache.bytes += block.capacity;
    while (!cache.blocks.empty() &&
           (cache.blocks.size() > kMaxCachedBlocks || cache.bytes > kMaxCachedBytes)) {
      freed.push_back(cache.blocks.front());
      cache.bytes -= cache.blocks.front().capacity;
      cache.blocks.erase(cache.blocks.begin());
    }
  }
  for (const RecycledBlock& old : freed) delete[] old.data;
}

void DropCachedBlocks() {
  std::vector<RecycledBlock> freed;
  {
    Cache& cache = TheCache();
    std::lock_guard guard(cache.lock);
    freed.swap(cache.blocks);
    cache.bytes = 0;
  }
  for (const RecycledBlock& old : freed) delete[] old.data;
}

}  // namespace rh5k::foundation
