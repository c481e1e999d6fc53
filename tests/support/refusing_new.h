// Replaces the program's allocation operators so a test can make every
// throwing allocation fail while a call runs. Include it in exactly one file
// of a test program, which defines RefuseAllocation().
//
// Every plain, array, sized and nothrow form is replaced, so each allocation
// is freed by its own family: the sanitizers' allocators would otherwise see
// their operator new paired with our free. The aligned forms stay the
// runtime's, a matched pair of their own.
#pragma once
#include <cstddef>
#include <cstdlib>
#include <new>

// True while the calling test wants allocations refused.
bool RefuseAllocation() noexcept;

namespace refusing_new {
inline void* Allocate(std::size_t bytes) {
  if (RefuseAllocation()) throw std::bad_alloc();
  if (void* p = std::malloc(bytes ? bytes : 1)) return p;
  throw std::bad_alloc();
}
inline void* AllocateNoThrow(std::size_t bytes) noexcept { return std::malloc(bytes ? bytes : 1); }
}  // namespace refusing_new

// GCC takes the malloc/free pair behind new and delete for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t n) { return refusing_new::Allocate(n); }
void* operator new[](std::size_t n) { return refusing_new::Allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return refusing_new::AllocateNoThrow(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return refusing_new::AllocateNoThrow(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
