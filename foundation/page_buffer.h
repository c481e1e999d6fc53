// Page-sized blocks of bits, shared by the driver's pipeline and the
// engine's surfaces.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

// A block of page bits that is not cleared when allocated (pages are
// written over in full); allocation failure is a result, not an exception.
class PageBuffer {
 public:
  PageBuffer() = default;
  // A moved-from buffer is empty, size included.
  PageBuffer(PageBuffer&& other) noexcept
      : data_(std::move(other.data_)), size_(std::exchange(other.size_, 0)) {}
  PageBuffer& operator=(PageBuffer&& other) noexcept {
    data_ = std::move(other.data_);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }

  // Replaces the contents by size uninitialised bytes; false (and empty) when
  // memory is lacking.
  bool Allocate(std::size_t size) {
    reset();
    if (size == 0) return true;
    data_.reset(new (std::nothrow) std::uint8_t[size]);
    if (!data_) return false;
    size_ = size;
    return true;
  }
  void reset() {
    data_.reset();
    size_ = 0;
  }
  std::uint8_t* data() { return data_.get(); }
  const std::uint8_t* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  explicit operator bool() const { return size_ != 0; }

 private:
  std::unique_ptr<std::uint8_t[]> data_;
  std::size_t size_ = 0;
};
