// An optional shared library loaded at run time, unloaded when its owner goes.
#pragma once
#include <cstddef>
#include <string>
#include <utility>

class LoadedLibrary {
 public:
  LoadedLibrary() = default;
  LoadedLibrary(std::nullptr_t) {}  // NOLINT: lets a moved-from owner be reset with nullptr
  ~LoadedLibrary() { reset(); }
  LoadedLibrary(LoadedLibrary&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  LoadedLibrary& operator=(LoadedLibrary&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  // Loads the library at path (all symbols resolved now, none made global).
  // Empty when it is missing or cannot be loaded.
  static LoadedLibrary Open(const std::string& path);
  // The address of a symbol, or null.
  void* Symbol(const char* name) const;

  // The directory of the binary this code was loaded from (the driver
  // library, or a program that links it in), without a final '/'; empty
  // when it cannot be told.
  static std::string OwnDirectory();

  explicit operator bool() const { return handle_ != nullptr; }
  void reset();

 private:
  explicit LoadedLibrary(void* handle) : handle_(handle) {}
  void* handle_ = nullptr;
};
