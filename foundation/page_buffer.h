// Page-sized blocks of bits, shared by the driver's pipeline and the
// engine's surfaces.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace rh5k::foundation {

// Page-sized blocks freed by one page are handed to the next one: a fresh
// block of this size comes from the system page by page, each page faulted
// in and cleared by the kernel, which costs as much as a pass over the page.
// Small blocks go straight to the heap. Thread-safe.
struct RecycledBlock {
  std::uint8_t* data = nullptr;
  std::size_t capacity = 0;
};
inline constexpr std::size_t kRecycleMinBytes = std::size_t{1} << 20;
// Blocks of this size and more are mapped on their own, aligned and rounded
// up to the processor's large pages and offered to the kernel for them: a
// page image faulted in 4 KB at a time costs thousands of faults, each
// dearer in a virtual machine than the clearing it does. Under
// AddressSanitizer they stay on its heap, where it sees past their ends.
inline constexpr std::size_t kLargePageBytes = std::size_t{2} << 20;
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kMapsLargeBlocks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kMapsLargeBlocks = false;
#else
inline constexpr bool kMapsLargeBlocks = true;
#endif
#else
inline constexpr bool kMapsLargeBlocks = true;
#endif
// A block of at least size uninitialised bytes: a cached one no smaller than
// size (and not wastefully larger), else a fresh one; none when memory is
// lacking, even after the cache was dropped.
RecycledBlock NewBlock(std::size_t size);
// Keeps a block of NewBlock for a later NewBlock, or frees it.
void GiveBlock(RecycledBlock block);
// Frees every cached block.
void DropCachedBlocks();

}  // namespace rh5k::foundation

// A block of page bits that is not cleared when allocated (pages are
// written over in full); allocation failure is a result, not an exception.
class PageBuffer {
 public:
  PageBuffer() = default;
  ~PageBuffer() { reset(); }
  PageBuffer(const PageBuffer&) = delete;
  PageBuffer& operator=(const PageBuffer&) = delete;
  // A moved-from buffer is empty, size included.
  PageBuffer(PageBuffer&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  PageBuffer& operator=(PageBuffer&& other) noexcept {
    if (this != &other) {
      reset();
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
      capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
  }

  // Replaces the contents by size uninitialised bytes; false (and empty) when
  // memory is lacking.
  bool Allocate(std::size_t size) {
    reset();
    if (size == 0) return true;
    const rh5k::foundation::RecycledBlock block = rh5k::foundation::NewBlock(size);
    if (!block.data) return false;
    data_ = block.data;
    capacity_ = block.capacity;
    size_ = size;
    return true;
  }
  void reset() {
    if (data_) rh5k::foundation::GiveBlock({data_, capacity_});
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
  }
  // Keeps only the first size bytes (no larger than now); the block stays.
  void Shrink(std::size_t size) {
    if (size < size_) size_ = size;
  }
  std::uint8_t* data() { return data_; }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  explicit operator bool() const { return size_ != 0; }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};
