// Engine objects behind the handles drivers and hosts pass around (internal):
// a handle is the address of the object's public part, and only registered
// handles are ever looked into. Lookups hand out shared ownership, so an
// object deleted on one thread lives on until another has finished with it.
#pragma once
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

namespace rh5k::engine::detail {

template <typename Handle, typename Object>
class HandleRegistry {
 public:
  // Null for a handle that was never registered or is gone.
  std::shared_ptr<Object> Find(const Handle* handle) const {
    std::lock_guard lock(mutex_);
    const auto it = objects_.find(handle);
    return it == objects_.end() ? nullptr : it->second;
  }
  // False when memory is lacking.
  bool Add(const Handle* handle, std::shared_ptr<Object> object) {
    try {
      std::lock_guard lock(mutex_);
      objects_.emplace(handle, std::move(object));
      return true;
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  // False for an unknown handle.
  bool Remove(const Handle* handle) {
    std::shared_ptr<Object> doomed;  // released after the lock
    std::lock_guard lock(mutex_);
    const auto it = objects_.find(handle);
    if (it == objects_.end()) return false;
    doomed = std::move(it->second);
    objects_.erase(it);
    return true;
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<const Handle*, std::shared_ptr<Object>> objects_;
};

}  // namespace rh5k::engine::detail
